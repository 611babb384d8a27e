#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The files the launcher keeps for itself between runs (class-data archives): where they go by default, who
// may have made them, and the few file operations their upkeep needs. None of these reports anything; a false
// or empty result is the caller's cue to do without.
namespace platform {

// The folder for class-data archives when the configuration names none. Windows: %LOCALAPPDATA%\Movra\cds.
// Linux: $XDG_CACHE_HOME/movra/cds, else $HOME/.cache/movra/cds. Empty when the variable it needs is unset.
std::wstring getDefaultClassDataFolder();

// What identifies one version of a file without reading it. A replacement always changes the change time or
// the identity, even when it keeps the size and the modification time (cp -p, touch -r).
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's own units (Windows: FILETIME; Linux: nanoseconds)
    std::int64_t changed = 0;   // the last change of the file or its attributes, in the same units
    std::uint64_t identity = 0; // which file it is on its volume: Windows: the file index; Linux: the inode
    bool folder = false;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a file or folder, links followed. Windows: GetFileInformationByHandle and the ChangeTime of
// GetFileInformationByHandleEx on the opened entry. Linux: stat.
std::optional<FileStamp> getFileStamp(const std::wstring& path);

// The present time, in the units of FileStamp::modified, and how many of those units make a second.
// Windows: GetSystemTimeAsFileTime, 10,000,000. Linux: clock_gettime(CLOCK_REALTIME), 1,000,000,000.
std::int64_t currentFileTime();
extern const std::int64_t kFileTimeUnitsPerSecond;

// Whether a file or folder may be trusted as the launcher's own, by the trust layer: every folder from the
// root down belongs to the running user or an administrator (Linux: root) and no one else can write it unless
// it is sticky; the folder that holds the entry, and a folder asked about, no one else can write at all (the
// Java VM opens and creates names there later, by name); a file the same, with one name. A link at the name
// is refused; a link on the way is followed only when a trustee made it in a trusted folder. Windows: every
// folder opened as itself and held without delete sharing while owner and access list are read; a reparse
// point (a link or junction) anywhere on the way is refused.
struct Ownership {
    enum class Kind { own, missing, foreign };
    Kind kind = Kind::missing;
    // foreign: why, to follow the path in a sentence ("belongs to user 65534"; for a folder above, that
    // folder and why in parentheses)
    std::wstring reason;
};
Ownership checkOwnership(const std::wstring& path);

// The bytes the running user may still write on the volume that holds the folder (quotas included on
// Windows), and in one file. Windows: GetDiskFreeSpaceExW. Linux: statvfs (f_bavail blocks of f_frsize), no
// more than the file-size limit (RLIMIT_FSIZE). Empty when unknown.
std::optional<std::uint64_t> getFreeSpace(const std::wstring& folder);

// Makes the folder and every missing folder above it; true when the folder exists afterwards.
// Windows: CreateDirectoryW for each. Linux: mkdir with mode 0700 for each.
bool createFolders(const std::wstring& path);

// Creates a new file holding bytes, in a folder checked as checkOwnership checks it; false when the folder is
// refused, anything is at the path already (a link included, which is never followed) or it cannot be made or
// written whole (what was made is deleted then). Mode 0600 (Windows: the user, SYSTEM and Administrators).
bool createNewFile(const std::wstring& path, std::string_view bytes = {});

// Up to count bytes from the start of a file; false when it cannot be opened or read.
bool readFileStart(const std::wstring& path, std::size_t count, std::string& bytes);

// Renames from to to in the same folder, replacing a file there (a link there is replaced, not followed), in
// one step and durably: from is checked as checkOwnership checks a file and its bytes are synced first, the
// folder afterwards. True only when both syncs succeeded.
bool replaceFile(const std::wstring& from, const std::wstring& to);

// Deletes a file, read-only or not (a link is deleted itself). Windows: DeleteFileW (the read-only attribute
// cleared first). Linux: unlink.
bool removeFile(const std::wstring& path);

} // namespace platform
