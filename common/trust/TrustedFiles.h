#pragma once

// One layer for every file the programs trust (it decides what runs or what is allowed) or write for the
// user. The threat is another local user who owns a folder above the file, owns a sticky folder it sits in
// (the owner of a 1777 folder may rename its entries), or can plant a symbolic or hard link at a name, and a
// file swapped between a check and a later open by name.
//
// Linux: a path is walked from the root one name at a time with openat and O_NOFOLLOW; each folder is held
// open (O_PATH) and checked through its descriptor; what is then read, created or renamed is reached from the
// held folder, never by name again. Windows: each folder from the drive down is opened as itself (a reparse
// point is refused, never followed) and held without delete sharing, so nothing on the way can be renamed or
// replaced while it is held; owner and access list are read from the handles.
//
// Paths are the system's own strings (UTF-8 bytes on Linux, UTF-16 on Windows).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trust {

#if defined(_WIN32)
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
using Path = std::basic_string<PathChar>;

// 8-bit path text as the device library takes it (Linux: the bytes; Windows: the process's code page) and
// back.
Path fromNarrow(std::string_view text);
std::string toNarrow(const Path& path);

// A file or folder held open: a descriptor on Linux, a handle on Windows; closed when it goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(std::intptr_t value) : m_value(value) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : m_value(other.m_value) { other.m_value = kNone; }
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool valid() const { return m_value != kNone; }
    std::intptr_t get() const { return m_value; }
    int fd() const { return int(m_value); }
    std::intptr_t release();
    void reset(std::intptr_t value = kNone);

    static constexpr std::intptr_t kNone = -1;

private:
    std::intptr_t m_value = kNone;
};

// Whose changes a trusted file may be open to: the administrators alone (root; SYSTEM, Administrators,
// TrustedInstaller, and the user running when an administrator), or also the user running.
enum class Trustee { Administrators, UserOrAdministrators };

enum class Outcome {
    Trusted, // checked from the root down; the handle holds what was checked
    Missing, // nothing at the name, or a folder on the way is missing
    Refused, // someone but a trustee could change, replace or redirect it: the problem says who and where
    Failed,  // it cannot be examined or used (not a regular file, a link not followed, no right)
};

// What is wrong and where: the file itself, a folder on the way or a link (path), and what ("can be written
// by every user", "belongs to user 1000, neither this user nor root", "has 2 names (a hard link)").
struct Problem {
    Path path;
    std::string what;
};

// The problem in words about the entry at about: "it <what>" when the problem is that entry's, else
// "<path> <what>" naming the folder or link at fault.
std::string describe(const Problem& problem, const Path& about);

struct Rule {
    Trustee trustee = Trustee::UserOrAdministrators;
    // A symbolic link at the last name is followed when a trustee made it in a trusted folder; false refuses
    // it. A link on the way to the last name is always followed on that condition (no one else could turn
    // it).
    bool followLinkAtName = false;
    // The folder that holds the file may be a sticky folder that others can write (as /tmp): they may add
    // names there but not rename or remove a trustee's. False: the folder is written by trustees alone.
    bool sharedFolder = false;
    // Linux: the folder itself (Folder::open, Folder::enter) is the user's alone: owned by the user running,
    // and no one else may even enter it (mode 0700), as a runtime folder for locks and sockets.
    bool userAlone = false;
};

enum class Kind { File, Folder, Other };

struct Info {
    Kind kind = Kind::Other;
    std::uint64_t size = 0;
    std::uint64_t links = 0;
    std::uint64_t identity = 0; // inode / file index
    std::uint64_t device = 0;
    unsigned mode = 0; // Linux: the permission bits
};

