// Windows upkeep of the launcher's own files: the wide Win32 calls.
#include "platform/CacheFiles.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include "platform/Process.h"

namespace platform {

namespace {

// A path holding a NUL would be cut short there and so name another file: it names nothing.
bool isUsablePath(const std::wstring& path) {
    return !path.empty() && path.find(L'\0') == std::wstring::npos;
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint64_t combined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

std::wstring getDefaultClassDataFolder() {
    const std::wstring localAppData = getEnvironmentVariable(L"LOCALAPPDATA");
    return localAppData.empty() ? std::wstring() : localAppData + L"\\Movra\\cds";
}

std::optional<FileStamp> getFileStamp(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!isUsablePath(path) || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    return FileStamp{combined(data.nFileSizeHigh, data.nFileSizeLow),
                     static_cast<std::int64_t>(
                         combined(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime))};
}

bool createFolders(const std::wstring& path) {
    if (!isUsablePath(path)) {
        return false;
    }
    for (std::size_t cut = path.find_first_of(L"\\/", 1); cut != std::wstring::npos;
         cut = path.find_first_of(L"\\/", cut + 1)) {
        CreateDirectoryW(path.substr(0, cut).c_str(), nullptr);
    }
    return CreateDirectoryW(path.c_str(), nullptr) || isFolder(path);
}

bool createEmptyFile(const std::wstring& path) {
    if (!isUsablePath(path)) {
        return false;
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE && CloseHandle(file);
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
    bytes.resize(read ? got : 0);
    return read;
}

bool replaceFile(const std::wstring& from, const std::wstring& to) {
    return isUsablePath(from) && isUsablePath(to) &&
           MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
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
