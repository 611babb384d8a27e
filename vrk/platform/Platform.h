#pragma once

// What vrk needs from the operating system, implemented once per OS (Platform_posix.cpp, Platform_win32.cpp).
// Paths are 8-bit texts as the C runtime's fopen takes them.

#include "trust/TrustedFiles.h"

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

// An exclusive lock that keeps other writers out of a folder, held until release or until the process ends
// (also when it is killed). Nothing can remove what is locked while it is held: on Linux the folder itself is
// locked (flock); on Windows a lock file in it, held open without delete sharing, that names its holder.
class FolderLock {
public:
    enum class Attempt { Acquired, Busy, Failed };
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // One attempt, without waiting, at the lock of folder (ending in a separator); lockFileName is the lock
    // file's name where one is used (created when missing, never through a link). Busy while another process
    // holds it; Failed when it cannot be opened or locked at all.
    Attempt tryAcquire(const std::string& folder, const char* lockFileName);
    // After a Busy attempt: the process that holds the lock, or 0 when the system does not tell.
    int holder() const;
    void release();

private:
    intptr_t m_handle = -1;
    bool m_held = false;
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
// Why the last readFile or readFileInPieces of this thread failed ("a symbolic link is not followed", "not a
// regular file", or the system's own words for its error), for a message.
std::string lastFailure();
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
// Creates a new file holding data that only its owner may read or write; false when the name exists or the
// file cannot be written whole.
bool createPrivateFile(const std::string& path, const std::string& data);

void sleepMilliseconds(uint32_t milliseconds);
std::string hostName();
// The operating system's major and minor version and build number.
void systemVersion(uint32_t& major, uint32_t& minor, uint64_t& build);
int processId();

} // namespace vrk::platform

// ---- Files that decide what runs or what is allowed (TrustedFile_posix.cpp, TrustedFile_win32.cpp)

namespace vrk::platform {

// Whose changes a trusted file may be open to: the administrators alone (root; SYSTEM, Administrators,
// TrustedInstaller, and the running user when an administrator), or also the user running.
enum class Trustee { Administrators, UserOrAdministrators };

// Whether a link at the file's own name is followed. A link on the way to it is followed only when no one but
// a trustee could have made or turned it (it is a trustee's, in a folder checked already); Never refuses a
// link at the name itself, as the library does for the files in its home.
enum class FinalLink { FollowTrusted, Never };

enum class TrustedOutcome {
    Read,    // the file was checked and read whole
    Missing, // nothing at the name, or a folder on the way is missing
    Refused, // someone but a trustee could change or replace it: problem says who and where
    Failed,  // it cannot be examined or read (not a regular file, a link not followed, no right)
};

// What is wrong and where: the file itself, a folder on the way or a link (path), and what ("can be written
// by every user", "belongs to user 1000, not to root", "cannot be examined (Permission denied)").
struct TrustProblem {
    std::string path;
    std::string what;
};

// Opens the regular file at path once and reads it whole, after checking what was opened
// (trust::readTrustedFile): every folder from the root down a trustee's and written by trustees alone unless
// sticky, the file a trustee's, written by no one else, with one name; the bytes read are those of the file
// checked.
TrustedOutcome readTrustedFile(const std::string& path, Trustee trustee, FinalLink finalLink,
                               std::string& data, TrustProblem& problem);
// The same rule for a folder the library keeps its files in: the folders above it as for a file; the folder
// itself may be written by trustees alone, sticky or not (anyone else could plant a name in it). Read means
// the folder is trusted.
TrustedOutcome checkTrustedFolder(const std::string& path, Trustee trustee, TrustProblem& problem);
// The layer's rule for a trustee and a final link (a trustee's file in a sticky folder allowed).
trust::Rule trustRule(Trustee trustee, FinalLink finalLink);

} // namespace vrk::platform

// ---- Key files (TrustedFile_posix.cpp, TrustedFile_win32.cpp)

namespace vrk::platform {

// Reads a secret key file whole, only when no one but its owner (and the administrators) may read it, as ssh
// asks of its keys: false with problem ("has mode 0644: others can read it", "cannot be read (...)").
bool readPrivateFile(const std::string& path, std::string& data, std::string& problem);
// Creates a new file holding data that every user may read and only its owner may change (0644 on Linux, the
// folder's inherited access on Windows); false when the name exists (a link there included) or the file
// cannot be written whole (nothing is left then).
bool createPublicFile(const std::string& path, const std::string& data);

} // namespace vrk::platform

// ---- Output files the user names (OutputFile.cpp, OutputFile_posix.cpp, OutputFile_win32.cpp)

namespace vrk::platform {

// An output file the user named, written whole or not at all, by the rule of trust::Output: what is no
// regular file (a terminal, a pipe, a character device, a descriptor of the process) is written in place, a
// block device is refused, and a regular file is a new file renamed over the name once every byte is durable.
// Paths are 8-bit texts as the rest of this layer takes them (on Windows the process's code page, UTF-8 for
// qomcmd).
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens path by the rule above; false when it cannot be written (why: reason()).
    bool open(const std::string& path);
    // Whether open would succeed, without writing, waiting or leaving anything behind (a dry run).
    bool check(const std::string& path);
    bool isOpen() const { return m_output.isOpen(); }
    // Writes data; a failure is remembered and makes commit fail.
    bool write(std::string_view data);
    // Closes the file and puts it in place; false when any byte may not be durable (the name is then left as
    // it was, unless only the folder's sync failed).
    bool commit();
    // What went wrong, for a message ("No such file or directory", "a block device is not an output").
    const std::string& reason() const { return m_output.reason(); }

private:
    trust::Output m_output;
};

} // namespace vrk::platform
