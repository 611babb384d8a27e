// The trust layer on Windows: every folder from the drive down is opened as itself (a reparse point is
// refused, never followed) and held without delete sharing, so that nothing on the way can be renamed or
// replaced while the owner and access list of each handle are checked and the file is used.

#include "trust/TrustedFiles.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <cwchar>
#include <cwctype>
#include <vector>

namespace trust {

namespace {

// Only name collisions use up these attempts in createTemporary; any other error ends it at the
// first one.
constexpr int kTemporaryNameAttempts = 100;

// The fallback text matches no entry in the account table of Trustees::trusted, so a SID that
// cannot be converted is not taken for an administrator's account.
std::string sidText(PSID sid) {
    char* text = nullptr;
    std::string result = "an unknown account";
    if (ConvertSidToStringSidA(sid, &text)) {
        result = text;
        LocalFree(text);
    }
    return result;
}

// Returns a copy of the SID, because the one in TOKEN_USER points into the local buffer. An empty
// result means the user could not be determined, and callers must test for it before passing the
// data on as a SID.
std::vector<BYTE> processUserSid() {
    std::vector<BYTE> sid;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return sid;
    }
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it only reports the size the second call
    // needs. If size stays 0, the second call is skipped and the result stays empty.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + GetLengthSid(user));
    }
    CloseHandle(token);
    return sid;
}

// With a null token, CheckTokenMembership looks at the caller's own token and counts only an
// enabled group. An administrator's process that is not elevated therefore gets false.
bool runsAsAdministrator() {
    BYTE group[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof group;
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, group, &size) &&
           CheckTokenMembership(nullptr, group, &member) && member;
}

// What an entry is to the walk, which decides which rights others may hold on it.
enum class Role { FolderOnTheWay, SharedFolder, OwnFolder, File };

// Who is trusted besides the administrators' accounts, and which rights only they may hold.
class Trustees {
public:
    // Under Trustee::Administrators the current user counts only if the process itself runs as an
    // administrator; under Trustee::UserOrAdministrators the user always counts.
    explicit Trustees(Trustee trustee)
        : m_trustee(trustee), m_user(processUserSid()),
          m_userTrusted(trustee == Trustee::UserOrAdministrators || runsAsAdministrator()) {}

    // The fixed accounts are compared as text and the current user as a binary SID. The answer
    // depends on the rule given to the constructor, so the same SID can be trusted by one Trustees
    // and not by another.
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
        // CREATOR OWNER stands for whoever makes an entry.
        if (m_trustee == Trustee::UserOrAdministrators && IsWellKnownSid(sid, WinCreatorOwnerSid)) {
            return true;
        }
        // The test for an empty m_user must come before EqualSid, which would otherwise be handed
        // a null pointer. The const_cast is there only because EqualSid takes a non-const PSID.
        return m_userTrusted && !m_user.empty() && EqualSid(sid, const_cast<BYTE*>(m_user.data()));
    }
    // The rights no one else may hold. On a folder on the way (or a shared one) others may add entries, as in
    // a sticky folder; what they may not do is remove, rename or replace what is there, or change who may.
    static ACCESS_MASK rights(Role role) {
        // FILE_DELETE_CHILD on a folder lets its holder delete entries whatever their own access
        // lists say. WRITE_DAC and WRITE_OWNER count because their holder could grant itself the
        // rest.
        constexpr ACCESS_MASK kReplace =
            FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL | MAXIMUM_ALLOWED;
        // On a folder the bits of FILE_WRITE_DATA and FILE_APPEND_DATA mean adding a file and
        // adding a subfolder, so this set is what separates an own folder from a shared one.
        constexpr ACCESS_MASK kWrite =
            FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | GENERIC_WRITE;
        return role == Role::FolderOnTheWay || role == Role::SharedFolder ? kReplace : kReplace | kWrite;
    }
    // Completes the sentence that distrust builds after "belongs to ...", so the wording must fit
    // there.
    const char* ownerRule() const {
        return m_trustee == Trustee::Administrators ? "not to an administrator"
                                                    : "neither this user, Administrators nor SYSTEM";
    }

