#pragma once

// What vrk needs from the operating system, implemented once per OS (Platform_posix.cpp, Platform_win32.cpp).
// Paths are 8-bit texts as the C runtime's fopen takes them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vrk::platform {

// The default folder when VRK_HOME is not set, ending in a separator.
std::string defaultHome();
// The value of an environment variable; false when it is not set.
bool environment(const char* name, std::string& value);
char separator();
// Creates one folder; true when it exists afterwards.
bool makeDirectory(const std::string& path);

// Whether someone other than the user running and the system's administrators can change the file or folder
// at path (a link is followed): the rule careful daemons apply to their configuration. Linux: its owner is
// neither that user nor root, or its group or every user may write it. Windows: its owner is not that user,
// Administrators or SYSTEM, or its access list lets anyone else write. True with reason (whose it is or who
// else can write it, for a message) when so; false for a path that names nothing.
bool writableByOthers(const std::string& path, std::string& reason);

// An exclusive lock that keeps other writers out of a folder, held until release or until the process ends
// (also when it is killed). Nothing can remove what is locked while it is held: on Linux the folder itself is
// locked (flock); on Windows a lock file in it, held open without delete sharing.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Waits for the lock of folder (ending in a separator); lockFileName is the lock file's name where one is
    // used (created when missing, never through a link). False when it cannot be opened or locked.
    bool acquire(const std::string& folder, const char* lockFileName);
    void release();

private:
    intptr_t m_handle = -1;
};

// Writes data to path whole or not at all: a new file under a unique name in the same folder (created
// exclusively, so nothing planted there is followed), flushed to disk, then renamed over path; a link at path
// is replaced, not followed. An existing regular file keeps its permissions. pauseBeforeRename (milliseconds)
// waits between the two steps, for tests of a run killed there.
bool replaceFile(const std::string& path, const std::string& data, uint32_t pauseBeforeRename = 0);
// The same with the new file's bytes given as pieces written one after the other.
bool replaceFile(const std::string& path, std::span<const std::string_view> pieces,
                 uint32_t pauseBeforeRename = 0);
// Writes an output file the user named, by the rule of OutputFile (below).
bool writeOutputFile(const std::string& path, const std::string& data);
// Appends data to a file, creating it when missing; a link at path is followed only when followLink is true
// (else nothing is written: false).
bool appendToFile(const std::string& path, const std::string& data, bool followLink);
// Reads a whole regular file; false when it cannot be opened or read. A link at path is followed only when
// followLink is true.
// room: capacity kept free after the data (a parser that reads past the end of its text needs it).
bool readFile(const std::string& path, std::string& data, bool followLink = true, size_t room = 0);
// Reads a regular file piece by piece: sized gets its size before the first piece; false when it cannot be
// opened or read, or when piece returns false. A link at path is followed only when followLink is true.
bool readFileInPieces(const std::string& path, bool followLink, const std::function<void(uint64_t)>& sized,
                      const std::function<bool(std::string_view)>& piece);
// Whether path, not followed when a link, is a regular file that holds exactly these bytes.
bool fileHolds(const std::string& path, std::string_view expected);

// What tells one version of a regular file from another: its size, its modification time and, where the
// system has one, the identity of the file itself (a file renamed into its place is another file).
struct FileStamp {
    uint64_t size = 0;
    uint64_t modified = 0;
    uint64_t identity = 0;
    bool operator==(const FileStamp&) const = default;
};
// false when the path names no regular file (a symbolic link is none). Times are in nanoseconds.
bool fileStamp(const std::string& path, FileStamp& stamp);
// The time now, on the clock and in the unit of FileStamp::modified.
uint64_t fileClockNow();

// The system's trusted-keys file, beside the library's system folder: /etc/vrk/trusted-keys; on Windows
// trusted-keys in the vrk folder of the system's ProgramData folder (asked of the system, not of the
// environment, which the user controls).
std::string systemTrustedKeysPath();
// True when only administrators can change or replace the file at path: on Linux the file and every folder
// above it (as given and as resolved) belong to root and no one else may write them (a sticky folder such as
// /tmp is accepted: others cannot replace root's entries in it); on Windows the owner and every write, delete
// or permission right of the file and its folder belong to SYSTEM, Administrators, TrustedInstaller or to the
// running user when that user is an administrator. Otherwise false, with the reason ("/etc/vrk can be written
// by user 1000").
bool writableOnlyByAdministrators(const std::string& path, std::string& reason);
// Creates a new file holding data that only its owner may read or write; false when the name exists or the
// file cannot be written whole.
bool createPrivateFile(const std::string& path, const std::string& data);

void sleepMilliseconds(uint32_t milliseconds);
std::string hostName();
// The operating system's major and minor version and build number.
void systemVersion(uint32_t& major, uint32_t& minor, uint64_t& build);
int processId();

} // namespace vrk::platform

namespace vrk::platform {

// An output file the user named, written whole or not at all. The rule for the name:
// - a name in /dev or /proc, or one that resolves (through links) to a character device, a FIFO or a terminal
//   (/dev/stdout, /dev/null, NUL, CON), is opened and written in place: nothing is created, truncated or
//   renamed there;
// - a block device is refused;
// - any other name gets a new file beside it (created exclusively), renamed over it once every byte is
//   written: a link at the name is replaced, never followed, and a run that stops half way leaves the name as
//   it was.
// Paths are 8-bit texts as the rest of this layer takes them; on Windows they are converted once, with the
// process's code page (UTF-8 for qomcmd), and every call is the wide one.
class OutputFile {
public:
    OutputFile() = default;
    // Removes the new file when it was not put in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens path by the rule above; false when it cannot be written (why: reason()).
    bool open(const std::string& path);
    // Whether open would succeed, without writing, waiting or leaving anything behind (a dry run): a name
    // written in place is looked at, not opened; a new file is made beside the name and removed.
    bool check(const std::string& path);
    bool isOpen() const { return m_handle != -1; }
    // Writes data; a failure is remembered and makes commit fail.
    bool write(std::string_view data);
    // Closes the file and puts it in place; false when any byte may not have reached it (the name is then
    // left as it was).
    bool commit();
    // What went wrong, for a message ("No such file or directory", "a block device is not an output").
    const std::string& reason() const { return m_reason; }

private:
    void abandon();

    std::string m_path;
    std::string m_temporary; // empty: written in place
    std::string m_reason;
    intptr_t m_handle = -1;
    bool m_failed = false;
};

} // namespace vrk::platform
