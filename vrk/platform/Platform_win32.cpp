// The operating-system layer of vrk on Windows (ANSI paths, as the C runtime's fopen takes them).

#include "platform/Platform.h"
#include "platform/PlatformShared.h"

#include <accctrl.h>
#include <aclapi.h>
#include <cstdlib>
#include <functional>
#include <knownfolders.h>
#include <process.h>
#include <sddl.h>
#include <shlobj.h>
#include <vector>
#include <windows.h>

namespace vrk::platform {

// Does vrk's file, lock and system work through Win32 calls. A replacement goes from createBeside
// through writeAll and a flush to renameReplacing, so the name changes over only once the new
// bytes are written. Reading hands the file to a callback in pieces of one reused buffer. A
// FolderLock keeps its handle from tryAcquire to release, and also after a Busy attempt, which
// lets holder read the process id and the next attempt skip the opening.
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
    // The first call counts the ending zero and the second does not: a value of 3 characters gives
    // 4, then 3. A length of size or more means the value grew between the calls and text does not
    // hold it.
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

namespace {

// The system's words for an error (without the line end it adds).
std::string errorText(DWORD error) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer in text, hence the
    // cast, and LocalFree must release it. An error without a message is given by its number.
    const DWORD size = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = size && text ? std::string(text, size) : "error " + std::to_string(error);
    if (text) {
        LocalFree(text);
    }
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) {
        words.pop_back();
    }
    return words;
}

} // namespace

namespace {

// The byte range that is locked lies far beyond the lock file's text, which names the holder's process for
// those who wait (a locked range cannot be read by others).
constexpr DWORD kLockedOffsetHigh = 1;

} // namespace

FolderLock::Attempt FolderLock::tryAcquire(const std::string& folder, const char* lockFileName) {
    if (m_held) {
        return Attempt::Acquired;
    }
    if (m_handle == -1) {
        // Without delete sharing: while it is held, the lock file cannot be removed (a new one would let a
        // second writer in). A link planted at its name is opened as itself, and refused.
        HANDLE file = CreateFileA((folder + lockFileName).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return Attempt::Failed;
        }
        BY_HANDLE_FILE_INFORMATION information;
        if (!GetFileInformationByHandle(file, &information) ||
            (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            CloseHandle(file);
            return Attempt::Failed;
        }
        m_handle = reinterpret_cast<intptr_t>(file);
    }
    HANDLE file = reinterpret_cast<HANDLE>(m_handle);
    OVERLAPPED overlapped = {};
    overlapped.OffsetHigh = kLockedOffsetHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped)) {
        if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) {
            return Attempt::Busy;
        }
        release();
        return Attempt::Failed;
    }
    m_held = true;
    // The holder's process, for those who wait.
    const std::string text = std::to_string(GetCurrentProcessId()) + "\n";
    DWORD written = 0;
    OVERLAPPED start = {};
    // The lock holds whether or not this write works. The file is cut to length afterwards: "78"
    // and a line end written over "123456" would otherwise leave the tail "456".
    WriteFile(file, text.data(), DWORD(text.size()), &written, &start);
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(text.size());
    if (SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) {
        SetEndOfFile(file);
    }
    return Attempt::Acquired;
}

// Reads at offset 0, which the lock at 4 GiB leaves readable while another process holds it. At
// most 31 of the 32 zeroed bytes are filled, so atoi always finds an end; an empty file gives 0.
int FolderLock::holder() const {
    if (m_handle == -1) {
        return 0;
    }
    char text[32] = {};
    DWORD read = 0;
    OVERLAPPED start = {};
    if (!ReadFile(reinterpret_cast<HANDLE>(m_handle), text, sizeof text - 1, &read, &start)) {
        return 0;
    }
    return std::atoi(text);
}

void FolderLock::release() {
    if (m_handle != -1) {
        HANDLE file = reinterpret_cast<HANDLE>(m_handle);
        if (m_held) {
            // The range must match the locked one exactly: one byte at 4 GiB. After a Busy attempt
            // there is no lock to undo, only a handle to close.
            OVERLAPPED overlapped = {};
            overlapped.OffsetHigh = kLockedOffsetHigh;
            UnlockFileEx(file, 0, 1, 0, &overlapped);
        }
        CloseHandle(file);
        m_handle = -1;
    }
    m_held = false;
}