private:
    Trustee m_trustee;
    std::vector<BYTE> m_user;
    bool m_userTrusted;
};

// Why someone but a trustee could change what handle names, or "".
std::string distrust(HANDLE handle, const Trustees& trustees, Role role) {
    // owner and access point into descriptor, which is the only allocation. They must not be used
    // after the LocalFree at the end, which is why the message text is built before it.
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error =
        GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &access, nullptr, &descriptor);
    // A failure to read the owner or access list is returned as a reason for distrust, so callers
    // refuse the entry instead of letting it pass.
    if (error != ERROR_SUCCESS) {
        return "cannot be examined (" + errorText(int(error)) + ")";
    }
    std::string what;
    // The owner comes first because an owner may normally rewrite the access list, whatever the
    // list says at the moment.
    if (!owner || !trustees.trusted(owner)) {
        what = "belongs to " + (owner ? sidText(owner) : std::string("no one")) + ", " + trustees.ownerRule();
    } else if (!access) {
        // A null list grants everything to everyone. An empty list is the opposite: it grants
        // nothing, has an AceCount of 0 and passes the loop below without a finding.
        what = "has no access list (everyone can write it)";
    }
    // Stops at the first finding, so what names one account even if several hold too much.
    for (DWORD i = 0; what.empty() && access && i < access->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        // Inherit-only entries do not apply to this object, only to what is made below it. Deny
        // entries are passed over too: they only take rights away, so ignoring them can make the
        // check stricter but not looser.
        if (!GetAce(access, i, reinterpret_cast<void**>(&header)) ||
            header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;
        }
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        // The SID lies inside the entry itself, beginning at SidStart, so it is valid only as long
        // as the descriptor.
        PSID sid = &allowed->SidStart;
        // One shared bit is enough: the mask need not contain the whole set of rights.
        if ((allowed->Mask & Trustees::rights(role)) && !trustees.trusted(sid)) {
            what = "can be written by " + sidText(sid) + " (its access list allows it)";
        }
    }
    LocalFree(descriptor);
    return what;
}

// A name the file system cannot hold counts as missing as well, since no entry can bear it.
bool missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

Info infoOf(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& information) {
    Info info;
    const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The folder attribute is tested first; GetFileType then tells a file on a disk from a device
    // or a pipe.
    info.kind = folder ? Kind::Folder : GetFileType(handle) == FILE_TYPE_DISK ? Kind::File : Kind::Other;
    // The high half must be widened before the shift, as a 32-bit value cannot be shifted by 32.
    // High 1 and low 0 give 4294967296 bytes.
    info.size = (std::uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    info.links = information.nNumberOfLinks;
    // The file index is unique only within one volume, so identity must be compared together with
    // device.
    info.identity = (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    info.device = information.dwVolumeSerialNumber;
    return info;
}

// Opens a folder as itself and holds it: write sharing allowed (entries come and go), delete sharing not (it
// cannot be renamed or removed while held).
Outcome openFolder(const Path& path, Role role, const Trustees& trustees, Handle& held, Problem& problem) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all, and READ_CONTROL
    // is needed by distrust. FILE_LIST_DIRECTORY matters for the hold: Windows applies share modes
    // only to handles opened with read, write or delete access, so a handle for attributes alone
    // would not keep others from renaming the folder.
    held.reset(reinterpret_cast<std::intptr_t>(
        CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    if (!held.valid()) {
        const DWORD error = GetLastError();
        // Missing is returned without filling in problem; Failed and Refused both set it.
        if (missing(error)) {
            return Outcome::Missing;
        }
        problem = {path, "cannot be opened (" + errorText(int(error)) + ")"};
        return Outcome::Failed;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(held.get()), &information)) {
        problem = {path, "cannot be examined (" + errorText(int(GetLastError())) + ")"};
        return Outcome::Failed;
    }
    // Must come before the folder test: a junction has the folder attribute as well and would
    // otherwise pass as an ordinary folder.
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        problem = {path, "is a reparse point (a link or junction), which is not followed"};
        return Outcome::Refused;
    }
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A file standing where a folder is expected means that nothing can exist below it, so the
        // path is reported as missing.
        return Outcome::Missing;
    }
    // The check goes through the held handle and not the path, so it speaks of the very folder
    // that stays open.
    std::string what = distrust(reinterpret_cast<HANDLE>(held.get()), trustees, role);
    if (!what.empty()) {
        problem = {path, std::move(what)};
        return Outcome::Refused;
    }
    return Outcome::Trusted;
}

