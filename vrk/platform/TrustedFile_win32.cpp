// Trusted files on Windows: the folder and the file are opened as themselves (a reparse point is never
// followed), held without delete or write sharing, so that neither can be renamed, replaced or changed while
// the owner and access list of each handle are checked and the file is read.

#include "platform/Platform.h"

#include <aclapi.h>
#include <sddl.h>
#include <vector>
#include <windows.h>

namespace vrk::platform {

namespace {

// Owns one handle and closes it on destruction. Empty is INVALID_HANDLE_VALUE, which is what
// CreateFileA returns on failure; a null handle, as other calls return, would count as valid here.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle() {
        if (valid()) {
            CloseHandle(m_handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    // Takes ownership of the new handle and closes the old one, so the caller must not close it as
    // well.
    void reset(HANDLE handle) {
        if (valid()) {
            CloseHandle(m_handle);
        }
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// Besides making messages, this text decides in Trustees::trusted. The fallback equals none of the
// accounts listed there, so a SID that cannot be converted matches none of them.
std::string sidText(PSID sid) {
    char* text = nullptr;
    std::string result = "an unknown account";
    if (ConvertSidToStringSidA(sid, &text)) {
        result = text;
        LocalFree(text);
    }
    return result;
}

// Returns a copy of the user's SID, or an empty vector when the token cannot be opened or queried;
// trusted then matches no one as the user.
std::vector<BYTE> processUserSid() {
    std::vector<BYTE> sid;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return sid;
    }
    DWORD size = 0;
    // This first call is expected to fail; it only reports the size the buffer needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        // User.Sid points into buffer, which goes away on return, so the bytes themselves are
        // copied out.
        sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + GetLengthSid(user));
    }
    CloseHandle(token);
    return sid;
}

// Asks whether the Administrators group is enabled in the token, not merely listed: an
// administrator's process that is not elevated gets false. An error also counts as false.
bool runsAsAdministrator() {
    BYTE group[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof group;
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, group, &size) &&
           CheckTokenMembership(nullptr, group, &member) && member;
}

// Who is trusted besides the administrators' accounts, and which rights only they may hold.
class Trustees {
public:
    explicit Trustees(Trustee trustee)
        : m_trustee(trustee), m_user(processUserSid()),
          m_userTrusted(trustee == Trustee::UserOrAdministrators || runsAsAdministrator()) {}

