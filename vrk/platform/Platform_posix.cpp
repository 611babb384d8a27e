// The operating-system layer of vrk on Linux.

#include "platform/Platform.h"
#include "platform/PlatformShared.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace vrk::platform {

std::string defaultHome() {
    return "/var/lib/vrk/";
}

bool environment(const char* name, std::string& value) {
    const char* text = std::getenv(name);
    if (!text) {
        return false;
    }
    value = text;
    return true;
}

char separator() {
    return '/';
}

bool makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) {
        return true;
    }
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool writableByOthers(const std::string& path, std::string& reason) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return false;
        }
        reason = std::string("cannot be checked (") + std::strerror(errno) + ")";
        return true;
    }
    if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
        reason = "belongs to user " + std::to_string(status.st_uid) + ", neither this user nor root";
        return true;
    }
    if (status.st_mode & S_IWOTH) {
        reason = "can be written by every user";
        return true;
    }
    if (status.st_mode & S_IWGRP) {
        reason = "can be written by the users of group " + std::to_string(status.st_gid);
        return true;
    }
    return false;
}

bool FolderLock::acquire(const std::string& folder, const char*) {
    release();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return false;
        }
    }
    m_handle = fd;
    return true;
}

void FolderLock::release() {
    if (m_handle >= 0) {
        ::flock(int(m_handle), LOCK_UN);
        ::close(int(m_handle));
        m_handle = -1;
    }
}

namespace {

bool writeAll(int fd, std::string_view data) {
    size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += size_t(n);
    }
    return true;
}

// Creates a new file beside path under a name nothing else has (never following a link planted there);
// the descriptor and its name, or -1.
int createBeside(const std::string& path, mode_t mode, std::string& created) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        created = temporaryNameBeside(path);
        int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// replaceFile with the permissions of a file that path does not yet name (the process's umask applies).
bool replaceCreating(const std::string& path, std::span<const std::string_view> pieces,
                     uint32_t pauseBeforeRename, mode_t newFileMode) {
    struct stat existing;
    const bool keepMode = ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    std::string temporary;
    const int fd = createBeside(path, newFileMode, temporary);
    if (fd < 0) {
        return false;
    }
    bool ok = !keepMode || ::fchmod(fd, existing.st_mode & 0777) == 0;
    for (std::string_view piece : pieces) {
        ok = ok && writeAll(fd, piece);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && pauseBeforeRename) {
        sleepMilliseconds(pauseBeforeRename);
    }
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

} // namespace

bool replaceFile(const std::string& path, std::span<const std::string_view> pieces,
                 uint32_t pauseBeforeRename) {
    return replaceCreating(path, pieces, pauseBeforeRename, 0644);
}

bool appendToFile(const std::string& path, const std::string& data, bool followLink) {
    // Without waiting: a FIFO that nobody reads is a file that cannot be opened.
    const int fd =
        ::open(path.c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW), 0666);
    if (fd < 0) {
        return false;
    }
    const bool ok = writeAll(fd, data);
    return ::close(fd) == 0 && ok;
}

bool fileStamp(const std::string& path, FileStamp& stamp) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    stamp.size = static_cast<uint64_t>(status.st_size);
    stamp.modified = static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
                     static_cast<uint64_t>(status.st_mtim.tv_nsec);
    stamp.identity = static_cast<uint64_t>(status.st_ino);
    return true;
}

uint64_t fileClockNow() {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

bool readFileInPieces(const std::string& path, bool followLink, const std::function<void(uint64_t)>& sized,
                      const std::function<bool(std::string_view)>& piece) {
    // Only a regular file: O_NONBLOCK keeps a FIFO in its place from waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    sized(static_cast<uint64_t>(status.st_size));
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!piece(std::string_view(buffer, size_t(n)))) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

std::string systemTrustedKeysPath() {
    return "/etc/vrk/trusted-keys";
}

namespace {

// Why someone other than root could change or replace what path names, or "" when no one can.
std::string writableByOthers(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        return path + " cannot be examined (" + std::strerror(errno) + ")";
    }
    if (status.st_uid != 0) {
        return path + " belongs to user " + std::to_string(status.st_uid) + ", not to root";
    }
    bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX);
    if ((status.st_mode & S_IWOTH) && !sticky) {
        return path + " can be written by every user";
    }
    if ((status.st_mode & S_IWGRP) && !sticky) {
        return path + " can be written by group " + std::to_string(status.st_gid);
    }
    return "";
}

// path itself and every folder above it, up to the root.
std::string firstWritableOnTheWay(const std::filesystem::path& path) {
    for (std::filesystem::path step = path;; step = step.parent_path()) {
        std::string reason = writableByOthers(step.string());
        if (!reason.empty() || step == step.parent_path() || step.empty()) {
            return reason;
        }
    }
}

} // namespace

bool writableOnlyByAdministrators(const std::string& path, std::string& reason) {
    std::error_code error;
    std::filesystem::path given = std::filesystem::absolute(path, error);
    std::filesystem::path resolved = error ? given : std::filesystem::canonical(given, error);
    if (error) {
        reason = path + " cannot be examined (" + error.message() + ")";
        return false;
    }
    reason = firstWritableOnTheWay(given.lexically_normal());
    if (reason.empty()) {
        reason = firstWritableOnTheWay(resolved);
    }
    return reason.empty();
}

bool createPrivateFile(const std::string& path, const std::string& data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The mode given to open is narrowed by the umask, never widened; fchmod makes it exactly 0600.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(path.c_str());
    }
    return ok;
}

void sleepMilliseconds(uint32_t milliseconds) {
    struct timespec delay {
        time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L
    };
    while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

void systemVersion(uint32_t& major, uint32_t& minor, uint64_t& build) {
    major = minor = 0;
    build = 0;
    struct utsname names;
    if (::uname(&names) == 0) {
        unsigned a = 0, b = 0;
        unsigned long long c = 0;
        std::sscanf(names.release, "%u.%u.%llu", &a, &b, &c);
        major = a;
        minor = b;
        build = c;
    }
}

} // namespace vrk::platform