bool fullPath(const Path& path, Path& full) {
    // A null character inside the name would end it early at c_str(), and a different path from
    // the one given would be opened.
    if (path.empty() || path.find(L'\0') != Path::npos) {
        return false;
    }
    // Asked for the size, the call counts the terminator; on success the second call does not. For
    // C:\a the values are 5 and then 4.
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return false;
    }
    full.assign(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    // A result that does not fit means the full path grew between the two calls, for instance
    // because the current directory changed.
    if (written == 0 || written >= length) {
        return false;
    }
    full.resize(written);
    return true;
}

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The length of the root of a full path: "C:\" or "\\server\share\".
std::size_t rootLength(const Path& full) {
    // "C:\logs" gives 3, so the root keeps its separator.
    if (full.size() >= 3 && full[1] == L':' && isSeparator(full[2])) {
        return 3;
    }
    if (full.size() > 2 && isSeparator(full[0]) && isSeparator(full[1])) {
        // Looks for the separator after the server and then the one after the share. In
        // "\\server\share\logs" these are at 8 and 14, which gives 15; "\\server\share" has no
        // second one, so the whole path is the root.
        std::size_t at = full.find_first_of(L"\\/", 2);
        at = at == Path::npos ? Path::npos : full.find_first_of(L"\\/", at + 1);
        return at == Path::npos ? full.size() : at + 1;
    }
    // Zero means that no root was recognised, and walkFolders turns such a path down.
    return 0;
}

// A protected access list for the user, SYSTEM and Administrators alone, for a file that only its owner may
// read or write (mode without group or other bits); null for the folder's inherited access.
PSECURITY_DESCRIPTOR privateDescriptor(unsigned mode) {
    // Any bit for group or others selects the inherited access: 0600 & 077 is 0 and goes on, 0644
    // & 077 is 044 and returns null.
    if (mode & 077) {
        return nullptr;
    }
    std::vector<BYTE> user = processUserSid();
    wchar_t* userText = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!user.empty() && ConvertSidToStringSidW(user.data(), &userText)) {
        // D:P cuts the list off from the folder's inheritable entries, so the three accounts named
        // here are the complete list.
        const std::wstring access = L"D:P(A;;FA;;;" + std::wstring(userText) + L")(A;;FA;;;SY)(A;;FA;;;BA)";
        ConvertStringSecurityDescriptorToSecurityDescriptorW(access.c_str(), SDDL_REVISION_1, &descriptor,
                                                             nullptr);
        LocalFree(userText);
    }
    // The caller owns the descriptor and frees it with LocalFree, which accepts null.
    return descriptor;
}

// Checks an opened file as a trusted one.
Outcome checkOpenedFile(const Handle& file, const Path& path, const Rule& rule, Info& info,
                        Problem& problem) {
    const HANDLE handle = reinterpret_cast<HANDLE>(file.get());
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        problem = {path, "cannot be examined (" + errorText(int(GetLastError())) + ")"};
        return Outcome::Failed;
    }
    // Filled in before the checks, so the caller has the facts about the file even when it is
    // refused.
    info = infoOf(handle, information);
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        problem = {path, "is a reparse point (a link), which is not followed"};
        return Outcome::Refused;
    }
    // A folder or device is Failed, not Refused: it is the wrong kind of thing, and its owner and
    // access list have not been looked at.
    if (info.kind != Kind::File) {
        problem = {path, "is not a regular file"};
        return Outcome::Failed;
    }
    std::string what = distrust(handle, Trustees(rule.trustee), Role::File);
    // The link count is looked at only if the access list gave no reason. Another name of the file
    // may lie in a folder that the walk did not check.
    if (what.empty() && info.links > 1) {
        what = "has " + std::to_string(info.links) +
               " names (a hard link, which another user may have made, is not "
               "trusted)";
    }
    if (!what.empty()) {
        problem = {path, std::move(what)};
        return Outcome::Refused;
    }
    return Outcome::Trusted;
}