// A folder whose whole chain from the root was checked, held open: a name created, renamed or removed in it
// cannot be redirected by anyone but a trustee.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(Folder&&) noexcept;
    Folder& operator=(Folder&&) noexcept;

    // Walks to path's last name: every folder on the way must be a trustee's and written by trustees alone,
    // unless sticky (then its trustee's entries stay put). On Trusted, this folder holds the last name's
    // folder, and name is set to the last name (after trusted links on the way, and at the name when the rule
    // follows one there); the name may be missing. The holding folder itself must be written by trustees
    // alone unless rule.sharedFolder allows a sticky one.
    Outcome locate(const Path& path, const Rule& rule, Path& name, Problem& problem);
    // Walks to path as a folder and holds it: the folder itself must be written by trustees alone unless
    // rule.sharedFolder allows a sticky one.
    Outcome open(const Path& path, const Rule& rule, Problem& problem);

#if !defined(_WIN32)
    // Creates a folder in this one (mode, before the umask); never through anything planted at the name.
    bool createFolder(const Path& name, unsigned mode, int& error) const;
    // Holds the folder at name in this one, never through a link, checked as Folder::open checks the folder
    // itself (this one was checked from the root down already).
    Outcome enter(const Path& name, const Rule& rule, Folder& folder, Problem& problem) const;
    // A path to name that leads through the held folder (/proc/self/fd/N/name), for calls that take a path
    // and no folder (bind and connect of a local socket): whatever is renamed above, it reaches this folder.
    Path heldPathOf(const Path& name) const;
#endif

    // Holds the folder the user named, as named (links followed) and unchecked: where outputs go.
    bool hold(const Path& path, int& error);

    // The folder's path as walked (absolute).
    const Path& path() const {
        return m_path;
    }
    Path pathOf(const Path& name) const;

    // Opens an existing regular file in the folder for reading, without following a link, and checks it: a
    // trustee's, written by no one else, with one name (a hard link elsewhere could be another user's).
    Outcome openFile(const Path& name, const Rule& rule, Handle& file, Info& info, Problem& problem) const;
    // Opens a file for appending, creating it (mode, Linux) when missing; never through a link; an existing
    // file is checked as openFile does. The folder may be shared (rule.sharedFolder).
    Outcome openForAppend(const Path& name, const Rule& rule, unsigned mode, Handle& file, Info& info,
                          Problem& problem) const;
    // What is at name, without following a link; false when nothing is.
    bool examine(const Path& name, Info& info, bool& isLink) const;
    // Creates a new file exclusively (never through anything planted at the name); error is the system's.
    bool createFile(const Path& name, unsigned mode, Handle& file, int& error) const;
    // Creates a new file under a unique name beside base (base.new-<process>-<number>); the name in created.
    bool createTemporary(const Path& base, unsigned mode, Handle& file, Path& created, int& error) const;
    bool rename(const Path& from, const Path& to, int& error) const;
    bool remove(const Path& name) const;
    // Makes the folder's entries durable (a rename in it); false when the system says it failed.
    bool sync(int& error) const;

    struct State;

private:
    std::unique_ptr<State> m_state;
    Path m_path;
};

// A lock on a folder among the processes that take it, held while the object lives: for a look at the
// folder's names and the name added after it, which two processes must not interleave; the folder is one
// that passed the layer's checks. Linux: flock on the folder's file kFolderLockName (made for the user
// alone); Windows: a mutex named for the folder's path, in the user's session. A process that ends lets it
// go. It waits at most waitMilliseconds for another holder; held() says whether it got the lock.
inline constexpr std::string_view kFolderLockName = ".lock";
class FolderLock {
public:
    FolderLock(const Path& folder, unsigned waitMilliseconds);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return m_held; }

private:
    Handle m_lock;
    bool m_held = false;
};

// Reads a trusted regular file whole: Folder::locate, then Folder::openFile, then the bytes of what was
// checked.
Outcome readTrustedFile(const Path& path, const Rule& rule, std::string& data, Problem& problem);
// Checks a folder and every folder above it (Folder::open) without keeping it.
Outcome checkTrustedFolder(const Path& path, const Rule& rule, Problem& problem);

