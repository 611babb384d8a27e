// The trust layer on Linux: a path is walked from the root one name at a time, each folder opened without
// following links and checked through its descriptor, so that what is checked is what is used.

#include "trust/TrustedFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace trust {

namespace {

// As the kernel allows when it resolves a path.
constexpr int kMostLinks = 40;
constexpr int kTemporaryNameAttempts = 100;

// What an entry is to the walk, which decides what others may do to it.
enum class Role {
    FolderOnTheWay, // others may write it only when it is sticky
    SharedFolder,   // the file's own folder where the rule allows a sticky one
    OwnFolder,      // written by trustees alone
    PrivateFolder,  // the user's alone: no one else may enter it
    File,           // written by trustees alone, one name
    Link,           // its owner decides; its folder decides who may replace it
};

bool isTrustee(uid_t owner, Trustee trustee) {
    return owner == 0 || (trustee == Trustee::UserOrAdministrators && owner == ::geteuid());
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// Why someone but a trustee could change, replace or redirect the entry of status, or "".
std::string distrust(const struct stat& status, Trustee trustee, Role role) {
    if (role == Role::PrivateFolder && (status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)) {
        return "is not this user's alone (it belongs to user " + std::to_string(status.st_uid) +
               " with mode " + octal(status.st_mode) + "; it must be this user's with mode 0700)";
    }
    if (!isTrustee(status.st_uid, trustee)) {
        return std::string(role == Role::Link ? "is a link that belongs" : "belongs") + " to user " +
               std::to_string(status.st_uid) +
               (trustee == Trustee::Administrators ? ", not to root" : ", neither this user nor root");
    }
    if (role == Role::Link) {
        return "";
    }
    // In a sticky folder no one else can remove or rename a trustee's entry.
    const bool sticky =
        (role == Role::FolderOnTheWay || role == Role::SharedFolder) && (status.st_mode & S_ISVTX);
    if ((status.st_mode & S_IWOTH) && !sticky) {
        return "can be written by every user (mode " + octal(status.st_mode) + ")";
    }
    if ((status.st_mode & S_IWGRP) && !sticky) {
        return "can be written by group " + std::to_string(status.st_gid) + " (mode " +
               octal(status.st_mode) + ")";
    }
    if (role == Role::File && status.st_nlink > 1) {
        return "has " + std::to_string(status.st_nlink) +
               " names (a hard link, which another user may have made, is not trusted)";
    }
    return "";
}

Info infoOf(const struct stat& status) {
    Info info;
    info.kind = S_ISREG(status.st_mode) ? Kind::File : S_ISDIR(status.st_mode) ? Kind::Folder : Kind::Other;
    info.size = std::uint64_t(status.st_size);
    info.links = std::uint64_t(status.st_nlink);
    info.identity = std::uint64_t(status.st_ino);
    info.device = std::uint64_t(status.st_dev);
    info.mode = unsigned(status.st_mode & 0777);
    return info;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::deque<std::string> namesOf(const std::string& path) {
    std::deque<std::string> names;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        end = end == std::string::npos ? path.size() : end;
        std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".") {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return names;
}

bool readLink(int fd, std::string& linked) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlinkat(fd, "", buffer.data(), buffer.size());
        if (length < 0) {
            return false;
        }
        if (std::size_t(length) < buffer.size()) {
            linked.assign(buffer.data(), std::size_t(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string examinedFailure(int error) {
    return "cannot be examined (" + errorText(error) + ")";
}

// How the folder a rule is about (the file's own, or the folder opened) is checked.
Role folderRole(const Rule& rule) {
    return rule.userAlone ? Role::PrivateFolder : rule.sharedFolder ? Role::SharedFolder : Role::OwnFolder;
}

} // namespace

struct Folder::State {
    Handle fd; // O_PATH descriptor of the folder
};

// The walk: the folders opened so far, the root first, each with the path that names it.
class Walk {
public:
    Walk(const Rule& rule, Problem& problem) : m_rule(rule), m_problem(problem) {}

    // Walks every name but the last; leaves the last (after trusted links at it when the rule follows them)
    // in name, empty when the path ends on a folder already walked.
    Outcome toLastName(const std::string& path, std::string& name) {
        std::error_code error;
        const std::string absolute =
            path.empty() ? std::string() : std::filesystem::absolute(path, error).string();
        if (absolute.empty() || error) {
            return fail(path, examinedFailure(error ? error.value() : ENOENT));
        }
        std::deque<std::string> names = namesOf(absolute);
        if (const Outcome outcome = openRoot(); outcome != Outcome::Trusted) {
            return outcome;
        }
        int links = 0;
        name.clear();
        while (!names.empty()) {
            std::string next = names.front();
            names.pop_front();
            const bool last = names.empty();
            if (next == "..") {
                if (m_folders.size() > 1) {
                    m_folders.pop_back();
                }
                continue;
            }
            const Entry& folder = m_folders.back();
            const std::string nextPath = joined(folder.path, next);
            Handle opened(::openat(folder.fd.fd(), next.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (!opened.valid()) {
                if (last && errno == ENOENT) {
                    name = next; // a name to be created
                    return Outcome::Trusted;
                }
                return errno == ENOENT || errno == ENOTDIR ? Outcome::Missing
                                                           : fail(nextPath, examinedFailure(errno));
            }
            struct stat status {};
            if (::fstat(opened.fd(), &status) != 0) {
                return fail(nextPath, examinedFailure(errno));
            }
            if (S_ISLNK(status.st_mode) && (!last || m_rule.followLinkAtName)) {
                if (++links > kMostLinks) {
                    return fail(path, examinedFailure(ELOOP));
                }
                if (const Outcome outcome = check(status, Role::Link, nextPath);
                    outcome != Outcome::Trusted) {
                    return outcome;
                }
                std::string linked;
                if (!readLink(opened.fd(), linked)) {
                    return fail(nextPath, examinedFailure(errno));
                }
                const std::deque<std::string> through = namesOf(linked);
                names.insert(names.begin(), through.begin(), through.end());
                if (!linked.empty() && linked.front() == '/') {
                    m_folders.resize(1);
                }
                continue;
            }
            if (last) {
                name = next;
                return Outcome::Trusted;
            }
            if (!S_ISDIR(status.st_mode)) {
                return Outcome::Missing; // as the system says ENOTDIR: nothing has that name
            }
            if (const Outcome outcome = check(status, Role::FolderOnTheWay, nextPath);
                outcome != Outcome::Trusted) {
                return outcome;
            }
            m_folders.push_back({std::move(opened), nextPath});
        }
        return Outcome::Trusted;
    }

    Outcome check(const struct stat& status, Role role, const std::string& path) {
        std::string what = distrust(status, m_rule.trustee, role);
        if (what.empty()) {
            return Outcome::Trusted;
        }
        m_problem = {path, std::move(what)};
        return Outcome::Refused;
    }

    Outcome fail(const std::string& path, std::string what) {
        m_problem = {path, std::move(what)};
        return Outcome::Failed;
    }

    Handle takeFolder(std::string& path) {
        path = m_folders.back().path;
        return std::move(m_folders.back().fd);
    }

private:
    struct Entry {
        Handle fd;
        std::string path;
    };

    Outcome openRoot() {
        Handle root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        if (!root.valid() || ::fstat(root.fd(), &status) != 0) {
            return fail("/", examinedFailure(errno));
        }
        if (const Outcome outcome = check(status, Role::FolderOnTheWay, "/"); outcome != Outcome::Trusted) {
            return outcome;
        }
        m_folders.clear();
        m_folders.push_back({std::move(root), "/"});
        return Outcome::Trusted;
    }

    const Rule& m_rule;
    Problem& m_problem;
    std::vector<Entry> m_folders;
};

Folder::Folder() : m_state(std::make_unique<State>()) {}
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

Path Folder::pathOf(const Path& name) const {
    return joined(m_path, name);
}

Outcome Folder::locate(const Path& path, const Rule& rule, Path& name, Problem& problem) {
    Walk walk(rule, problem);
    const Outcome outcome = walk.toLastName(path, name);
    if (outcome != Outcome::Trusted) {
        return outcome;
    }
    m_state->fd = walk.takeFolder(m_path);
    if (name.empty()) {
        problem = {m_path, "is a folder"};
        return Outcome::Failed;
    }
    // The folder that holds the name is checked as the file's own folder.
    struct stat status {};
    if (::fstat(m_state->fd.fd(), &status) != 0) {
        return walk.fail(m_path, examinedFailure(errno));
    }
    return walk.check(status, folderRole(rule), m_path);
}

Outcome Folder::open(const Path& path, const Rule& rule, Problem& problem) {
    Rule walking = rule;
    walking.followLinkAtName = true;
    Walk walk(walking, problem);
    Path name;
    const Outcome outcome = walk.toLastName(path, name);
    if (outcome != Outcome::Trusted) {
        return outcome;
    }
    Path above;
    Handle folder = walk.takeFolder(above);
    if (!name.empty()) {
        const Path named = joined(above, name);
        Handle opened(::openat(folder.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!opened.valid()) {
            return errno == ENOENT || errno == ENOTDIR ? Outcome::Missing
                                                       : walk.fail(named, examinedFailure(errno));
        }
        folder = std::move(opened);
        above = named;
    }
    struct stat status {};
    if (::fstat(folder.fd(), &status) != 0) {
        return walk.fail(above, examinedFailure(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return Outcome::Missing; // no folder has that name
    }
    if (const Outcome checked = walk.check(status, folderRole(rule), above); checked != Outcome::Trusted) {
        return checked;
    }
    m_state->fd = std::move(folder);
    m_path = above;
    return Outcome::Trusted;
}

bool Folder::createFolder(const Path& name, unsigned mode, int& error) const {
    const bool made = ::mkdirat(m_state->fd.fd(), name.c_str(), mode_t(mode)) == 0;
    error = made ? 0 : errno;
    return made;
}

Outcome Folder::enter(const Path& name, const Rule& rule, Folder& folder, Problem& problem) const {
    const Path named = pathOf(name);
    Handle opened(::openat(m_state->fd.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!opened.valid() || ::fstat(opened.fd(), &status) != 0) {
        if (errno == ENOENT) {
            return Outcome::Missing;
        }
        problem = {named, examinedFailure(errno)};
        return Outcome::Failed;
    }
    if (!S_ISDIR(status.st_mode)) {
        problem = {named, S_ISLNK(status.st_mode) ? "is not a folder (a symbolic link, which is not followed)"
                                                  : "is not a folder"};
        return S_ISLNK(status.st_mode) ? Outcome::Refused : Outcome::Failed;
    }
    std::string what = distrust(status, rule.trustee, folderRole(rule));
    if (!what.empty()) {
        problem = {named, std::move(what)};
        return Outcome::Refused;
    }
    folder.m_state->fd = std::move(opened);
    folder.m_path = named;
    return Outcome::Trusted;
}

Path Folder::heldPathOf(const Path& name) const {
    return "/proc/self/fd/" + std::to_string(m_state->fd.fd()) + "/" + name;
}

bool Folder::hold(const Path& path, int& error) {
    Handle folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    error = folder.valid() ? 0 : errno;
    if (folder.valid()) {
        m_state->fd = std::move(folder);
        m_path = path;
    }
    return m_state->fd.valid();
}

namespace {

// Checks an opened file as a trusted one.
Outcome checkOpenedFile(const Handle& file, const Path& path, const Rule& rule, Info& info,
                        Problem& problem) {
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) {
        problem = {path, examinedFailure(errno)};
        return Outcome::Failed;
    }
    info = infoOf(status);
    if (!S_ISREG(status.st_mode)) {
        problem = {path, "is not a regular file"};
        return Outcome::Failed;
    }
    std::string what = distrust(status, rule.trustee, Role::File);
    if (!what.empty()) {
        problem = {path, std::move(what)};
        return Outcome::Refused;
    }
    // Opened without waiting (a FIFO planted there would wait for a writer); reads and writes wait again.
    const int flags = ::fcntl(file.fd(), F_GETFL);
    if (flags != -1) {
        ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return Outcome::Trusted;
}

Outcome openFailure(int error, const Path& path, Problem& problem) {
    if (error == ENOENT) {
        return Outcome::Missing;
    }
    if (error == ELOOP) {
        problem = {path, "is a symbolic link, which is not followed"};
        return Outcome::Refused;
    }
    problem = {path, "cannot be opened (" + errorText(error) + ")"};
    return Outcome::Failed;
}

} // namespace

Outcome Folder::openFile(const Path& name, const Rule& rule, Handle& file, Info& info,
                         Problem& problem) const {
    file.reset(
        ::openat(m_state->fd.fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        return openFailure(errno, pathOf(name), problem);
    }
    const Outcome outcome = checkOpenedFile(file, pathOf(name), rule, info, problem);
    if (outcome != Outcome::Trusted) {
        file.reset();
    }
    return outcome;
}

Outcome Folder::openForAppend(const Path& name, const Rule& rule, unsigned mode, Handle& file, Info& info,
                              Problem& problem) const {
    file.reset(::openat(m_state->fd.fd(), name.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                        mode_t(mode)));
    if (!file.valid()) {
        const int error = errno;
        // In a sticky folder the system may refuse another user's entry before saying what it is: a link or
        // someone else's file there is a refusal, not a failure.
        struct stat status {};
        if ((error == EACCES || error == EPERM) &&
            ::fstatat(m_state->fd.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            problem = {pathOf(name), S_ISLNK(status.st_mode) ? "is a symbolic link, which is not followed"
                                                             : distrust(status, rule.trustee, Role::File)};
            if (!problem.what.empty()) {
                return Outcome::Refused;
            }
        }
        return openFailure(error, pathOf(name), problem);
    }
    const Outcome outcome = checkOpenedFile(file, pathOf(name), rule, info, problem);
    if (outcome != Outcome::Trusted) {
        file.reset();
    }
    return outcome;
}

bool Folder::examine(const Path& name, Info& info, bool& isLink) const {
    struct stat status {};
    if (::fstatat(m_state->fd.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    info = infoOf(status);
    isLink = S_ISLNK(status.st_mode);
    return true;
}

bool Folder::createFile(const Path& name, unsigned mode, Handle& file, int& error) const {
    file.reset(::openat(m_state->fd.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode_t(mode)));
    error = file.valid() ? 0 : errno;
    return file.valid();
}

bool Folder::createTemporary(const Path& base, unsigned mode, Handle& file, Path& created, int& error) const {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        created = temporaryNameBeside(base);
        if (createFile(created, mode, file, error) || error != EEXIST) {
            return file.valid();
        }
    }
    return false;
}

bool Folder::rename(const Path& from, const Path& to, int& error) const {
    const bool renamed = ::renameat(m_state->fd.fd(), from.c_str(), m_state->fd.fd(), to.c_str()) == 0;
    error = renamed ? 0 : errno;
    return renamed;
}

bool Folder::remove(const Path& name) const {
    return ::unlinkat(m_state->fd.fd(), name.c_str(), 0) == 0;
}

bool Folder::sync(int& error) const {
    const Handle folder(::openat(m_state->fd.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        error = errno;
        return false;
    }
    // Some file systems cannot sync a folder (EINVAL): their renames are as durable as they get.
    const bool synced = ::fsync(folder.fd()) == 0 || errno == EINVAL;
    error = synced ? 0 : errno;
    return synced;
}

// The lock is taken on a file of the folder that no one else may open: a folder that others may read would
// let them hold the lock and keep every holder waiting.
FolderLock::FolderLock(const Path& folder, unsigned waitMilliseconds)
    : m_lock(::open((folder + "/" + std::string(kFolderLockName)).c_str(),
                    O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)) {
    constexpr struct timespec kPoll { 0, 1000000 };
    for (unsigned waited = 0; m_lock.valid(); ++waited) {
        if (::flock(m_lock.fd(), LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return;
        }
        if (errno != EWOULDBLOCK || waited >= waitMilliseconds) {
            return;
        }
        ::nanosleep(&kPoll, nullptr);
    }
}

FolderLock::~FolderLock() = default; // closing the folder lets the lock go

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        reset(other.m_value);
        other.m_value = kNone;
    }
    return *this;
}

std::intptr_t Handle::release() {
    const std::intptr_t value = m_value;
    m_value = kNone;
    return value;
}

void Handle::reset(std::intptr_t value) {
    if (m_value != kNone) {
        ::close(int(m_value));
    }
    m_value = value < 0 ? kNone : value;
}

Path fromNarrow(std::string_view text) {
    return Path(text);
}

std::string toNarrow(const Path& path) {
    return path;
}

std::string errorText(int error) {
    return std::strerror(error);
}

bool readSome(const Handle& file, std::string& data, std::size_t count, int& error) {
    const std::size_t start = data.size();
    data.resize(start + count);
    for (;;) {
        const ssize_t got = ::read(file.fd(), data.data() + start, count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        data.resize(start + (got > 0 ? std::size_t(got) : 0));
        error = got < 0 ? errno : 0;
        return got >= 0;
    }
}

bool readAll(const Handle& file, std::string& data, int& error) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.fd(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            error = count == 0 ? 0 : errno;
            return count == 0;
        }
        data.append(buffer, std::size_t(count));
    }
}

// A file larger than the process may write ends the process by SIGXFSZ unless the signal is ignored; ignored,
// the write fails with EFBIG, which the writer reports as too little room.
void ignoreFileSizeSignal() {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
}

namespace {

// Blocks SIGXFSZ in this thread alone while it lives. A write past a file-size limit then fails with EFBIG,
// whatever the signal's disposition, which is never touched: another thread (a Java VM's) may set its own at
// any time. The signal such a write raised is taken before the mask is restored, so no handler sees it.
class FileSizeSignalBlocked {
public:
    FileSizeSignalBlocked() {
        ::sigemptyset(&m_signal);
        ::sigaddset(&m_signal, SIGXFSZ);
        ::pthread_sigmask(SIG_BLOCK, &m_signal, &m_previous);
    }
    ~FileSizeSignalBlocked() { ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    FileSizeSignalBlocked(const FileSizeSignalBlocked&) = delete;
    FileSizeSignalBlocked& operator=(const FileSizeSignalBlocked&) = delete;

    void takeRaised() const {
        const struct timespec none {};
        ::sigtimedwait(&m_signal, nullptr, &none);
    }

private:
    sigset_t m_signal;
    sigset_t m_previous;
};

} // namespace

bool writeAll(const Handle& file, std::string_view data, int& error) {
    const FileSizeSignalBlocked blocked;
    while (!data.empty()) {
        const ssize_t count = ::write(file.fd(), data.data(), data.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            error = count < 0 ? errno : EIO;
            if (error == EFBIG) {
                blocked.takeRaised();
            }
            return false;
        }
        data.remove_prefix(std::size_t(count));
    }
    error = 0;
    return true;
}

bool syncFile(const Handle& file, int& error) {
    const bool synced = ::fsync(file.fd()) == 0;
    error = synced ? 0 : errno;
    return synced;
}

bool replaceDurably(const Folder& folder, const Path& name, std::span<const std::string_view> pieces,
                    unsigned mode, bool keepMode, unsigned pauseBeforeRename, std::string& failure) {
    removeLeftoversBeside(folder.pathOf(name));
    Info existing;
    bool isLink = false;
    const bool keep =
        keepMode && folder.examine(name, existing, isLink) && !isLink && existing.kind == Kind::File;
    if (keep) {
        mode = existing.mode;
    }
    Handle file;
    Path temporary;
    int error = 0;
    if (!folder.createTemporary(name, mode, file, temporary, error)) {
        failure = errorText(error);
        return false;
    }
    bool ok = !keep || ::fchmod(file.fd(), mode_t(mode)) == 0;
    error = ok ? 0 : errno;
    for (const std::string_view piece : pieces) {
        ok = ok && writeAll(file, piece, error);
    }
    // The new file's bytes reach the disk before its name replaces the old file's.
    ok = ok && syncFile(file, error);
    if (::close(int(file.release())) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && pauseBeforeRename) {
        const struct timespec pause {
            time_t(pauseBeforeRename / 1000), long(pauseBeforeRename % 1000) * 1000000L
        };
        ::nanosleep(&pause, nullptr);
    }
    ok = ok && folder.rename(temporary, name, error);
    if (!ok) {
        failure = errorText(error);
        folder.remove(temporary);
        return false;
    }
    // And the rename reaches the disk before the change is reported done.
    if (!folder.sync(error)) {
        failure = "the folder " + folder.path() + " cannot be synced (" + errorText(error) + ")";
        return false;
    }
    return true;
}

bool readSecretFile(const Path& path, std::string& data, std::string& problem) {
    data.clear();
    Handle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!file.valid() || ::fstat(file.fd(), &status) != 0) {
        problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = "is not a regular file";
        return false;
    }
    if (status.st_mode & 077) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        problem = std::string("has mode ") + mode +
                  ": others can read it (a secret key must be readable by its owner alone: chmod 600)";
        return false;
    }
    int error = 0;
    if (!readAll(file, data, error)) {
        problem = "cannot be read (" + errorText(error) + ")";
        return false;
    }
    return true;
}

int processId() {
    return int(::getpid());
}

bool processGone(int process) {
    return process > 0 && ::kill(pid_t(process), 0) != 0 && errno == ESRCH;
}

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

std::int64_t nanoseconds(const struct timespec& time) {
    return std::int64_t(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// When the process started, in nanoseconds on the real-time clock: its start in /proc/PID/stat (clock ticks
// since boot, field 22) set against the boot-time clock now.
std::optional<std::int64_t> processStart(int process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return std::nullopt;
    }
    // The command's name, in parentheses, may hold spaces and parentheses: the fields follow the last one.
    const std::size_t nameEnd = line.rfind(')');
    std::istringstream fields(nameEnd == std::string::npos ? std::string() : line.substr(nameEnd + 1));
    std::string skipped;
    for (int field = 3; field < 22 && fields >> skipped; ++field) {
    }
    unsigned long long ticks = 0;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    struct timespec sinceBoot {};
    struct timespec now {};
    if (!(fields >> ticks) || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0 ||
        ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return std::nullopt;
    }
    const std::int64_t started =
        std::int64_t(ticks / ticksPerSecond) * kNanosecondsPerSecond +
        std::int64_t(ticks % ticksPerSecond) * kNanosecondsPerSecond / ticksPerSecond;
    return nanoseconds(now) - (nanoseconds(sinceBoot) - started);
}

// When the file was made, in nanoseconds on the real-time clock.
std::optional<std::int64_t> fileMade(const Path& file) {
    struct statx status {};
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME, &status) != 0) {
        return std::nullopt;
    }
    const struct statx_timestamp& made =
        (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_ctime;
    return std::int64_t(made.tv_sec) * kNanosecondsPerSecond + made.tv_nsec;
}

} // namespace

bool makerGone(int process, const Path& file) {
    if (processGone(process)) {
        return true;
    }
    const std::optional<std::int64_t> started = processStart(process);
    const std::optional<std::int64_t> made = fileMade(file);
    return started && made && *started > *made + std::int64_t(kMakerStartSlackMilliseconds) * 1000000;
}

} // namespace trust
