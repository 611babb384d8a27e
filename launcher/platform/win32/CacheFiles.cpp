// Windows upkeep of the launcher's own files: the wide Win32 calls.
#include "platform/CacheFiles.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include "platform/Process.h"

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

// An opened file or folder, closed when it goes.
struct OpenedEntry {
    // INVALID_HANDLE_VALUE when the open failed, which users of the struct must test first. Backup
    // semantics are what lets CreateFileW open a folder, and the full sharing leaves others free
    // to read, write or delete meanwhile.
    HANDLE handle;
    OpenedEntry(const std::wstring& path, DWORD access, DWORD flags)
        : handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr)) {}
    ~OpenedEntry() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    OpenedEntry(const OpenedEntry&) = delete;
    OpenedEntry& operator=(const OpenedEntry&) = delete;
};

// The running user's account; empty when it cannot be read.
std::vector<BYTE> processUser() {
    std::vector<BYTE> user;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return user;
    }
    DWORD size = 0;
    // This call is expected to fail: it only reports the size needed. A size still 0 afterwards
    // means there is nothing to read.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        // The SID lies inside the buffer, so its bytes are copied out before the buffer goes.
        const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        user.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
    }
    CloseHandle(token);
    return user;
}

// The accounts that may change the launcher's files: the user, Administrators and SYSTEM (and CREATOR OWNER,
// which stands for whoever makes an entry in a folder).
bool isTrustedAccount(PSID sid, std::vector<BYTE>& user) {
    // When the user could not be read, the vector is empty and just the well-known accounts match.
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinCreatorOwnerSid) || (!user.empty() && EqualSid(sid, user.data()));
}

std::wstring accountText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        return L"an unknown account";
    }
    // The text was allocated by the system, so it is copied first and then given back with
    // LocalFree.
    std::wstring account = text;
    LocalFree(text);
    return account;
}

// Every right that changes a file, a folder's entries, or who may do so.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                     FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// Why the owner or access list lets an account other than the trusted ones change the entry; empty when none.
std::wstring untrustedAccess(PSID owner, PACL access) {
    std::vector<BYTE> user = processUser();
    // The owner is judged before the list, because an owner can rewrite the access list whatever
    // it says.
    if (owner == nullptr || !isTrustedAccount(owner, user)) {
        return L"belongs to " + (owner == nullptr ? std::wstring(L"no one") : accountText(owner)) +
               L", neither this user, Administrators nor SYSTEM";
    }
    // A null list grants everything to everyone. A list with no entries is the opposite: it grants
    // nothing, and the loop below finds nothing to report.
    if (access == nullptr) {
        return L"has no access list (everyone can write it)";
    }
    for (DWORD i = 0; i < access->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        // Deny entries just take rights away, and an inherit-only entry acts on what is inside the
        // folder, not on the folder itself.
        if (!GetAce(access, i, reinterpret_cast<void**>(&header)) ||
            header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
            continue;
        }
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        // SidStart is the first part of the SID stored in the entry itself, so its address serves
        // as the SID.
        const PSID sid = &allowed->SidStart;
        // A single write right is enough to report the account, while an entry for plain reading
        // leaves the masked value at 0 and passes.
        if ((allowed->Mask & kWriteRights) != 0 && !isTrustedAccount(sid, user)) {
            return L"can be written by " + accountText(sid) + L" (its access list allows it)";
        }
    }
    return {};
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
    // Opened without the reparse-point flag, so a link is followed and the stamp is that of its
    // target, unlike in checkOwnership.
    const OpenedEntry entry(path, FILE_READ_ATTRIBUTES, 0);
    BY_HANDLE_FILE_INFORMATION information{};
    if (entry.handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(entry.handle, &information)) {
        return std::nullopt;
    }
    FILE_BASIC_INFO basic{};
    // The change time also moves when attributes change, not just the contents. It is 0 where it
    // cannot be read, and the stamp is still given.
    const std::int64_t changed =
        GetFileInformationByHandleEx(entry.handle, FileBasicInfo, &basic, sizeof basic)
            ? basic.ChangeTime.QuadPart
            : 0;
    // The file index tells a replacement from the file it replaced even when size and times agree.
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

// Tells three cases apart: nothing there, an entry others could change, and one that is this
// user's own. Whatever cannot be examined counts as foreign, not as missing. The checks share one
// handle, so they concern the same entry even if its name is given to another meanwhile.
Ownership checkOwnership(const std::wstring& path) {
    if (!isUsablePath(path)) {
        return {Ownership::Kind::missing, {}};
    }
    // The entry itself, never what a link or junction at its name leads to.
    const OpenedEntry entry(path, READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
    if (entry.handle == INVALID_HANDLE_VALUE) {
        // Kept at once, before another call can replace it.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {Ownership::Kind::missing, {}};
        }
        return {Ownership::Kind::foreign, L"cannot be examined (error " + std::to_wstring(error) + L")"};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(entry.handle, &information)) {
        return {Ownership::Kind::foreign,
                L"cannot be examined (error " + std::to_wstring(GetLastError()) + L")"};
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return {Ownership::Kind::foreign, L"is a reparse point (a link or junction)"};
    }
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error =
        GetSecurityInfo(entry.handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &access, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        return {Ownership::Kind::foreign, L"cannot be examined (error " + std::to_wstring(error) + L")"};
    }
    // The owner and the list point into the descriptor, so it is freed after the reason has been
    // put into words.
    std::wstring reason = untrustedAccess(owner, access);
    LocalFree(descriptor);
    // Braces evaluate from left to right, so the reason is tested before it is moved away.
    return {reason.empty() ? Ownership::Kind::own : Ownership::Kind::foreign, std::move(reason)};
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

// CREATE_NEW fails if the name is taken, so an existing file is not overwritten. A file that could
// not be written whole is deleted again.
bool createNewFile(const std::wstring& path, std::string_view bytes) {
    if (!isUsablePath(path)) {
        return false;
    }
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool whole = true;
    for (std::size_t written = 0; whole && written < bytes.size();) {
        DWORD count = 0;
        // WriteFile takes a 32-bit count, so the bytes go in pieces of up to 1 GiB: 2.5 GiB take
        // three. The test for a count above 0 keeps a write without progress from looping forever.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        whole = WriteFile(file, bytes.data() + written, chunk, &count, nullptr) && count > 0;
        written += count;
    }
    // CloseHandle stands first so that it runs even after a failed write.
    whole = CloseHandle(file) && whole;
    if (!whole) {
        DeleteFileW(path.c_str());
    }
    return whole;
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

bool replaceFile(const std::wstring& from, const std::wstring& to) {
    // Copying is not allowed by these flags, so a move to another volume fails instead of becoming
    // a slower copy that could be seen half done.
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
