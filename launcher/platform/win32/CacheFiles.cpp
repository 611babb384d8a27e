// Windows upkeep of the launcher's own files: the wide Win32 calls.
#include "platform/CacheFiles.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include "platform/Process.h"
#include "platform/TrustPaths.h"

#include <algorithm>
#include <vector>

namespace platform {

// A file time counts steps of 100 nanoseconds, hence ten million to the second.
const std::int64_t kFileTimeUnitsPerSecond = 10000000;

namespace {

// A path holding a NUL would be cut short there and so name another file: it names nothing.
bool isUsablePath(const std::wstring& path) {
    return !path.empty() && path.find(L'\0') == std::wstring::npos;
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint64_t combined(DWORD high, DWORD low) {
    // Widening comes before the shift, since shifting a 32-bit value by 32 is undefined. High 1
    // and low 2 give 4294967298.
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::int64_t fileTime(const FILETIME& time) {
    return static_cast<std::int64_t>(combined(time.dwHighDateTime, time.dwLowDateTime));
}

} // namespace

std::wstring getDefaultClassDataFolder() {
    const std::wstring localAppData = getEnvironmentVariable(L"LOCALAPPDATA");
    // Without the variable the result is empty rather than a path starting at the root of the
    // current drive.
    return localAppData.empty() ? std::wstring() : localAppData + L"\\Movra\\cds";
}

std::optional<FileStamp> getFileStamp(const std::wstring& path) {
    if (!isUsablePath(path)) {
        return std::nullopt;
    }
    const trust::Handle opened(reinterpret_cast<std::intptr_t>(CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    const HANDLE entry = reinterpret_cast<HANDLE>(opened.get());
    BY_HANDLE_FILE_INFORMATION information{};
    if (!opened.valid() || !GetFileInformationByHandle(entry, &information)) {
        return std::nullopt;
    }
    FILE_BASIC_INFO basic{};
    const std::int64_t changed = GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)
                                     ? basic.ChangeTime.QuadPart
                                     : 0;
    return FileStamp{combined(information.nFileSizeHigh, information.nFileSizeLow),
                     fileTime(information.ftLastWriteTime), changed,
                     combined(information.nFileIndexHigh, information.nFileIndexLow),
                     (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

// In the same units as the times of a FileStamp, so the two can be compared directly.
std::int64_t currentFileTime() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return fileTime(now);
}

std::optional<trust::Path> trustPath(const std::wstring& path) {
    return isUsablePath(path) ? std::optional<trust::Path>(path) : std::nullopt;
}

std::wstring fromTrustPath(const trust::Path& path) {
    return path;
}

bool syncCheckedFile(const trust::Folder& folder, const trust::Path& name, trust::Handle& checked,
                     const trust::Info& info) {
    checked.reset();
    const std::wstring path = folder.pathOf(name);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool synced = GetFileInformationByHandle(file, &information) &&
                        combined(information.nFileIndexHigh, information.nFileIndexLow) == info.identity &&
                        FlushFileBuffers(file);
    CloseHandle(file);
    return synced;
}

std::optional<std::uint64_t> getFreeSpace(const std::wstring& folder) {
    ULARGE_INTEGER available{};
    if (!isUsablePath(folder) || !GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
        return std::nullopt;
    }
    // The bytes open to this user, which a disk quota can make fewer than the bytes free on the
    // disk.
    return available.QuadPart;
}

bool createFolders(const std::wstring& path) {
    if (!isUsablePath(path)) {
        return false;
    }
    // Creates the parents from the top: "C:\a\b" tries "C:" and "C:\a" here. Failures are ignored,
    // as a parent may exist already, and a real one shows in the final call. Starting at 1 avoids
    // an empty name for a leading separator.
    for (std::size_t cut = path.find_first_of(L"\\/", 1); cut != std::wstring::npos;
         cut = path.find_first_of(L"\\/", cut + 1)) {
        CreateDirectoryW(path.substr(0, cut).c_str(), nullptr);
    }
    // A folder that already exists counts as success, a file of that name does not.
    return CreateDirectoryW(path.c_str(), nullptr) || isFolder(path);
}

bool readFileStart(const std::wstring& path, std::size_t count, std::string& bytes) {
    if (!isUsablePath(path)) {
        return false;
    }
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bytes.assign(count, '\0');
    DWORD got = 0;
    const bool read = ReadFile(file, bytes.data(), static_cast<DWORD>(count), &got, nullptr);
    CloseHandle(file);
    // A file shorter than count gives what it has and still succeeds; a failed read leaves the
    // text empty.
    bytes.resize(read ? got : 0);
    return read;
}

bool removeFile(const std::wstring& path) {
    if (!isUsablePath(path)) {
        return false;
    }
    // The VM writes its archives read-only, which DeleteFileW refuses.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str());
}

} // namespace platform