// Reads a secret key file whole, only when no one but its owner (and the administrators) may read it, as ssh
// asks of its keys: false with what is wrong ("has mode 0644: others can read it ...", "cannot be read
// (...)").
bool readSecretFile(const Path& path, std::string& data, std::string& problem);

// Reads up to count bytes more of an open file into data (nothing at its end); false with error on a failure.
bool readSome(const Handle& file, std::string& data, std::size_t count, int& error);
// Reads the rest of an open file; false with error on a failure.
bool readAll(const Handle& file, std::string& data, int& error);
// Writes all bytes; false with error on a failure (EFBIG for a file-size limit, which never ends the
// process: Linux blocks SIGXFSZ in the calling thread alone while it writes and takes the signal a failed
// write raised, never changing what the process does on the signal).
bool writeAll(const Handle& file, std::string_view data, int& error);
#if !defined(_WIN32)
// For writers outside the layer: a write past a file-size limit (ulimit -f, LimitFSIZE=) then fails with
// EFBIG instead of ending the process by SIGXFSZ: the signal is ignored unless a handler is set. Call it
// before other threads start; the Java VM sets its own handler, which ignores the signal too.
void ignoreFileSizeSignal();
#endif
// Makes the file's bytes durable.
bool syncFile(const Handle& file, int& error);
// The system's words for an error number.
std::string errorText(int error);

// Replaces name in folder with a new file holding the pieces, durably: a new file under a unique name,
// written, synced, renamed over name (a link there is replaced, not followed), and the folder synced. True
// only once both syncs succeeded; on false nothing of the new file is left. keepMode: a regular file at name
// keeps its permissions. pauseBeforeRename waits (milliseconds) before the rename, for tests of a run killed
// there.
bool replaceDurably(const Folder& folder, const Path& name, std::span<const std::string_view> pieces,
                    unsigned mode, bool keepMode, unsigned pauseBeforeRename, std::string& failure);

// An output the user names, written whole or not at all:
// - what is no regular file is written in place: a terminal, a pipe, a socket, a character device, or a
//   descriptor of this process (/dev/stdout, /dev/fd/N, /proc/self/fd/N; Windows NUL, CON): decided on the
//   object opened, never on the name; nothing is created, truncated or renamed there;
// - a block device is refused ("a block device is not an output"), as is on Windows any name in the device
//   namespace (\\.\...: "a disk is not an output");
// - every regular file, wherever its name is, is a new file in the named folder (created exclusively),
//   renamed over the name once every byte is written and synced: a link at the name is replaced, never
//   followed; a run that stops half way leaves the name as it was.
class Output {
public:
    Output();
    ~Output(); // removes the new file when it was not put in place
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool open(const Path& path);
    // Whether open would succeed, leaving nothing behind.
    bool check(const Path& path);
    bool isOpen() const { return m_file.valid(); }
    bool write(std::string_view data);
    // Puts the file in place; true only when every byte is durable (file and folder synced).
    bool commit();
    const std::string& reason() const { return m_reason; }

private:
    void abandon();

    Handle m_file;
    std::unique_ptr<Folder> m_folder; // the named folder, for a new file
    Path m_name;                      // the last name, for a new file
    Path m_temporary;                 // empty: written in place
    std::string m_reason;
    bool m_failed = false;
};

// A name beside base no other process picks: base, ".new-", the process id, "-" and a random number.
Path temporaryNameBeside(const Path& base);
// Removes the new files that writers which are gone left beside path (path.new-<process>-<number>).
void removeLeftoversBeside(const Path& path);
int processId();
bool processGone(int process);
// Whether the process that made a file, known by the process id in the file's name, has ended: no process has
// that id, or the one that has it started after the file was made (the id was given again). The file's time
// is when it was made (Linux: its birth time where the file system keeps one, else its last status change,
// which no one can set back; Windows: its creation time); a process must have started later by more than the
// slack, which covers the clocks' steps and grain. A time that cannot be read leaves the answer to the id.
bool makerGone(int process, const Path& file);
inline constexpr int kMakerStartSlackMilliseconds = 1000;

} // namespace trust
