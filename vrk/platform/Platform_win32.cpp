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

namespace {

// The process's own user, for the owner and access-list checks.
struct ProcessUser {
    std::vector<BYTE> sid;
    bool known = false;
};

ProcessUser processUser() {
    ProcessUser user;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return user;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        user.sid.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
        user.known = true;
    }
    CloseHandle(token);
    return user;
}

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return IsWellKnownSid(sid, type) != FALSE;
}

// Who may write the library's files besides the owner: the administrators and the system.
bool isAdministration(PSID sid) {
    return isWellKnown(sid, WinBuiltinAdministratorsSid) || isWellKnown(sid, WinLocalSystemSid);
}

std::string sidText(PSID sid) {
    char* text = nullptr;
    std::string result = "an unknown account";
    if (ConvertSidToStringSidA(sid, &text)) {
        result = text;
        LocalFree(text);
    }
    return result;
}

// Any right that changes a file, a folder's entries, or who may do so.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                     FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// What lets an account the caller does not trust change path: its owner, no access list at all, or an entry
// of its list that allows one of rights.
struct UntrustedAccess {
    enum class Kind { None, Unreadable, Owner, NoList, Entry };
    Kind kind = Kind::None;
    DWORD error = ERROR_SUCCESS; // Unreadable: why
    std::string account;         // Owner, Entry: who
};

UntrustedAccess untrustedAccess(const std::string& path, ACCESS_MASK rights,
                                const std::function<bool(PSID)>& trusted) {
    using Kind = UntrustedAccess::Kind;
    UntrustedAccess found;
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    found.error = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                        nullptr, &access, nullptr, &descriptor);
    if (found.error != ERROR_SUCCESS) {
        found.kind = Kind::Unreadable;
        return found;
    }
    if (!owner || !trusted(owner)) {
        found.kind = Kind::Owner;
        found.account = owner ? sidText(owner) : "no one";
    } else if (!access) {
        found.kind = Kind::NoList;
    }
    for (DWORD i = 0; found.kind == Kind::None && i < access->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(access, i, reinterpret_cast<void**>(&header)) ||
            header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;
        }
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = &allowed->SidStart;
        if ((allowed->Mask & rights) && !trusted(sid)) {
            found.kind = Kind::Entry;
            found.account = sidText(sid);
        }
    }
    LocalFree(descriptor);
    return found;
}

} // namespace

bool writableByOthers(const std::string& path, std::string& reason) {
    using Kind = UntrustedAccess::Kind;
    const ProcessUser user = processUser();
    const UntrustedAccess found = untrustedAccess(path, kWriteRights, [&](PSID sid) {
        return isAdministration(sid) || isWellKnown(sid, WinCreatorOwnerSid) ||
               (user.known && EqualSid(sid, const_cast<BYTE*>(user.sid.data())));
    });
    switch (found.kind) {
    case Kind::None:
        return false;
    case Kind::Unreadable:
        if (found.error == ERROR_FILE_NOT_FOUND || found.error == ERROR_PATH_NOT_FOUND) {
            return false;
        }
        reason = "cannot be checked (error " + std::to_string(found.error) + ")";
        return true;
    case Kind::Owner:
        reason = "belongs to " + found.account + ", neither this user, Administrators nor SYSTEM";
        return true;
    case Kind::NoList:
        reason = "has no access list (everyone can write it)";
        return true;
    case Kind::Entry:
        reason = "can be written by " + found.account + " (its access list allows it)";
        return true;
    }
    return true;
}

bool FolderLock::acquire(const std::string& folder, const char* lockFileName) {
    release();
    // Without delete sharing: while it is held, the lock file cannot be removed (a new one would let a second
    // writer in). A link planted at its name is opened as itself, and refused.
    HANDLE file = CreateFileA((folder + lockFileName).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    OVERLAPPED overlapped = {};
    if (!GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &overlapped)) {
        CloseHandle(file);
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    return true;
}

void FolderLock::release() {
    if (m_handle != -1) {
        HANDLE file = reinterpret_cast<HANDLE>(m_handle);
        OVERLAPPED overlapped = {};
        UnlockFileEx(file, 0, 1, 0, &overlapped);
        CloseHandle(file);
        m_handle = -1;
    }
}

namespace {

bool isLink(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    return !GetFileInformationByHandle(file, &information) ||
           (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool writeAll(HANDLE file, std::string_view data) {
    bool ok = true;
    size_t written = 0;
    while (ok && written < data.size()) {
        DWORD chunk = DWORD(data.size() - written > 0x40000000 ? 0x40000000 : data.size() - written);
        DWORD done = 0;
        ok = WriteFile(file, data.data() + written, chunk, &done, nullptr) && done > 0;
        written += done;
    }
    return ok;
}

// Creates a new file beside path under a name nothing else has (CREATE_NEW never opens what is there).
HANDLE createBeside(const std::string& path, std::string& created) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        created = temporaryNameBeside(path);
        HANDLE file = CreateFileA(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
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

} // namespace

bool replaceFile(const std::string& path, std::span<const std::string_view> pieces,
                 uint32_t pauseBeforeRename) {
    std::string temporary;
    HANDLE file = createBeside(path, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = true;
    for (std::string_view piece : pieces) {
        ok = ok && writeAll(file, piece);
    }
    ok = ok && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    if (ok && pauseBeforeRename) {
        Sleep(pauseBeforeRename);
    }
    ok = ok && renameReplacing(temporary, path);
    if (!ok) {
        DeleteFileA(temporary.c_str());
    }
    return ok;
}

bool appendToFile(const std::string& path, const std::string& data, bool followLink) {
    HANDLE file =
        CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool ok = (followLink || !isLink(file)) && writeAll(file, data);
    return CloseHandle(file) && ok;
}

namespace {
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
    stamp.identity = 0;
    return true;
}

uint64_t fileClockNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return nanoseconds(now);
}

bool readFileInPieces(const std::string& path, bool followLink, const std::function<void(uint64_t)>& sized,
                      const std::function<bool(std::string_view)>& piece) {
    // Delete sharing lets a writer rename a new inventory over this one while it is being read.
    HANDLE file = CreateFileA(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size;
    if ((!followLink && isLink(file)) || !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return false;
    }
    sized(static_cast<uint64_t>(size.QuadPart));
    char buffer[65536];
    DWORD n = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0) {
        if (!piece(std::string_view(buffer, n))) {
            ok = false;
            break;
        }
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
std::string changeableByOthers(const std::string& path) {
    using Kind = UntrustedAccess::Kind;
    const UntrustedAccess found = untrustedAccess(path, kChangeRights, isAdministrator);
    switch (found.kind) {
    case Kind::None:
        return "";
    case Kind::Unreadable:
        return path + " cannot be examined";
    case Kind::Owner:
        return path + " belongs to " + found.account + ", not to an administrator";
    case Kind::NoList:
        return path + " has no access list: everyone may change it";
    case Kind::Entry:
        return path + " can be changed by " + found.account;
    }
    return "";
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
    reason = changeableByOthers(file);
    if (reason.empty() && !folder.empty() && folder != file) {
        reason = changeableByOthers(folder);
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

} // namespace vrk::platform
