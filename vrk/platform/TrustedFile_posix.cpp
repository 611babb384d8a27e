// Trusted files on Linux: the path is walked from the root one name at a time, each folder opened without
// following links and checked through its descriptor, so what is checked is what is read.

#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vrk::platform {

namespace {

// As the kernel allows when it resolves a path.
constexpr int kMostLinks = 40;

// Owns one descriptor and closes it on destruction; -1 means it holds none. Declaring the moves
// removes the copies, so two objects cannot end up closing the same number.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    // Closes what it held before taking over the other's descriptor. With -1 on both sides no
    // close runs, so errno from a failed open survives the assignment.
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int get() const { return m_fd; }
    void release() { m_fd = -1; } // closed by its holder
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd;
};

// What the walk stands on: the folders opened so far, the root first, with the path that names each.
struct Folder {
    Descriptor fd;
    std::string path;
};

// File and Folder are the object asked for, FolderAbove is a folder merely passed through, Link is
// a symbolic link on the way. Only FolderAbove gets the sticky-bit exception in distrust.
enum class Kind { File, Folder, FolderAbove, Link };

// Root passes under either policy; the effective user, not the real one, passes only under
// UserOrAdministrators.
bool isTrustee(uid_t owner, Trustee trustee) {
    return owner == 0 || (trustee == Trustee::UserOrAdministrators && owner == ::geteuid());
}

// Why someone but a trustee could change the object of status, or "".
std::string distrust(const struct stat& status, Trustee trustee, Kind kind) {
    // The owner comes first because an owner can change the mode at will, so the write bits tell
    // nothing until the owner is accepted.
    if (!isTrustee(status.st_uid, trustee)) {
        return std::string(kind == Kind::Link ? "is a link that belongs" : "belongs") + " to user " +
               std::to_string(status.st_uid) +
               (trustee == Trustee::Administrators ? ", not to root" : ", neither this user nor root");
    }
    if (kind == Kind::Link) {
        return ""; // a link's own mode means nothing; its folder decides who may replace it
    }
    // In a sticky folder no one else can remove or rename a trustee's entry, so it is safe on the way.
    const bool sticky = kind == Kind::FolderAbove && (status.st_mode & S_ISVTX);
    // A folder with mode 01777 passes as FolderAbove, but the same folder asked for as the target
    // (Kind::Folder) is refused here, since anyone could add entries to it.
    if ((status.st_mode & S_IWOTH) && !sticky) {
        return "can be written by every user";
    }
    if ((status.st_mode & S_IWGRP) && !sticky) {
        return "can be written by group " + std::to_string(status.st_gid);
    }
    return "";
}