// Like openFolder, leaves problem untouched when the outcome is Missing.
Outcome openFailure(DWORD error, const Path& path, Problem& problem) {
    if (missing(error)) {
        return Outcome::Missing;
    }
    problem = {path, "cannot be opened (" + errorText(int(error)) + ")"};
    return Outcome::Failed;
}

} // namespace

struct Folder::State {
    std::vector<Handle> chain; // every folder from the root down, held; the last is this folder
};

// The state is made here so that locate, open and hold can use it without a test. Moving from a
// Folder leaves its state null, so it must be assigned to before those are called again.
Folder::Folder() : m_state(std::make_unique<State>()) {}
// Defaulted here and not in the class because unique_ptr needs the complete State to destroy it.
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

// A root already ends in a separator, so "C:\" and "a" give "C:\a", while "C:\logs" and "a" give
// "C:\logs\a". With no folder set, the name is returned unchanged.
Path Folder::pathOf(const Path& name) const {
    return m_path.empty() || isSeparator(m_path.back()) ? m_path + name : m_path + L'\\' + name;
}

namespace {

// Walks the folders of full from its root to its end (each held), checking each: the last as last.
Outcome walkFolders(const Path& full, Role last, const Trustees& trustees, std::vector<Handle>& chain,
                    Problem& problem) {
    const std::size_t root = rootLength(full);
    if (root == 0) {
        problem = {full, "cannot be examined (the name is not a path)"};
        return Outcome::Failed;
    }
    // Lets go of the folders from an earlier walk, so a Folder holds one chain at a time.
    chain.clear();
    // Goes from the root down, so each parent is already held when its child is opened by path.
    // For "C:\a\b" end is 3, 4 and 6, which opens "C:\", "C:\a" and "C:\a\b"; only the last is
    // checked with the role given as last.
    for (std::size_t end = root; end != Path::npos && end <= full.size();) {
        const Path folder = full.substr(0, end);
        // If the path is itself a root, the first round is also the last and the root is checked
        // with the stricter or shared role asked for.
        const bool isLast = end >= full.size();
        Handle held;
        const Outcome outcome =
            openFolder(folder, isLast ? last : Role::FolderOnTheWay, trustees, held, problem);
        if (outcome != Outcome::Trusted) {
            return outcome;
        }
        chain.push_back(std::move(held));
        if (isLast) {
            break;
        }
        // Starts one past end, which is either a separator or, after the root, the first letter of
        // a name, so the search finds the end of the next name.
        const std::size_t next = full.find_first_of(L"\\/", end + 1);
        end = next == Path::npos ? full.size() : next;
    }
    return Outcome::Trusted;
}

} // namespace

// Splits the path into a folder, which is walked and held, and a name, which is only returned. The
// entry itself is not opened, so it need not exist.
Outcome Folder::locate(const Path& path, const Rule& rule, Path& name, Problem& problem) {
    Path full;
    if (!fullPath(path, full)) {
        problem = {path, "cannot be examined (the name is not a path)"};
        return Outcome::Failed;
    }
    // Trailing separators go, but never those of the root: "C:\logs\" becomes "C:\logs", and "C:\"
    // stays as it is.
    while (full.size() > rootLength(full) && isSeparator(full.back())) {
        full.pop_back();
    }
    const std::size_t root = rootLength(full);
    const std::size_t separator = full.find_last_of(L"\\/");
    // A path that is nothing but a root leaves no name to return.
    if (full.size() <= root || separator == Path::npos || separator + 1 < root) {
        problem = {full, "is a folder"};
        return Outcome::Failed;
    }
    // Directly under the root the separator is kept, because "C:" alone means the current
    // directory of that drive. "C:\a.txt" gives "C:\", and "C:\logs\a.txt" gives "C:\logs".
    const Path folder = separator + 1 == root ? full.substr(0, root) : full.substr(0, separator);
    name = full.substr(separator + 1);
    const Outcome outcome = walkFolders(folder, rule.sharedFolder ? Role::SharedFolder : Role::OwnFolder,
                                        Trustees(rule.trustee), m_state->chain, problem);
    // The path is taken over only after the whole walk has succeeded, since pathOf builds every
    // later file name from it.
    if (outcome == Outcome::Trusted) {
        m_path = folder;
    }
    return outcome;
}

