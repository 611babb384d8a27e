#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The files the launcher keeps for itself between runs (class-data archives): where they go by default, and
// the few file operations their upkeep needs. None of these reports anything; a false or empty result is the
// caller's cue to do without.
namespace platform {

// The folder for class-data archives when the configuration names none. Windows: %LOCALAPPDATA%\Movra\cds.
// Linux: $XDG_CACHE_HOME/movra/cds, else $HOME/.cache/movra/cds. Empty when the variable it needs is unset.
std::wstring getDefaultClassDataFolder();

// What identifies one version of a file without reading it.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0; // in the system's own units (Windows: FILETIME; Linux: nanoseconds)
    bool operator==(const FileStamp&) const = default;
};

// The size and last modification of a file or folder. Windows: GetFileAttributesExW. Linux: stat.
std::optional<FileStamp> getFileStamp(const std::wstring& path);

// Makes the folder and every missing folder above it; true when the folder exists afterwards.
// Windows: CreateDirectoryW for each. Linux: mkdir with mode 0700 for each.
bool createFolders(const std::wstring& path);

// Creates an empty file, or empties an existing one; true when it succeeded. Windows: CreateFileW with
// CREATE_ALWAYS. Linux: open with O_CREAT | O_TRUNC, mode 0600.
bool createEmptyFile(const std::wstring& path);

// Up to count bytes from the start of a file; false when it cannot be opened or read.
bool readFileStart(const std::wstring& path, std::size_t count, std::string& bytes);

// Renames from to to, replacing a file there, in one step. Windows: MoveFileExW with
// MOVEFILE_REPLACE_EXISTING. Linux: rename.
bool replaceFile(const std::wstring& from, const std::wstring& to);

// Deletes a file, read-only or not. Windows: DeleteFileW (the read-only attribute cleared first). Linux:
// unlink.
bool removeFile(const std::wstring& path);

} // namespace platform
