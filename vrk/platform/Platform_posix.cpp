// The operating-system layer of vrk on Linux.

#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

bool FileLock::acquire(const std::string& path) {
    release();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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

void FileLock::release() {
    if (m_handle >= 0) {
        ::flock(int(m_handle), LOCK_UN);
        ::close(int(m_handle));
        m_handle = -1;
    }
}

namespace {

bool writeAll(int fd, const std::string& data) {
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

} // namespace

bool writeFileDurably(const std::string& path, const std::string& data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool renameReplacing(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool fileStamp(const std::string& path, FileStamp& stamp) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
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

bool readFile(const std::string& path, std::string& data) {
    // Only a regular file: O_NONBLOCK keeps a FIFO in its place from waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    data.clear();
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
        data.append(buffer, size_t(n));
    }
    ::close(fd);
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

int processId() {
    return int(::getpid());
}

} // namespace vrk::platform
