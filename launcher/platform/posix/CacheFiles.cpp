// Linux upkeep of the launcher's own files: paths are UTF-8 with surrogateescape, as everywhere in the layer.
#include "platform/CacheFiles.h"

#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/TrustPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

// File times are counted in nanoseconds, the resolution of timespec, so no precision is lost.
const std::int64_t kFileTimeUnitsPerSecond = 1000000000;

namespace {

// The system's bytes for a path; none for a path holding a NUL or a lone surrogate.
std::optional<std::string> pathBytes(const std::wstring& path) {
    // The system calls stop at the first NUL, so such a path would silently name a different file.
    if (path.find(L'\0') != std::wstring::npos) {
        return std::nullopt;
    }
    return encodeUtf8(path);
}

bool isFolder(const std::string& path) {
    // stat follows links, so a link to a folder counts as a folder.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * kFileTimeUnitsPerSecond + time.tv_nsec;
}

} // namespace

std::wstring getDefaultClassDataFolder() {
    // A variable that is set but empty counts as unset. With neither variable the result is empty.
    const std::wstring cacheHome = getEnvironmentVariable(L"XDG_CACHE_HOME");
    if (!cacheHome.empty()) {
        return cacheHome + L"/movra/cds";
    }
    const std::wstring home = getEnvironmentVariable(L"HOME");
    return home.empty() ? std::wstring() : home + L"/.cache/movra/cds";
}

std::optional<FileStamp> getFileStamp(const std::wstring& path) {
    const auto bytes = pathBytes(path);
    struct stat info {};
    if (!bytes || stat(bytes->c_str(), &info) != 0) {
        return std::nullopt;
    }
    // The change time moves even when a program sets the modification time back, and the inode
    // number tells a file renamed into place from the one before it.
    return FileStamp{static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim), static_cast<std::uint64_t>(info.st_ino),
                     S_ISDIR(info.st_mode)};
}

std::int64_t currentFileTime() {
    // The wall clock, on the same scale as the times in a file stamp, so the two can be compared.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

std::optional<std::uint64_t> getFreeSpace(const std::wstring& folder) {
    const auto bytes = pathBytes(folder);
    struct statvfs volume {};
    if (!bytes || statvfs(bytes->c_str(), &volume) != 0) {
        return std::nullopt;
    }
    const std::uint64_t free = static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    // A file-size limit (ulimit -f, systemd's LimitFSIZE=) leaves no more room than it allows in one file.
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        return std::min<std::uint64_t>(free, limit.rlim_cur);
    }
    return free;
}

std::optional<trust::Path> trustPath(const std::wstring& path) {
    return pathBytes(path);
}

std::wstring fromTrustPath(const trust::Path& path) {
    return decodeUtf8(path);
}

bool syncCheckedFile(const trust::Folder&, const trust::Path&, trust::Handle& checked, const trust::Info&) {
    int error = 0;
    return trust::syncFile(checked, error);
}

bool createFolders(const std::wstring& path) {
    const auto bytes = pathBytes(path);
    if (!bytes || bytes->empty()) {
        return false;
    }
    // Starts at 1 to skip the leading slash: /a/b/c creates /a, then /a/b. Results are ignored
    // because a parent often exists already, and a real failure shows in the last step.
    for (std::size_t cut = bytes->find('/', 1); cut != std::string::npos; cut = bytes->find('/', cut + 1)) {
        mkdir(bytes->substr(0, cut).c_str(), 0700);
    }
    // A folder that exists already is a success and keeps its mode.
    return mkdir(bytes->c_str(), 0700) == 0 || isFolder(*bytes);
}

bool readFileStart(const std::wstring& path, std::size_t count, std::string& bytes) {
    const auto name = pathBytes(path);
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    const int fd = name ? open(name->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    if (fd < 0) {
        return false;
    }
    bytes.assign(count, '\0');
    const ssize_t got = read(fd, bytes.data(), count);
    close(fd);
    if (got < 0) {
        return false;
    }
    // A file shorter than count is still a success, so callers must look at the size of bytes.
    bytes.resize(static_cast<std::size_t>(got));
    return true;
}

bool removeFile(const std::wstring& path) {
    const auto bytes = pathBytes(path);
    return bytes && unlink(bytes->c_str()) == 0;
}

} // namespace platform
