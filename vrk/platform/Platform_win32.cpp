// The operating-system layer of vrk on Windows (ANSI paths, as the C runtime's fopen takes them).

#include "platform/Platform.h"

#include <aclapi.h>
#include <cstdlib>
#include <knownfolders.h>
#include <malloc.h>
#include <process.h>
#include <sddl.h>
#include <shlobj.h>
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

std::string systemTrustedKeysPath() {
    PWSTR folder = nullptr;
    std::string base = "C:\\ProgramData";
    if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder) == S_OK) {
        int size = WideCharToMultiByte(CP_ACP, 0, folder, -1, nullptr, 0, nullptr, nullptr);
        if (size > 1) {
            base.assign(size_t(size), '\0');
            WideCharToMultiByte(CP_ACP, 0, folder, -1, base.data(), size, nullptr, nullptr);
            base.resize(size_t(size - 1));
        }
    }
    CoTaskMemFree(folder);
    return base + "\\vrk\\trusted-keys";
}

namespace {

// The rights that let a holder change a file or folder, its entries, its permissions or its owner.
const DWORD kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | DELETE |
                            WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

std::string sidText(PSID sid) {
    LPSTR text = nullptr;
    std::string result = ConvertSidToStringSidA(sid, &text) ? text : "an unknown account";
    LocalFree(text);
    return result;
}

bool isAdministrator(PSID sid) {
    static const char* const kAdministrators[] = {
        "S-1-5-18",                                                       // SYSTEM
        "S-1-5-32-544",                                                   // Administrators
        "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", // TrustedInstaller
    };
    std::string text = sidText(sid);
    for (const char* administrator : kAdministrators) {
        if (text == administrator) {
            return true;
        }
    }
    // The running user, when it is an administrator (an elevated one: a filtered token is no member).
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    alignas(TOKEN_USER) char buffer[256];
    DWORD size = 0;
    bool isUser = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                  EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
    CloseHandle(token);
    BYTE group[SECURITY_MAX_SID_SIZE];
    DWORD groupSize = sizeof group;
    BOOL member = FALSE;
    return isUser && CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, group, &groupSize) &&
           CheckTokenMembership(nullptr, group, &member) && member;
}

// Why someone other than an administrator could change what path names, or "" when no one can.
std::string writableByOthers(const std::string& path) {
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                              &access, nullptr, &descriptor) != ERROR_SUCCESS) {
        return path + " cannot be examined";
    }
    std::string reason;
    if (!owner || !isAdministrator(owner)) {
        reason = path + " belongs to " + (owner ? sidText(owner) : "no one") + ", not to an administrator";
    } else if (!access) {
        reason = path + " has no access list: everyone may change it";
    }
    for (DWORD index = 0; reason.empty() && index < access->AceCount; ++index) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(access, index, reinterpret_cast<void**>(&header)) ||
            header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;
        }
        auto* entry = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID holder = &entry->SidStart;
        if ((entry->Mask & kChangeRights) && !isAdministrator(holder)) {
            reason = path + " can be changed by " + sidText(holder);
        }
    }
    LocalFree(descriptor);
    return reason;
}

} // namespace

bool writableOnlyByAdministrators(const std::string& path, std::string& reason) {
    char full[MAX_PATH];
    char* name = nullptr;
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, &name);
    if (length == 0 || length >= sizeof full) {
        reason = path + " cannot be examined";
        return false;
    }
    std::string file = full;
    std::string folder = file.substr(0, file.find_last_of("\\/"));
    reason = writableByOthers(file);
    if (reason.empty() && !folder.empty() && folder != file) {
        reason = writableByOthers(folder);
    }
    return reason.empty();
}

bool createPrivateFile(const std::string& path, const std::string& data) {
    // Protected from inheritance; full control for the owner alone.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD done = 0;
    bool ok = WriteFile(file, data.data(), DWORD(data.size()), &done, nullptr) && done == data.size() &&
              FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    if (!ok) {
        DeleteFileA(path.c_str());
    }
    return ok;
}

void sleepMilliseconds(uint32_t milliseconds) {
    Sleep(milliseconds);
}

std::string hostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) {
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

size_t heapBlockSize(const void* block) {
    return _msize(const_cast<void*>(block));
}

int processId() {
    return int(GetCurrentProcessId());
}

} // namespace vrk::platform
