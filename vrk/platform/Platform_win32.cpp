// The operating-system layer of vrk on Windows (ANSI paths, as the C runtime's fopen takes them).

#include "platform/Platform.h"

#include <cstdlib>
#include <process.h>
#include <windows.h>

namespace vrk::platform {

std::string defaultHome() {
    std::string base;
    if (!environment("ProgramData", base) || base.empty()) {
        base = "C:\\ProgramData";
    }
    if (base.back() != '\\' && base.back() != '/') {
        base += '\\';
    }
    return base + "vrk\\";
}

bool environment(const char* name, std::string& value) {
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) {
        return false;
    }
    std::string text(size, '\0');
    DWORD length = GetEnvironmentVariableA(name, text.data(), size);
    if (length == 0 || length >= size) {
        return false;
    }
    text.resize(length);
    value = text;
    return true;
}

char separator() {
    return '\\';
}

bool makeDirectory(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) {
        return true;
    }
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileLock::acquire(const std::string& path) {
    release();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    OVERLAPPED overlapped = {};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &overlapped)) {
        CloseHandle(file);
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    return true;
}

void FileLock::release() {
    if (m_handle != -1) {
        HANDLE file = reinterpret_cast<HANDLE>(m_handle);
        OVERLAPPED overlapped = {};
        UnlockFileEx(file, 0, 1, 0, &overlapped);
        CloseHandle(file);
        m_handle = -1;
    }
}

bool writeFileDurably(const std::string& path, const std::string& data) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = true;
    size_t written = 0;
    while (ok && written < data.size()) {
        DWORD chunk = DWORD(data.size() - written > 0x40000000 ? 0x40000000 : data.size() - written);
        DWORD done = 0;
        ok = WriteFile(file, data.data() + written, chunk, &done, nullptr) && done > 0;
        written += done;
    }
    ok = ok && FlushFileBuffers(file);
    return CloseHandle(file) && ok;
}

bool renameReplacing(const std::string& from, const std::string& to) {
    // A reader that opened the old file without delete sharing (another program, a virus scanner) makes the
    // replace fail for a moment; try again before giving up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            return false;
        }
        Sleep(10);
    }
    return false;
}

bool removeFile(const std::string& path) {
    return DeleteFileA(path.c_str());
}

namespace {
uint64_t nanoseconds(const FILETIME& time) {
    return ((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) * 100u;
}
} // namespace

bool fileStamp(const std::string& path, FileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.modified = nanoseconds(data.ftLastWriteTime);
    stamp.identity = 0;
    return true;
}

uint64_t fileClockNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return nanoseconds(now);
}

bool readFile(const std::string& path, std::string& data) {
    // Delete sharing lets a writer rename a new inventory over this one while it is being read.
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    data.clear();
    char buffer[65536];
    DWORD n = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0) {
        data.append(buffer, n);
    }
    CloseHandle(file);
    return ok;
}

void sleepMilliseconds(uint32_t milliseconds) {
    Sleep(milliseconds);
}

// The DNS host name, as gethostname gives it on Linux (not the upper-case NetBIOS name).
std::string hostName() {
    char name[256] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameExA(ComputerNameDnsHostname, name, &size)) {
        return "localhost";
    }
    return name;
}

void systemVersion(uint32_t& major, uint32_t& minor, uint64_t& build) {
    // GetVersionEx reports what the manifest allows; RtlGetVersion reports the real version.
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    major = minor = 0;
    build = 0;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                                     reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                               : nullptr;
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (rtlGetVersion && rtlGetVersion(&info) == 0) {
        major = info.dwMajorVersion;
        minor = info.dwMinorVersion;
        build = info.dwBuildNumber;
    }
}

int processId() {
    return int(GetCurrentProcessId());
}

} // namespace vrk::platform