// The root already ends in a slash: "/" and "etc" give "/etc", while "/etc" and "ssl" give
// "/etc/ssl".
std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Splits at slashes and drops empty names and ".", so "/a//./b/" gives a, b. It keeps "..",
// because what that means depends on the links walked before it.
std::deque<std::string> namesOf(const std::string& path) {
    std::deque<std::string> names;
    size_t start = 0;
    // The bound includes path.size(): substr then yields an empty name, which is dropped, and
    // start moves past the end, which stops the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

// Resolves a path in user space, keeping a stack of open folders and a queue of names still to
// walk. The problem is written only through check (Refused) and fail (Failed); a Missing outcome
// leaves it as the caller passed it. The referenced problem must outlive the walk.
class Walk {
public:
    Walk(Trustee trustee, TrustProblem& problem) : m_trustee(trustee), m_problem(problem) {}

    // Walks to the last name of path and leaves the folder that holds it open (or, for a path that names the
    // root, the root itself): Read when every folder on the way passed.
    TrustedOutcome walkTo(const std::string& path, bool wantFolder, FinalLink finalLink, Descriptor& target,
                          struct stat& status, std::string& targetPath) {
        std::error_code error;
        // A relative path is put under the current directory, so the folders leading there are
        // checked as well. Nothing is resolved yet: ".." and links are left to the loop.
        const std::string absolute = std::filesystem::absolute(path, error).string();
        if (error || path.empty()) {
            return fail(path, "cannot be examined (" + (error ? error.message() : "an empty name") + ")");
        }
        std::deque<std::string> names = namesOf(absolute);
        if (TrustedOutcome outcome = openRoot(); outcome != TrustedOutcome::Read) {
            return outcome;
        }
        int links = 0;
        while (!names.empty()) {
            const std::string name = names.front();
            names.pop_front();
            const bool last = names.empty();
            // Going up pops the stack instead of opening "..", so the parent is one that was
            // already checked. For /a/b/../c the stack shrinks from /, /a, /a/b to /, /a, and c is
            // opened in /a. At the root ".." stays at the root.
            if (name == "..") {
                if (m_folders.size() > 1) {
                    m_folders.pop_back();
                }
                if (last) {
                    return finishAtFolder(wantFolder, target, status, targetPath);
                }
                continue;
            }
            // This reference points into m_folders and is good only until the stack changes, so
            // nothing below may use it after a push, pop or resize.
            const Folder& folder = m_folders.back();
            const std::string namePath = joined(folder.path, name);
            const bool asFile = last && !wantFolder;
            // O_PATH needs no read permission on a folder and does not open its contents. The
            // final file is opened for reading at once, so the descriptor that is checked is the
            // one later read; O_NONBLOCK keeps a FIFO from stalling the open.
            Descriptor opened(::openat(folder.fd.get(), name.c_str(),
                                       (asFile ? O_RDONLY | O_NONBLOCK : O_PATH) | O_NOFOLLOW | O_CLOEXEC));
            // Opening a link for reading with O_NOFOLLOW fails with ELOOP. A second open with
            // O_PATH yields a descriptor of the link itself, so the link branch below can examine
            // it.
            if (opened.get() < 0 && errno == ELOOP && asFile) {
                opened = Descriptor(::openat(folder.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            }
            if (opened.get() < 0) {
                return openFailure(namePath);
            }
            struct stat opened_status;
            if (::fstat(opened.get(), &opened_status) != 0) {
                return fail(namePath, std::string("cannot be examined (") + std::strerror(errno) + ")");
            }
            // Only the last name is subject to FinalLink::Never; links among the folders above are
            // followed under either setting, once their owner passes.
            if (S_ISLNK(opened_status.st_mode)) {
                if (last && finalLink == FinalLink::Never) {
                    return fail(namePath, "is a symbolic link, which is not followed");
                }
                // The count runs over the whole walk, so a loop of links ends too: the 40th link
                // is still followed, the 41st fails.
                if (++links > kMostLinks) {
                    return fail(path, "cannot be examined (too many levels of symbolic links)");
                }
                // The owner is checked before the target is read, so a stranger's link cannot
                // steer the walk.
                if (TrustedOutcome outcome = check(opened_status, Kind::Link, namePath);
                    outcome != TrustedOutcome::Read) {
                    return outcome;
                }
                std::string linked;
                if (!readLink(opened.get(), linked)) {
                    return fail(namePath, std::string("cannot be examined (") + std::strerror(errno) + ")");
                }
                std::deque<std::string> through = namesOf(linked);
                // The link's names go in front of those left. With /a/l/c and l pointing to ../b,
                // the queue becomes .., b, c; the link was not pushed, so ".." starts from /a and
                // the walk ends at /b/c.
                names.insert(names.begin(), through.begin(), through.end());
                if (!linked.empty() && linked.front() == '/') {
                    // An absolute target starts over from the root, which stays open as the first
                    // entry and need not be checked again.
                    m_folders.resize(1);
                }
                if (names.empty()) { // a link to "/" or "."
                    return finishAtFolder(wantFolder, target, status, targetPath);
                }
                continue;
            }
            // The target is handed over without a check of its type, owner or mode. Read here
            // speaks for the way to it, and the caller must still judge the target from status.
            if (last) {
                target = std::move(opened);
                status = opened_status;
                targetPath = namePath;
                return TrustedOutcome::Read;
            }
            if (!S_ISDIR(opened_status.st_mode)) {
                return TrustedOutcome::Missing; // as the system says ENOTDIR: nothing has that name
            }
            if (TrustedOutcome outcome = check(opened_status, Kind::FolderAbove, namePath);
                outcome != TrustedOutcome::Read) {
                return outcome;
            }
            // Pushed only after check, so each folder on the stack has passed.
            m_folders.push_back({std::move(opened), namePath});
        }
        // Reached only when the path held no names at all, such as "/"; the other endings return
        // inside the loop.
        return finishAtFolder(wantFolder, target, status, targetPath);
    }

    // Refused means the object was examined and someone outside the policy could change it;
    // Failed, from fail, means it could not be used or examined.
    TrustedOutcome check(const struct stat& status, Kind kind, const std::string& path) {
        std::string what = distrust(status, m_trustee, kind);
        if (what.empty()) {
            return TrustedOutcome::Read;
        }
        m_problem = {path, what};
        return TrustedOutcome::Refused;
    }

    TrustedOutcome fail(const std::string& path, const std::string& what) {
        m_problem = {path, what};
        return TrustedOutcome::Failed;
    }

private:
    TrustedOutcome openRoot() {
        Descriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat status;
        if (root.get() < 0 || ::fstat(root.get(), &status) != 0) {
            return fail("/", std::string("cannot be examined (") + std::strerror(errno) + ")");
        }
        if (TrustedOutcome outcome = check(status, Kind::FolderAbove, "/"); outcome != TrustedOutcome::Read) {
            return outcome;
        }
        m_folders.clear();
        m_folders.push_back({std::move(root), "/"});
        return TrustedOutcome::Read;
    }

    // The walk ended on a folder already open (the path ended in "..", or a link to a folder on the way).
    TrustedOutcome finishAtFolder(bool wantFolder, Descriptor& target, struct stat& status,
                                  std::string& targetPath) {
        // The folder was judged as FolderAbove on the way, which is laxer about sticky folders
        // than Kind::Folder, so the caller checks it again.
        Folder& folder = m_folders.back();
        if (!wantFolder) {
            return fail(folder.path, "is not a regular file");
        }
        // The stack still owns the original and closes it with the walk, so the caller gets a
        // duplicate of its own.
        target = Descriptor(::dup(folder.fd.get()));
        targetPath = folder.path;
        if (target.get() < 0 || ::fstat(target.get(), &status) != 0) {
            return fail(folder.path, std::string("cannot be examined (") + std::strerror(errno) + ")");
        }
        return TrustedOutcome::Read;
    }

    // Reads errno, so it must run right after the failed open, with no other system call between.
    TrustedOutcome openFailure(const std::string& path) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return TrustedOutcome::Missing;
        }
        return fail(path, std::string("cannot be examined (") + std::strerror(errno) + ")");
    }

    // An empty name makes readlinkat read the link that fd itself refers to, which is the one
    // whose owner was checked.
    static bool readLink(int fd, std::string& linked) {
        std::vector<char> buffer(4096);
        for (;;) {
            ssize_t length = ::readlinkat(fd, "", buffer.data(), buffer.size());
            if (length < 0) {
                return false;
            }
            // readlinkat cuts a long target without an error, so a full buffer may hold only part
            // of it. A target of exactly 4096 bytes is read again with 8192.
            if (size_t(length) < buffer.size()) {
                linked.assign(buffer.data(), size_t(length));
                return true;
            }
            buffer.resize(buffer.size() * 2);
        }
    }

    Trustee m_trustee;
    TrustProblem& m_problem;
    // The root is first and the folder the walk stands in is last; after openRoot it holds at
    // least one entry.
    std::vector<Folder> m_folders;
};

// Appends until end of file and retries a read cut short by a signal. On false, errno still holds
// the error for the caller's message.
bool readAll(int fd, std::string& data) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0;
        }
        data.append(buffer, size_t(n));
    }
}

} // namespace

