// Linux upkeep of the launcher's own files: paths are UTF-8 with surrogateescape, as everywhere in the layer.
#include "platform/CacheFiles.h"

#include "platform/Process.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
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

std::wstring octalMode(mode_t mode) {
    char text[8];
    // The mask keeps the permission, set-id and sticky bits and drops the file type, so four octal
    // digits are enough, such as 0775.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return decodeUtf8(text);
}

// Why an examined entry is not the user's own; empty when it is.
std::wstring foreignReason(const struct stat& info) {
    // Tested first, because a link's own mode on Linux is normally 0777 and would be reported as
    // writable by others.
    if (S_ISLNK(info.st_mode)) {
        return L"is a symbolic link";
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return L"is neither a regular file nor a folder";
    }
    // Entries owned by root are accepted as well as the user's own.
    if (info.st_uid != geteuid() && info.st_uid != 0) {
        return L"belongs to user " + std::to_wstring(info.st_uid) + L", not to this user";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return L"can be written by others than its owner (mode " + octalMode(info.st_mode) + L")";
    }
    return {};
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

Ownership checkOwnership(const std::wstring& path) {
    const auto bytes = pathBytes(path);
    if (!bytes || bytes->empty()) {
        return {Ownership::Kind::missing, {}};
    }
    // O_PATH opens whatever is there, a link itself included, without reading or following it.
    const int fd = open(bytes->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {Ownership::Kind::missing, {}};
        }
        // Only a path that does not exist is missing; one that exists but cannot be opened, for
        // lack of permission for example, is not taken as the user's own.
        return {Ownership::Kind::foreign, L"cannot be examined (error " + std::to_wstring(errno) + L")"};
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the answer concerns the entry that was
    // opened even if the name is replaced meanwhile.
    const bool examined = fstat(fd, &info) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    close(fd);
    if (!examined) {
        return {Ownership::Kind::foreign, L"cannot be examined (error " + std::to_wstring(error) + L")"};
    }
    std::wstring reason = foreignReason(info);
    // Braced values are evaluated left to right, so reason is tested before it is moved from.
    return {reason.empty() ? Ownership::Kind::own : Ownership::Kind::foreign, std::move(reason)};
}

std::optional<std::uint64_t> getFreeSpace(const std::wstring& folder) {
    const auto bytes = pathBytes(folder);
    struct statvfs volume {};
    if (!bytes || statvfs(bytes->c_str(), &volume) != 0) {
        return std::nullopt;
    }
    // f_bavail counts the blocks an ordinary user may take, in units of f_frsize; widening first
    // keeps the product in 64 bits.
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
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

bool createNewFile(const std::wstring& path, std::string_view bytes) {
    const auto name = pathBytes(path);
    // O_EXCL fails when the name is taken, even by a dangling link, so nothing existing is
    // overwritten.
    const int fd =
        name ? open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (fd < 0) {
        return false;
    }
    bool whole = true;
    for (std::size_t written = 0; whole && written < bytes.size();) {
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        // A write may take only part of the bytes, so the loop goes on from there; an interrupted
        // one is repeated, and any other result without progress ends it.
        whole = count > 0 || (count < 0 && errno == EINTR);
        written += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    // close comes first in the expression so that it runs after a failed write too; its own error
    // also counts as a failure.
    whole = close(fd) == 0 && whole;
    if (!whole) {
        // Leaves no partial file, which would also block the next attempt through O_EXCL.
        unlink(name->c_str());
    }
    return whole;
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

bool replaceFile(const std::wstring& from, const std::wstring& to) {
    const auto fromBytes = pathBytes(from);
    const auto toBytes = pathBytes(to);
    // rename replaces an existing target in one step, so readers see the old file or the new one;
    // it fails between different file systems.
    return fromBytes && toBytes && std::rename(fromBytes->c_str(), toBytes->c_str()) == 0;
}

bool removeFile(const std::wstring& path) {
    const auto bytes = pathBytes(path);
    return bytes && unlink(bytes->c_str()) == 0;
}

} // namespace platform