    // A SID passes as one of the fixed accounts, as CREATOR OWNER under UserOrAdministrators, or
    // as the process user when m_userTrusted is set.
    bool trusted(PSID sid) const {
        static const char* const kAdministration[] = {
            "S-1-5-18",                                                       // SYSTEM
            "S-1-5-32-544",                                                   // Administrators
            "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", // TrustedInstaller
        };
        const std::string text = sidText(sid);
        for (const char* account : kAdministration) {
            if (text == account) {
                return true;
            }
        }
        if (m_trustee == Trustee::UserOrAdministrators && IsWellKnownSid(sid, WinCreatorOwnerSid)) {
            return true;
        }
        // The test for an empty m_user must come before EqualSid, which needs a valid SID.
        // EqualSid only reads it; the cast merely suits its parameter type.
        return m_userTrusted && !m_user.empty() && EqualSid(sid, const_cast<BYTE*>(m_user.data()));
    }
    // Every right that changes a file, a folder's entries, or who may do so.
    ACCESS_MASK rights() const {
        // One mask serves files and folders, because the bits for writing and appending data mean
        // adding files and subfolders on a folder. Plain read access, 0x120089, shares no bit with
        // it, while Modify, 0x1301BF, does. WRITE_DAC and WRITE_OWNER count because their holder
        // could grant himself the rest.
        ACCESS_MASK rights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | DELETE |
                             WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
        // UserOrAdministrators also objects to changing attributes and to MAXIMUM_ALLOWED, so its
        // mask is the wider one although it accepts more accounts.
        return m_trustee == Trustee::UserOrAdministrators ? rights | FILE_WRITE_ATTRIBUTES | MAXIMUM_ALLOWED
                                                          : rights;
    }
    // Completes the message that distrust begins with "belongs to", so its wording has to match
    // the owners that trusted accepts.
    const char* ownerRule() const {
        return m_trustee == Trustee::Administrators ? "not to an administrator"
                                                    : "neither this user, Administrators nor SYSTEM";
    }

private:
    Trustee m_trustee;
    std::vector<BYTE> m_user;
    // Under Trustee::Administrators the user's own account passes only if the process runs as
    // administrator.
    bool m_userTrusted;
};

// Why someone but a trustee could change what handle names, or "".
std::string distrust(HANDLE handle, const Trustees& trustees) {
    // owner and access will point into descriptor, so they are usable only until it is freed at
    // the end.
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error =
        GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &access, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        return "cannot be examined (error " + std::to_string(error) + ")";
    }
    std::string what;
    // The owner comes first, since an owner can rewrite the access list whatever it says now.
    if (!owner || !trustees.trusted(owner)) {
        what = "belongs to " + (owner ? sidText(owner) : std::string("no one")) + ", " + trustees.ownerRule();
    } else if (!access) {
        what = "has no access list (everyone can write it)";
    }
    // A missing list has already set what, so access is not null once the loop body runs. An empty
    // list grants nothing to anyone and passes.
    for (DWORD i = 0; what.empty() && i < access->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        // Inherit-only entries concern children, not this object. Deny entries are passed over
        // too, so a write grant to a stranger is refused even if a deny entry would cancel it.
        if (!GetAce(access, i, reinterpret_cast<void**>(&header)) ||
            header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;
        }
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        // The SID lies inside the entry, starting at SidStart, and is not a separate allocation.
        PSID sid = &allowed->SidStart;
        if ((allowed->Mask & trustees.rights()) && !trustees.trusted(sid)) {
            what = "can be written by " + sidText(sid) + " (its access list allows it)";
        }
    }
    LocalFree(descriptor);
    return what;
}

// These errors mean that nothing has that name and become Missing; others, such as access denied,
// become Failed.
bool missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

// Opens path as itself: a folder with backup semantics; write and delete sharing refused, so that it cannot
// be changed, renamed or replaced while the handle is held.
TrustedOutcome openAsItself(const std::string& path, bool folder, Handle& handle, TrustProblem& problem) {
    // READ_CONTROL is what lets distrust read the owner and access list. A folder needs only its
    // attributes besides, a file its contents.
    const DWORD access = READ_CONTROL | (folder ? FILE_READ_ATTRIBUTES : GENERIC_READ);
    // Delete is shared for neither, which holds the name in place. A folder does share writing, so
    // others may go on adding entries while it is held.
    const DWORD sharing = FILE_SHARE_READ | (folder ? FILE_SHARE_WRITE : 0);
    // FILE_FLAG_BACKUP_SEMANTICS is required to open a folder at all. FILE_FLAG_OPEN_REPARSE_POINT
    // opens a link itself, so the attribute test below can see it.
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    HANDLE opened = CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, flags, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (missing(error)) {
            return TrustedOutcome::Missing;
        }
        problem = {path, "cannot be opened (error " + std::to_string(error) + ")"};
        return TrustedOutcome::Failed;
    }
    // Handed over before the tests, so each failure return below leaves the closing to the
    // caller's Handle.
    handle.reset(opened);
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(opened, &information)) {
        problem = {path, "cannot be examined (error " + std::to_string(GetLastError()) + ")"};
        return TrustedOutcome::Failed;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        problem = {path, "is a link (a reparse point), which is not followed"};
        return TrustedOutcome::Failed;
    }
    const bool isFolder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A file where a folder was wanted counts as Missing, as on Linux. For a file, the disk test
    // also turns away pipes and devices.
    if (isFolder != folder || (!folder && GetFileType(opened) != FILE_TYPE_DISK)) {
        if (folder) {
            return TrustedOutcome::Missing;
        }
        problem = {path, "is not a regular file"};
        return TrustedOutcome::Failed;
    }
    return TrustedOutcome::Read;
}

TrustedOutcome checked(HANDLE handle, const std::string& path, const Trustees& trustees,
                       TrustProblem& problem) {
    std::string what = distrust(handle, trustees);
    if (what.empty()) {
        return TrustedOutcome::Read;
    }
    problem = {path, what};
    return TrustedOutcome::Refused;
}

// Makes path absolute and drops trailing separators, so that folderOf finds the real parent:
// "C:\keys\" becomes "C:\keys".
bool fullPath(const std::string& path, std::string& full) {
    char buffer[MAX_PATH];
    char* name = nullptr;
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, &name);
    // On success the length excludes the final null; when the buffer is too small it is the size
    // needed. So anything from 260 up did not fit, and 259 characters is the longest path
    // accepted.
    if (length == 0 || length >= sizeof buffer) {
        return false;
    }
    full = buffer;
    // Three characters are kept so that "C:\" stays a root; "C:" alone would mean the current
    // directory of that drive.
    while (full.size() > 3 && (full.back() == '\\' || full.back() == '/')) {
        full.pop_back();
    }
    return true;
}

std::string folderOf(const std::string& full) {
    const size_t separator = full.find_last_of("\\/");
    if (separator == std::string::npos) {
        return "";
    }
    // For "C:\keys\a" the last separator is at 7 and gives "C:\keys". For "C:\a" it is at 2, right
    // after the colon, and one more character is kept to give "C:\".
    return full.substr(0, separator == 2 && full[1] == ':' ? 3 : separator);
}

} // namespace

