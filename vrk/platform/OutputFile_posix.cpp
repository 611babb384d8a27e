// Output files on Linux: devices, FIFOs and the system's own folders are written in place, everything else is
// a new file renamed over the name.

#include "platform/Platform.h"
#include "platform/PlatformShared.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vrk::platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* kBlockDevice = "a block device is not an output";

// The folders whose entries are the system's (devices, processes): never created, replaced or renamed in.
constexpr const char* kSystemFolders[] = {"/dev", "/proc"};

bool isInFolder(const fs::path& path, const fs::path& folder) {
    auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

bool isInSystemFolder(const fs::path& path) {
    for (const char* folder : kSystemFolders) {
        if (isInFolder(path, folder)) {
            return true;
        }
    }
    return false;
}

// Whether the name lies in a system folder: as written (made absolute) or once its folder is resolved
// through links.
bool namesSystemEntry(const std::string& name) {
    std::error_code error;
    const fs::path given = fs::absolute(name, error).lexically_normal();
    if (error) {
        return false;
    }
    if (isInSystemFolder(given)) {
        return true;
    }
    const fs::path folder = fs::canonical(given.parent_path(), error);
    return !error && isInSystemFolder(folder);
}

// The descriptor a name stands for when it is one of this process's own (/dev/stdout, /dev/fd/3,
// /proc/self/fd/1, through links): written through that descriptor, as a shell does, since opening it anew
// may be refused (a file or pipe of another user) and would write from the start of a file over what is
// there.
int descriptorNamed(std::string path) {
    constexpr int kMostLinks = 8;
    for (int step = 0; step <= kMostLinks; ++step) {
        for (const std::string_view prefix : {"/proc/self/fd/", "/dev/fd/"}) {
            const std::string_view rest = std::string_view(path).substr(std::min(path.size(), prefix.size()));
            if (path.starts_with(prefix) && !rest.empty() && rest.size() < 10 &&
                rest.find_first_not_of("0123456789") == std::string_view::npos) {
                return std::stoi(std::string(rest));
            }
        }
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0) {
            return -1;
        }
        const std::string next(target, size_t(length));
        path = next.starts_with('/') ? next : (fs::path(path).parent_path() / next).string();
    }
    return -1;
}

// Creates a new file beside path under a name nothing else has (never following a link planted there).
int createBeside(const std::string& path, std::string& created) {
    // Dead writers' new files go first, so that they never fill the disk.
    removeLeftoversBeside(path);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        created = temporaryNameBeside(path);
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

enum class Placement { Refused, InPlace, NewFile };

// Where the bytes for a name go, by the rule of OutputFile.
Placement placementOf(const std::string& path, std::string& reason) {
    struct stat target;
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && S_ISBLK(target.st_mode)) {
        reason = kBlockDevice;
        return Placement::Refused;
    }
    if ((exists && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode))) || namesSystemEntry(path)) {
        return Placement::InPlace;
    }
    return Placement::NewFile;
}

} // namespace

bool OutputFile::open(const std::string& path) {
    abandon();
    m_path = path;
    m_failed = false;
    m_reason.clear();
    const Placement placement = placementOf(path, m_reason);
    if (placement == Placement::Refused) {
        return false;
    }
    if (placement == Placement::InPlace) {
        if (const int named = descriptorNamed(path); named >= 0) {
            // What the process buffered for the descriptor goes first.
            std::fflush(nullptr);
            m_handle = ::fcntl(named, F_DUPFD_CLOEXEC, 0);
            if (m_handle == -1) {
                m_reason = std::strerror(errno);
                return false;
            }
            return true;
        }
        // No O_CREAT, no O_TRUNC: what is there takes the bytes; a FIFO waits for its reader, as for a shell.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            m_reason = std::strerror(errno);
            return false;
        }
        // The name may have changed since it was looked at.
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || S_ISBLK(opened.st_mode)) {
            ::close(fd);
            m_reason = kBlockDevice;
            return false;
        }
        m_handle = fd;
        return true;
    }
    // The new file gets the permissions of a new file, whatever the file it replaces had.
    const int fd = createBeside(path, m_temporary);
    if (fd < 0) {
        m_reason = std::strerror(errno);
        m_temporary.clear();
        return false;
    }
    m_handle = fd;
    return true;
}

bool OutputFile::check(const std::string& path) {
    abandon();
    m_reason.clear();
    switch (placementOf(path, m_reason)) {
    case Placement::Refused:
        return false;
    case Placement::InPlace:
        if (const int named = descriptorNamed(path); named >= 0) {
            return ::fcntl(named, F_GETFD) != -1;
        }
        if (::access(path.c_str(), W_OK) != 0) {
            m_reason = std::strerror(errno);
            return false;
        }
        return true;
    case Placement::NewFile:
        break;
    }
    const bool made = open(path);
    abandon();
    return made;
}

bool OutputFile::write(std::string_view data) {
    if (m_handle == -1 || m_failed) {
        return false;
    }
    const int fd = int(m_handle);
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            m_reason = n < 0 ? std::strerror(errno) : "nothing written";
            m_failed = true;
            return false;
        }
        written += size_t(n);
    }
    return true;
}

bool OutputFile::commit() {
    if (m_handle == -1) {
        return false;
    }
    const int fd = int(m_handle);
    m_handle = -1;
    bool ok = !m_failed;
    if (ok && !m_temporary.empty() && ::fsync(fd) != 0) {
        m_reason = std::strerror(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        m_reason = std::strerror(errno);
        ok = false;
    }
    if (ok && !m_temporary.empty()) {
        if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
            m_reason = std::strerror(errno);
            ok = false;
        } else {
            m_temporary.clear();
        }
    }
    abandon();
    return ok;
}

void OutputFile::abandon() {
    if (m_handle != -1) {
        ::close(int(m_handle));
        m_handle = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

int processId() {
    return int(::getpid());
}

bool processGone(int process) {
    return process > 0 && ::kill(pid_t(process), 0) != 0 && errno == ESRCH;
}

} // namespace vrk::platform
