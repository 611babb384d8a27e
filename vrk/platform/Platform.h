#pragma once

// What vrk needs from the operating system, implemented once per OS (Platform_posix.cpp, Platform_win32.cpp).
// Paths are 8-bit texts as the C runtime's fopen takes them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vrk::platform {

// The default folder when VRK_HOME is not set, ending in a separator.
std::string defaultHome();
// The value of an environment variable; false when it is not set.
bool environment(const char* name, std::string& value);
char separator();
// Creates one folder; true when it exists afterwards.
bool makeDirectory(const std::string& path);

// An exclusive lock on a lock file, held until release or until the process ends (also when it is killed).
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Creates the file when needed and waits for the lock; false when the file cannot be opened or locked.
    bool acquire(const std::string& path);
    void release();

private:
    intptr_t m_handle = -1;
};

// Writes data to a new file (replacing one of that name) and flushes it to disk.
bool writeFileDurably(const std::string& path, const std::string& data);
// Renames from over to in one step (an existing file is replaced).
bool renameReplacing(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// Writes data to path whole or not at all: a new file beside it, flushed to disk, then renamed over it.
bool replaceFile(const std::string& path, const std::string& data);
// Reads a whole file; false when it cannot be opened or read.
bool readFile(const std::string& path, std::string& data);

// What tells one version of a regular file from another: its size, its modification time and, where the
// system has one, the identity of the file itself (a file renamed into its place is another file).
struct FileStamp {
    uint64_t size = 0;
    uint64_t modified = 0;
    uint64_t identity = 0;
    bool operator==(const FileStamp&) const = default;
};
// false when the path names no regular file. Times are in nanoseconds.
bool fileStamp(const std::string& path, FileStamp& stamp);
// The time now, on the clock and in the unit of FileStamp::modified.
uint64_t fileClockNow();

void sleepMilliseconds(uint32_t milliseconds);
std::string hostName();
// The operating system's major and minor version and build number.
void systemVersion(uint32_t& major, uint32_t& minor, uint64_t& build);
int processId();

} // namespace vrk::platform