namespace {

bool writeAll(HANDLE file, std::string_view data) {
    bool ok = true;
    size_t written = 0;
    while (ok && written < data.size()) {
        // WriteFile takes a 32-bit count, so one call writes at most 1 GiB: 2.5 GiB go out as 1, 1
        // and 0.5. A call that succeeds with nothing done counts as a failure, or the loop might
        // not end.
        DWORD chunk = DWORD(data.size() - written > 0x40000000 ? 0x40000000 : data.size() - written);
        DWORD done = 0;
        ok = WriteFile(file, data.data() + written, chunk, &done, nullptr) && done > 0;
        written += done;
    }
    return ok;
}

} // namespace

bool appendToNamedFile(const std::string& path, const std::string& data) {
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setLastFailure(errorText(GetLastError()));
        return false;
    }
    const bool ok = writeAll(file, data);
    return CloseHandle(file) && ok;
}

namespace {
// FILETIME counts steps of 100 ns from 1601 in two 32-bit halves. The product fits 64 unsigned
// bits until about the year 2185, but present dates already exceed a signed 64-bit number.
uint64_t nanoseconds(const FILETIME& time) {
    return ((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) * 100u;
}
} // namespace

bool fileStamp(const std::string& path, FileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.modified = nanoseconds(data.ftLastWriteTime);
    // The same for every file here, so a file renamed into place shows only by its size or time.
    stamp.identity = 0;
    return true;
}

uint64_t fileClockNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return nanoseconds(now);
}

bool readNamedFileInPieces(const std::string& path, const std::function<void(uint64_t)>& sized,
                           const std::function<bool(std::string_view)>& piece) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setLastFailure(errorText(GetLastError()));
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        setLastFailure(errorText(GetLastError()));
        CloseHandle(file);
        return false;
    }
    sized(static_cast<uint64_t>(size.QuadPart));
    char buffer[65536];
    DWORD n = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0) {
        if (!piece(std::string_view(buffer, n))) {
            setLastFailure("its reading was stopped");
            ok = false;
            break;
        }
    }
    if (!ok && n == 0) {
        setLastFailure(errorText(GetLastError()));
    }
    CloseHandle(file);
    return ok;
}

std::string systemTrustedKeysPath() {
    PWSTR folder = nullptr;
    std::string base = "C:\\ProgramData";
    if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder) == S_OK) {
        int size = WideCharToMultiByte(CP_ACP, 0, folder, -1, nullptr, 0, nullptr, nullptr);
        // Given -1 as length, the conversion counts the ending zero too: 0 is a failure and 1 an
        // empty path, and both keep the default. The buffer has room for that zero, and resize
        // drops it.
        if (size > 1) {
            base.assign(size_t(size), '\0');
            WideCharToMultiByte(CP_ACP, 0, folder, -1, base.data(), size, nullptr, nullptr);
            base.resize(size_t(size - 1));
        }
    }
    CoTaskMemFree(folder);
    return base + "\\vrk\\trusted-keys";
}

bool createPrivateFile(const std::string& path, const std::string& data) {
    // Protected from inheritance; full control for the owner alone.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // The access list applies from the moment of creation, so the file never has the folder's
    // inherited access. When the name exists, CREATE_NEW fails and the early return leaves that
    // file alone.
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD done = 0;
    // Comparing with the full size also catches the narrowing to DWORD: for 4 GiB plus 5 bytes
    // only 5 are written, the sizes differ and the file is removed.
    bool ok = WriteFile(file, data.data(), DWORD(data.size()), &done, nullptr) && done == data.size() &&
              FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    if (!ok) {
        DeleteFileA(path.c_str());
    }
    return ok;
}

// Large pages need a right that few accounts hold: the buffer keeps the usual ones.
void preferLargePages(void*, size_t) {}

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
    // The structure's size must be set before the call, and 0 means success. On failure the three
    // numbers stay 0.
    if (rtlGetVersion && rtlGetVersion(&info) == 0) {
        major = info.dwMajorVersion;
        minor = info.dwMinorVersion;
        build = info.dwBuildNumber;
    }
}

} // namespace vrk::platform