// Checks the folder that holds the file, then the file, then reads it through the checked handle.
// The FinalLink argument has no name because a reparse point is refused whatever it says.
TrustedOutcome readTrustedFile(const std::string& path, Trustee trustee, FinalLink, std::string& data,
                               TrustProblem& problem) {
    data.clear();
    std::string full;
    if (!fullPath(path, full)) {
        problem = {path, "cannot be examined (the name is not a path)"};
        return TrustedOutcome::Failed;
    }
    const Trustees trustees(trustee);
    const std::string folderPath = folderOf(full);
    // Declared outside the block so that the folder stays held until return; otherwise it could be
    // renamed between its check and the opening of the file.
    Handle folder;
    // For a root such as "C:\" folderOf gives back the path itself, so there is no separate parent
    // to check.
    if (!folderPath.empty() && folderPath != full) {
        if (TrustedOutcome outcome = openAsItself(folderPath, true, folder, problem);
            outcome != TrustedOutcome::Read) {
            return outcome;
        }
        if (TrustedOutcome outcome = checked(folder.get(), folderPath, trustees, problem);
            outcome != TrustedOutcome::Read) {
            return outcome;
        }
    }
    Handle file;
    if (TrustedOutcome outcome = openAsItself(full, false, file, problem); outcome != TrustedOutcome::Read) {
        return outcome;
    }
    if (TrustedOutcome outcome = checked(file.get(), full, trustees, problem);
        outcome != TrustedOutcome::Read) {
        return outcome;
    }
    char buffer[65536];
    DWORD n = 0;
    BOOL ok;
    // End of file is a successful read of zero bytes, and an error makes ok false, so ok tells the
    // two apart after the loop.
    while ((ok = ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) && n > 0) {
        data.append(buffer, n);
    }
    if (!ok) {
        data.clear();
        problem = {full, "cannot be read (error " + std::to_string(GetLastError()) + ")"};
        return TrustedOutcome::Failed;
    }
    return TrustedOutcome::Read;
}

// Judges the folder itself. Its handle closes on return, so the verdict holds for the moment of
// the check, not for later use.
TrustedOutcome checkTrustedFolder(const std::string& path, Trustee trustee, TrustProblem& problem) {
    std::string full;
    if (!fullPath(path, full)) {
        problem = {path, "cannot be examined (the name is not a path)"};
        return TrustedOutcome::Failed;
    }
    Handle folder;
    if (TrustedOutcome outcome = openAsItself(full, true, folder, problem); outcome != TrustedOutcome::Read) {
        return outcome;
    }
    return checked(folder.get(), full, Trustees(trustee), problem);
}

} // namespace vrk::platform

namespace vrk::platform {

// The verdict is gathered in problem, and a text already there would count as a refusal, so the
// caller must pass it in empty.
bool readPrivateFile(const std::string& path, std::string& data, std::string& problem) {
    data.clear();
    Handle file(CreateFileA(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        problem = "cannot be read (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error =
        GetSecurityInfo(file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &access, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        problem = "cannot be examined (error " + std::to_string(error) + ")";
        return false;
    }
    // Despite the name, this policy also accepts the process user and CREATOR OWNER, besides the
    // fixed accounts.
    const Trustees administrators(Trustee::UserOrAdministrators);
    const ACCESS_MASK readRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED;
    if (!access) {
        problem = "has no access list: everyone can read it";
    }
    for (DWORD i = 0; problem.empty() && access && i < access->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(access, i, reinterpret_cast<void**>(&header)) ||
            header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;
        }
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = &allowed->SidStart;
        // The file's owner may read it whoever that is; any other account granted a read right
        // must be accepted by trusted.
        if ((allowed->Mask & readRights) && !(owner && EqualSid(sid, owner)) &&
            !administrators.trusted(sid)) {
            problem = "can be read by " + sidText(sid) +
                      " (its access list allows it; a secret key must be readable by its owner alone)";
        }
    }
    // sidText has already copied what the message needs, so the descriptor can go before the
    // verdict is returned.
    LocalFree(descriptor);
    if (!problem.empty()) {
        return false;
    }
    char buffer[65536];
    DWORD n = 0;
    BOOL ok;
    while ((ok = ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) && n > 0) {
        data.append(buffer, n);
    }
    if (!ok) {
        problem = "cannot be read (error " + std::to_string(GetLastError()) + ")";
    }
    return ok;
}

// CREATE_NEW fails if the name exists and returns before any deletion, so a file that was already
// there is left alone.
bool createPublicFile(const std::string& path, const std::string& data) {
    HANDLE created =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD done = 0;
    // The size is narrowed to DWORD, but done is compared with the full size, so data of 4 GiB or
    // more reports failure instead of a shortened file. Empty data passes with both at 0.
    bool ok = WriteFile(created, data.data(), DWORD(data.size()), &done, nullptr) && done == data.size() &&
              FlushFileBuffers(created);
    // CloseHandle stands first so that it runs after a failed write too. The file was opened with
    // no sharing, so the deletion below works only once this handle is closed.
    ok = CloseHandle(created) && ok;
    if (!ok) {
        DeleteFileA(path.c_str());
    }
    return ok;
}

} // namespace vrk::platform