// Unlike locate, treats the whole path as the folder, so a bare root is accepted here.
Outcome Folder::open(const Path& path, const Rule& rule, Problem& problem) {
    Path full;
    if (!fullPath(path, full)) {
        problem = {path, "cannot be examined (the name is not a path)"};
        return Outcome::Failed;
    }
    while (full.size() > rootLength(full) && isSeparator(full.back())) {
        full.pop_back();
    }
    const Outcome outcome = walkFolders(full, rule.sharedFolder ? Role::SharedFolder : Role::OwnFolder,
                                        Trustees(rule.trustee), m_state->chain, problem);
    if (outcome == Outcome::Trusted) {
        m_path = full;
    }
    return outcome;
}

// Opens just the folder itself, with no walk from the root and no look at owner or access list. A
// link is followed, as FILE_FLAG_OPEN_REPARSE_POINT is not given.
bool Folder::hold(const Path& path, int& error) {
    Path full;
    if (!fullPath(path, full)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    Handle held(reinterpret_cast<std::intptr_t>(
        CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    error = held.valid() ? 0 : int(GetLastError());
    // A missing folder is a path not found, as the system says of a file named in it.
    if (error == ERROR_FILE_NOT_FOUND) {
        error = ERROR_PATH_NOT_FOUND;
    }
    if (held.valid()) {
        m_state->chain.clear();
        m_state->chain.push_back(std::move(held));
        m_path = full;
    }
    return !m_state->chain.empty();
}

Outcome Folder::openFile(const Path& name, const Rule& rule, Handle& file, Info& info,
                         Problem& problem) const {
    // The path is built from m_path, so locate, open or hold must have succeeded first for the
    // name to be found in the held folder.
    const Path path = pathOf(name);
    // Without write sharing: nothing changes it while it is read.
    // Delete sharing lets a trustee rename a new file over it (others hold no right to): a reader of the
    // inventory never stops a writer.
    file.reset(reinterpret_cast<std::intptr_t>(
        CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    if (!file.valid()) {
        return openFailure(GetLastError(), path, problem);
    }
    // The file is opened first and checked through its handle, so what was checked is what the
    // caller reads, even if the name is given to another file meanwhile.
    const Outcome outcome = checkOpenedFile(file, path, rule, info, problem);
    if (outcome != Outcome::Trusted) {
        // The caller gets an open handle only with Trusted; info may still describe the file that
        // was turned down.
        file.reset();
    }
    return outcome;
}

Outcome Folder::openForAppend(const Path& name, const Rule& rule, unsigned mode, Handle& file, Info& info,
                              Problem& problem) const {
    const Path path = pathOf(name);
    // The descriptor matters only if OPEN_ALWAYS creates the file. A file that exists keeps its
    // own access list, which checkOpenedFile then judges.
    PSECURITY_DESCRIPTOR descriptor = privateDescriptor(mode);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    file.reset(reinterpret_cast<std::intptr_t>(
        CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE | READ_CONTROL,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, descriptor ? &attributes : nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    LocalFree(descriptor);
    if (!file.valid()) {
        return openFailure(GetLastError(), path, problem);
    }
    const Outcome outcome = checkOpenedFile(file, path, rule, info, problem);
    if (outcome != Outcome::Trusted) {
        file.reset();
    }
    return outcome;
}

// Only looks: it makes no trust check, and it shares everything so as not to get in anyone's way.
// A link is described itself, not its target, and on false info and isLink are left as they were.
bool Folder::examine(const Path& name, Info& info, bool& isLink) const {
    const Handle entry(reinterpret_cast<std::intptr_t>(CreateFileW(
        pathOf(name).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    BY_HANDLE_FILE_INFORMATION information;
    if (!entry.valid() || !GetFileInformationByHandle(reinterpret_cast<HANDLE>(entry.get()), &information)) {
        return false;
    }
    info = infoOf(reinterpret_cast<HANDLE>(entry.get()), information);
    isLink = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return true;
}

bool Folder::createFile(const Path& name, unsigned mode, Handle& file, int& error) const {
    PSECURITY_DESCRIPTOR descriptor = privateDescriptor(mode);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // CREATE_NEW never opens what is there, a link included.
    file.reset(reinterpret_cast<std::intptr_t>(
        CreateFileW(pathOf(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, descriptor ? &attributes : nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
    // Read before LocalFree, a further system call that might replace the error.
    error = file.valid() ? 0 : int(GetLastError());
    LocalFree(descriptor);
    return file.valid();
}

bool Folder::createTemporary(const Path& base, unsigned mode, Handle& file, Path& created, int& error) const {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        created = temporaryNameBeside(base);
        // Only a name already in use leads to another attempt. Success and every other error both
        // end here, and file.valid() tells them apart.
        if (createFile(created, mode, file, error) ||
            (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) {
            return file.valid();
        }
    }
    // Every name was taken; error still holds the code of the last collision.
    return false;
}

bool Folder::rename(const Path& from, const Path& to, int& error) const {
    // A reader that opened the old file without delete sharing (another program, a virus scanner) makes the
    // replace fail for a moment; try again before giving up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (MoveFileExW(pathOf(from).c_str(), pathOf(to).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error = 0;
            return true;
        }
        error = int(GetLastError());
        // Only the two errors that another program's open handle can cause are worth waiting for;
        // others, such as a missing source, are returned at once.
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            return false;
        }
        // With 100 attempts this adds up to a wait of about one second before giving up.
        Sleep(10);
    }
    return false;
}

bool Folder::remove(const Path& name) const {
    // What the Java VM writes is read-only, which DeleteFileW refuses.
    SetFileAttributesW(pathOf(name).c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(pathOf(name).c_str());
}

bool Folder::sync(int& error) const {
    // A rename with MOVEFILE_WRITE_THROUGH is on the disk when it returns.
    error = 0;
    return true;
}

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        // Closes what this handle held and then takes over the other's value. Without the
        // self-test above, assigning a handle to itself would close it and lose it.
        reset(other.m_value);
        other.m_value = kNone;
    }
    return *this;
}

// Gives up ownership without closing; the caller must close the value.
std::intptr_t Handle::release() {
    const std::intptr_t value = m_value;
    m_value = kNone;
    return value;
}

FolderLock::FolderLock(const Path& folder, unsigned waitMilliseconds) {
    // A mutex name holds no backslash past its namespace: the folder's path, letters in one case, as a
    // digest.
    std::uint64_t digest = 0xcbf29ce484222325ULL;
    // "C:\Logs" and "c:\logs" give the same name, but other spellings of one folder, such as with
    // a trailing separator, do not, so all users must pass the path in the same form. Two folders
    // with equal digests would merely share a lock.
    for (const wchar_t c : folder) {
        digest = (digest ^ std::uint64_t(towlower(c))) * 0x100000001b3ULL;
    }
    // The prefix has 22 characters and the digest 16, so with the terminator 39 of the 64 are
    // used.
    wchar_t name[64];
    swprintf(name, 64, L"Local\\MovraFolderLock-%016llx", static_cast<unsigned long long>(digest));
    // Opens the mutex if another process has already made it. FALSE leaves it unowned, so
    // ownership comes only from the wait below.
    m_lock.reset(reinterpret_cast<std::intptr_t>(CreateMutexW(nullptr, FALSE, name)));
    if (m_lock.valid()) {
        // An abandoned mutex is one whose holder ended: it is this process's now.
        const DWORD waited = WaitForSingleObject(reinterpret_cast<HANDLE>(m_lock.get()), waitMilliseconds);
        // After a timeout m_held is false and the constructor still returns normally, so the user
        // of the lock must ask whether it is held.
        m_held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
}

// A mutex belongs to the thread that waited for it, so the lock must be destroyed on the thread
// that constructed it. One that was not obtained must not be released.
FolderLock::~FolderLock() {
    if (m_held) {
        ReleaseMutex(reinterpret_cast<HANDLE>(m_lock.get()));
    }
}

void Handle::reset(std::intptr_t value) {
    if (m_value != kNone && m_value != 0) {
        CloseHandle(reinterpret_cast<HANDLE>(m_value));
    }
    // CreateMutexW reports failure as null; storing that as kNone leaves a single value that means
    // empty.
    m_value = value == 0 ? kNone : value;
}

Path fromNarrow(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // MB_ERR_INVALID_CHARS makes text that is not valid in the system's code page fail, which
    // gives an empty path and not one with substituted characters. The length is passed
    // explicitly, so no terminator is counted.
    const int length =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    Path wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

// Characters that the system's code page lacks are replaced, so the result may not convert back to
// the same path.
std::string toNarrow(const Path& path) {
    if (path.empty()) {
        return {};
    }
    const int length =
        WideCharToMultiByte(CP_ACP, 0, path.data(), int(path.size()), nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_ACP, 0, path.data(), int(path.size()), text.data(), length, nullptr, nullptr);
    }
    return text;
}

std::string errorText(int error) {
    char* text = nullptr;
    // The system allocates the text, hence the LocalFree below. Inserts are ignored because there
    // are no arguments to put in place of %1 and the like.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    // System messages end in a full stop and a line break; without them the text fits into the
    // brackets that callers put around it.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                                message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

// Appends to data what one read returns, at most count bytes. End of file is true with data no
// longer than before.
bool readSome(const Handle& file, std::string& data, std::size_t count, int& error) {
    const std::size_t start = data.size();
    data.resize(start + count);
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so a larger one is capped at 1 GiB before the cast could cut
    // it down to something arbitrary.
    const bool read = ReadFile(reinterpret_cast<HANDLE>(file.get()), data.data() + start,
                               DWORD(count > 0x40000000 ? 0x40000000 : count), &got, nullptr);
    // Cuts off the part that was not filled; after a failure data has its old length again.
    data.resize(start + (read ? got : 0));
    error = read ? 0 : int(GetLastError());
    return read;
}

bool readAll(const Handle& file, std::string& data, int& error) {
    for (;;) {
        const std::size_t before = data.size();
        if (!readSome(file, data, 65536, error)) {
            return false;
        }
        // A successful read that adds nothing is the end of the file. If a later read fails, data
        // keeps what came before it.
        if (data.size() == before) {
            return true;
        }
    }
}

bool writeAll(const Handle& file, std::string_view data, int& error) {
    while (!data.empty()) {
        const DWORD chunk = DWORD(data.size() > 0x40000000 ? 0x40000000 : data.size());
        DWORD done = 0;
        // A write that succeeds with no bytes counts as a failure, since the loop would otherwise
        // never end.
        if (!WriteFile(reinterpret_cast<HANDLE>(file.get()), data.data(), chunk, &done, nullptr) ||
            done == 0) {
            error = int(GetLastError());
            return false;
        }
        data.remove_prefix(done);
    }
    error = 0;
    return true;
}

// FlushFileBuffers needs a handle opened for writing.
bool syncFile(const Handle& file, int& error) {
    const bool synced = FlushFileBuffers(reinterpret_cast<HANDLE>(file.get()));
    error = synced ? 0 : int(GetLastError());
    return synced;
}

// The new content goes into a temporary file in the same folder, which then takes the name, so a
// reader finds either the old file or the complete new one.
bool replaceDurably(const Folder& folder, const Path& name, std::span<const std::string_view> pieces,
                    unsigned mode, bool, unsigned pauseBeforeRename, std::string& failure) {
    removeLeftoversBeside(folder.pathOf(name));
    Handle file;
    Path temporary;
    int error = 0;
    if (!folder.createTemporary(name, mode, file, temporary, error)) {
        failure = errorText(error);
        return false;
    }
    bool ok = true;
    for (const std::string_view piece : pieces) {
        // After the first failure no later piece is written, so error keeps the code of that
        // failure for the message.
        ok = ok && writeAll(file, piece, error);
    }
    // The content must be on the disk before the rename; otherwise, after a power failure, the
    // name could stand for a file whose data never arrived.
    ok = ok && syncFile(file, error);
    // The file was created without delete sharing, so while this handle is open the rename would
    // fail with a sharing violation through all its attempts.
    file.reset();
    if (ok && pauseBeforeRename) {
        Sleep(pauseBeforeRename);
    }
    ok = ok && folder.rename(temporary, name, error);
    if (!ok) {
        failure = errorText(error);
        folder.remove(temporary);
    }
    return ok;
}

bool readSecretFile(const Path& path, std::string& data, std::string& problem) {
    // Only data is cleared here. problem must be empty on entry, because the loop and the test
    // after it take any text in it as a refusal.
    data.clear();
    Handle file(reinterpret_cast<std::intptr_t>(CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL,
                                                            FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                            FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.valid()) {
        problem = "cannot be read (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(reinterpret_cast<HANDLE>(file.get()), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                        nullptr, &access, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        problem = "cannot be examined (error " + std::to_string(error) + ")";
        return false;
    }
    const Trustees administrators(Trustee::UserOrAdministrators);
    // Here the question is who can read the file, where distrust asks who can change it.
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
        // The file's owner is exempt whoever that is, along with the current user and the
        // administrators' accounts. An entry that gives Users FILE_READ_DATA is enough to refuse
        // the file.
        if ((allowed->Mask & readRights) && !(owner && EqualSid(sid, owner)) &&
            !administrators.trusted(sid)) {
            problem = "can be read by " + sidText(sid) +
                      " (its access list allows it; a secret key must be readable by its owner alone)";
        }
    }
    LocalFree(descriptor);
    if (!problem.empty()) {
        return false;
    }
    char buffer[65536];
    DWORD n = 0;
    BOOL ok;
    // Reads through the handle whose access list was just checked. Success with n at 0 is the end
    // of the file.
    while ((ok = ReadFile(reinterpret_cast<HANDLE>(file.get()), buffer, sizeof buffer, &n, nullptr)) &&
           n > 0) {
        data.append(buffer, n);
    }
    // data may already hold the first part of the file here, so the caller must go by the return
    // value.
    if (!ok) {
        problem = "cannot be read (error " + std::to_string(GetLastError()) + ")";
    }
    return ok;
}

int processId() {
    return int(GetCurrentProcessId());
}

// True only if the process has certainly ended; any doubt gives false.
bool processGone(int process) {
    if (process <= 0) {
        return false;
    }
    HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, DWORD(process));
    if (!handle) {
        // OpenProcess gives this error for a number that no process has. Others, such as access
        // denied, mean that the process exists.
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    // An ended process can still be opened while someone holds a handle to it. Its handle is then
    // signalled, and a wait of 0 finds that out without blocking.
    const bool exited = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    CloseHandle(handle);
    return exited;
}

// Process numbers are used again, so a running process is not proof that the maker still lives.
// One that started after the file was created cannot have made it, and the maker is then gone.
bool makerGone(int process, const Path& file) {
    if (processGone(process)) {
        return true;
    }
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(process));
    // If the process or the file cannot be examined, the maker counts as still there.
    if (!handle) {
        return false;
    }
    FILETIME started{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    const bool timed = GetProcessTimes(handle, &started, &exited, &kernel, &user);
    CloseHandle(handle);
    WIN32_FILE_ATTRIBUTE_DATA status{};
    if (!timed || !GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &status)) {
        return false;
    }
    const auto units = [](const FILETIME& time) {
        return (std::int64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // FILETIME counts 100-nanosecond units.
    return units(started) > units(status.ftCreationTime) + std::int64_t(kMakerStartSlackMilliseconds) * 10000;
}

} // namespace trust