// Walks, then tests type and owner and mode, and only then reads, all on one descriptor: a rename
// meanwhile cannot swap in another file. Unless the outcome is Read, data comes back empty.
TrustedOutcome readTrustedFile(const std::string& path, Trustee trustee, FinalLink finalLink,
                               std::string& data, TrustProblem& problem) {
    data.clear();
    Walk walk(trustee, problem);
    Descriptor file;
    struct stat status;
    std::string filePath;
    TrustedOutcome outcome = walk.walkTo(path, false, finalLink, file, status, filePath);
    if (outcome != TrustedOutcome::Read) {
        return outcome;
    }
    if (!S_ISREG(status.st_mode)) {
        return walk.fail(filePath, "is not a regular file");
    }
    outcome = walk.check(status, Kind::File, filePath);
    if (outcome != TrustedOutcome::Read) {
        return outcome;
    }
    // The size is only a hint to avoid reallocation; readAll goes on to end of file even if the
    // file has grown since.
    data.reserve(size_t(status.st_size));
    if (!readAll(file.get(), data)) {
        data.clear();
        return walk.fail(filePath, std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    return TrustedOutcome::Read;
}

// A final link is followed here, provided its owner passes. The folder reached is then held to the
// stricter Kind::Folder, so a sticky folder open to all is refused.
TrustedOutcome checkTrustedFolder(const std::string& path, Trustee trustee, TrustProblem& problem) {
    Walk walk(trustee, problem);
    Descriptor folder;
    struct stat status;
    std::string folderPath;
    TrustedOutcome outcome = walk.walkTo(path, true, FinalLink::FollowTrusted, folder, status, folderPath);
    if (outcome != TrustedOutcome::Read) {
        return outcome;
    }
    if (!S_ISDIR(status.st_mode)) {
        return TrustedOutcome::Missing; // as for a folder on the way: no folder has that name
    }
    return walk.check(status, Kind::Folder, folderPath);
}

} // namespace vrk::platform

namespace vrk::platform {

// Looks at the file's own type and mode, not at the folders leading to it. The tests use the open
// descriptor, so they concern the same file that is read.
bool readPrivateFile(const std::string& path, std::string& data, std::string& problem) {
    data.clear();
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = "is not a regular file";
        return false;
    }
    // Any bit for group or others refuses the file, not just the read bits: 0640 leaves 040 and is
    // refused, 0600 and 0700 leave 0.
    if (status.st_mode & 077) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        problem = std::string("has mode ") + mode +
                  ": others can read it (a secret key must be readable by its owner alone: chmod 600)";
        return false;
    }
    if (!readAll(file.get(), data)) {
        problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

// O_EXCL makes an existing file an error, and that path returns before the unlink, so only a file
// created here is ever removed.
bool createPublicFile(const std::string& path, const std::string& data) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        return false;
    }
    // The umask may narrow the mode given to open; fchmod makes it exactly 0644.
    size_t written = 0;
    bool ok = ::fchmod(file.get(), 0644) == 0;
    // write may take only part of the data, so the loop goes on from written. Empty data skips it
    // and leaves an empty file.
    while (ok && written < data.size()) {
        ssize_t n = ::write(file.get(), data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? size_t(n) : 0;
    }
    ok = ok && ::fsync(file.get()) == 0;
    // close stands first so that it runs even after an earlier failure, and its own error counts
    // too. release then stops the destructor from closing the number a second time.
    ok = ::close(file.get()) == 0 && ok;
    file.release();
    if (!ok) {
        ::unlink(path.c_str());
    }
    return ok;
}

} // namespace vrk::platform
