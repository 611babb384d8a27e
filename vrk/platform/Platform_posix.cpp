// The operating-system layer of vrk on Linux.

#include "platform/Platform.h"
#include "platform/PlatformShared.h"
#include "trust/TrustedFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

FolderLock::Attempt FolderLock::tryAcquire(const std::string& folder, const char*) {
    if (m_held) {
        return Attempt::Acquired;
    }
    if (m_handle < 0) {
        m_handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_handle < 0) {
            return Attempt::Failed;
        }
    }
    while (::flock(int(m_handle), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return Attempt::Busy;
        }
        if (errno != EINTR) {
            release();
            return Attempt::Failed;
        }
    }
    m_held = true;
    return Attempt::Acquired;
}

int FolderLock::holder() const {
    // The kernel lists every lock with its holder's process and the locked file's device and inode.
    struct stat folder;
    if (m_handle < 0 || ::fstat(int(m_handle), &folder) != 0) {
        return 0;
    }
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) {
        return 0;
    }
    int found = 0;
    char line[256];
    while (!found && std::fgets(line, sizeof line, locks)) {
        char kind[16] = {};
        char mode[16] = {};
        int process = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%*d: %15s %*15s %15s %d %x:%x:%llu", kind, mode, &process, &major, &minor,
                        &inode) == 6 &&
            std::strcmp(kind, "FLOCK") == 0 && std::strcmp(mode, "WRITE") == 0 &&
            major == ::major(folder.st_dev) && minor == ::minor(folder.st_dev) && inode == folder.st_ino) {
            found = process;
        }
    }
    std::fclose(locks);
    return found;
}

void FolderLock::release() {
    if (m_handle >= 0) {
        if (m_held) {
            ::flock(int(m_handle), LOCK_UN);
        }
        ::close(int(m_handle));
        m_handle = -1;
    }
    m_held = false;
}

bool appendToNamedFile(const std::string& path, const std::string& data) {
    // Without waiting: a FIFO that nobody reads is a file that cannot be opened.
    trust::Handle file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file.valid()) {
        setLastFailure(std::strerror(errno));
        return false;
    }
    int error = 0;
    const bool written = trust::writeAll(file, data, error);
    const bool closed = ::close(int(file.release())) == 0;
    if (!written || !closed) {
        setLastFailure(std::strerror(written ? errno : error));
    }
    return written && closed;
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

bool readNamedFileInPieces(const std::string& path, const std::function<void(uint64_t)>& sized,
                           const std::function<bool(std::string_view)>& piece) {
    // Only a regular file: O_NONBLOCK keeps a FIFO in its place from waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setLastFailure(std::strerror(errno));
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        setLastFailure("not a regular file");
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
            if (!ok) {
                setLastFailure(std::strerror(errno));
            }
            break;
        }
        if (!piece(std::string_view(buffer, size_t(n)))) {
            setLastFailure("its reading was stopped");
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

bool createPrivateFile(const std::string& path, const std::string& data) {
    trust::Handle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) {
        return false;
    }
    // The mode given to open is narrowed by the umask, never widened; fchmod makes it exactly 0600.
    int error = 0;
    bool ok = ::fchmod(file.fd(), 0600) == 0 && trust::writeAll(file, data, error) && ::fsync(file.fd()) == 0;
    ok = ::close(int(file.release())) == 0 && ok;
    if (!ok) {
        ::unlink(path.c_str());
    }
    return ok;
}

void preferLargePages(void* data, size_t size) {
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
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
