#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Files and folders: the current directory, the find-first search, reading the configuration file and
// appending to the debug trace.
namespace platform {

// Every call below takes a path holding a NUL as naming nothing (the system would cut it short there).

// Separator of path elements. Windows: '\'. Linux: '/'.
extern const wchar_t kPathSeparator;
// Every character the system takes as a separator of path elements. Windows: "\\/". Linux: "/".
extern const wchar_t* const kPathSeparators;
// Separator of the elements of a Java path list (class path, library path). Windows: ';'. Linux: ':'.
extern const wchar_t kPathListSeparator;
// Whether the file system ignores the case of names, so that a stored path may be lower-cased.
// Windows: true. Linux: false.
extern const bool kFileNamesIgnoreCase;

// The current directory. Windows: _wgetcwd with 260 characters. Linux: getcwd. Empty when it cannot be read.
std::wstring getCurrentDirectory();

// Makes dir the current directory. Windows: _wchdir. Linux: chdir. False when it fails.
bool changeDirectory(const std::wstring& dir);

// path made absolute against the current directory, without looking at the file system; a fully qualified
// path comes back as it is. Windows: fully qualified is a drive letter, ":" and a separator, or two
// separators (a UNC name); any other path (a drive-relative one included) through GetFullPathNameW. Linux: a
// path that begins with "/" is; any other gets the current directory and "/" before it.
std::wstring absolutePath(const std::wstring& path);

// True when both name the same existing folder, however written (links, case, "." and ".."). Windows: the
// volume serial number and file index of GetFileInformationByHandle. Linux: stat's device and inode.
bool isSameFolder(const std::wstring& a, const std::wstring& b);

// One entry that a search found.
struct FoundEntry {
    std::wstring name; // the name alone, as the file system holds it
    // A folder, or a link to one. Windows: attribute bit 0x10. Linux: stat says directory.
    bool isDirectory = false;
    // A symbolic link, junction or other reparse point: never descend into it. Linux: lstat says link.
    bool isLink = false;
};

// The entries matching pattern: a path whose last element may hold "*" (any run of characters) and "?" (one
// character). Windows: _wfindfirst64i32 and _wfindnext64i32, in the order they return ("." and ".." first for
// "dir\*"). Linux: opendir/readdir of the pattern's folder, names matched case-sensitively, "." and ".."
// first, the rest sorted by name ignoring case as NTFS and Wine list them; the kind from stat, the link bit
// from lstat. Empty when nothing matches or the folder cannot be read.
std::vector<FoundEntry> findEntries(const std::wstring& pattern);

// True when a find-first search for pattern finds anything, file or folder.
bool findAny(const std::wstring& pattern);

// What reading a whole file came to.
enum class FileRead {
    read,
    unreadable, // cannot be opened or read, or is not a regular file
    tooLarge,   // holds more bytes than the limit
};

// Reads a whole file, opened for reading shared with other readers and writers, as bytes (no line-end
// translation). Windows: _wfsopen(rb, _SH_DENYNO). Linux: open without waiting (O_NONBLOCK). Unreadable when
// the file cannot be opened or read, or is not a regular file (a folder; on Linux also a FIFO or device). A
// file whose size exceeds limit is refused as too large before any byte is read, and so is one that grows
// past the limit while it is read; bytes then holds nothing of it.
FileRead readFileBytes(const std::wstring& path, std::string& bytes,
                       std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// Appends text and one line end to the file, creating it when missing; opened shared deny-none for this one
// line. The text is written with toTraceBytes (Text.h). Windows: line end CR LF. Linux: LF. False when the
// file cannot be opened or written; nothing is reported.
bool appendLineToFile(const std::wstring& path, const std::wstring& text);

} // namespace platform
