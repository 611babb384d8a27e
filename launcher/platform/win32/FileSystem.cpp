// Windows file system: the C runtime's wide calls, files opened shared deny-none.
#include "platform/FileSystem.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include "platform/Text.h"

#include <cstdio>
#include <cwctype>
#include <direct.h>
#include <io.h>
#include <memory>
#include <share.h>
#include <sys/stat.h>

namespace platform {

const wchar_t kPathSeparator = L'\\';
const wchar_t* const kPathSeparators = L"\\/";
const wchar_t kPathListSeparator = L';';
const bool kFileNamesIgnoreCase = true;

namespace {

constexpr unsigned kSubdirectoryAttribute = 0x10; // _A_SUBDIR

// The folder part of a search pattern, with its trailing separator ("" when the pattern names no folder).
std::wstring folderOf(const std::wstring& pattern) {
    // The colon counts as well: "C:\jdk\*" gives "C:\jdk\" and "C:*" gives "C:".
    const std::size_t cut = pattern.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? std::wstring() : pattern.substr(0, cut + 1);
}

// A junction or symbolic link to a folder carries the reparse-point attribute.
bool isReparsePoint(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A path holding a NUL would be cut short there by the system and so name another file: it names nothing.
bool namesNothing(const std::wstring& path) {
    return path.find(L'\0') != std::wstring::npos;
}

// unique_ptr does not call this for a null pointer, so a failed open needs no special care.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

} // namespace

std::wstring getCurrentDirectory() {
    wchar_t buffer[MAX_PATH] = {};
    // A folder whose path does not fit the buffer gives an empty string, like any other failure.
    return _wgetcwd(buffer, MAX_PATH) ? std::wstring(buffer) : std::wstring();
}

bool changeDirectory(const std::wstring& dir) {
    return !namesNothing(dir) && _wchdir(dir.c_str()) == 0;
}

std::wstring absolutePath(const std::wstring& path) {
    const auto separator = [&](std::size_t i) { return path[i] == L'\\' || path[i] == L'/'; };
    // The size tests come first because separator() indexes without checking. "C:x" and "\x" are
    // not taken as absolute, since both depend on the current drive or folder.
    const bool drive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && separator(2);
    const bool unc = path.size() >= 2 && separator(0) && separator(1);
    // Such a path is returned as it stands, so its dot parts and slashes are not tidied.
    if (drive || unc || namesNothing(path)) {
        return path;
    }
    // With no buffer the call returns the size including the terminator, and the second call
    // returns the length without it: 11 and then 10 for a path of 10 characters.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    // A length that no longer fits means the current folder changed between the calls; the path is
    // then returned as given.
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    return full;
}

// Compares what the paths lead to, not their text, so other spellings and links to one folder are
// equal. If either cannot be opened or is not a folder the answer is false, even for two identical
// texts.
bool isSameFolder(const std::wstring& a, const std::wstring& b) {
    const auto identify = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        if (namesNothing(path)) {
            return false;
        }
        // Backup semantics open a folder; the handle asks for no access, so nothing is locked.
        const HANDLE file =
            CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
        const bool read = GetFileInformationByHandle(file, &info) != 0;
        CloseHandle(file);
        return read && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    };
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    // File indexes are unique within one volume, so the serial number has to agree too.
    return identify(a, one) && identify(b, other) && one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

std::vector<FoundEntry> findEntries(const std::wstring& pattern) {
    std::vector<FoundEntry> entries;
    if (namesNothing(pattern)) {
        return entries;
    }
    _wfinddata64i32_t data;
    const intptr_t search = _wfindfirst64i32(pattern.c_str(), &data);
    if (search == -1) {
        return entries;
    }
    // The search returns bare names, so the folder is put back in front before an entry's
    // attributes are read.
    const std::wstring folder = folderOf(pattern);
    do {
        FoundEntry entry;
        entry.name = data.name;
        entry.isDirectory = (data.attrib & kSubdirectoryAttribute) != 0;
        // Asked for folders alone, which spares ordinary files a system call; a link to a file is
        // therefore not marked.
        entry.isLink = entry.isDirectory && entry.name != L"." && entry.name != L".." &&
                       isReparsePoint(folder + entry.name);
        entries.push_back(std::move(entry));
    } while (_wfindnext64i32(search, &data) == 0);
    _findclose(search);
    return entries;
}

bool findAny(const std::wstring& pattern) {
    if (namesNothing(pattern)) {
        return false;
    }
    _wfinddata64i32_t data;
    const intptr_t search = _wfindfirst64i32(pattern.c_str(), &data);
    if (search == -1) {
        return false;
    }
    // One match is enough, and the search handle must be closed on this path as well.
    _findclose(search);
    return true;
}

// The bytes are filled only when the result is FileRead::read; the other results leave them empty,
// even after part of the file was read.
FileRead readFileBytes(const std::wstring& path, std::string& bytes, std::uint64_t limit) {
    bytes.clear();
    if (namesNothing(path)) {
        return FileRead::unreadable;
    }
    File file(_wfsopen(path.c_str(), L"rb", _SH_DENYNO));
    struct _stat64 info {};
    if (!file || _fstat64(_fileno(file.get()), &info) != 0 || (info.st_mode & _S_IFDIR) != 0) {
        return FileRead::unreadable;
    }
    // Refuses a large file before reading it. A file of exactly the limit is accepted.
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        return FileRead::tooLarge;
    }
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes.append(buffer, count);
        // Checked again while reading, because the file is open to other writers and may grow
        // after its size was taken.
        if (bytes.size() > limit) {
            bytes.clear();
            return FileRead::tooLarge;
        }
    }
    // fread returns 0 at the end and on an error alike; this tells them apart.
    if (std::ferror(file.get()) != 0) {
        bytes.clear();
        return FileRead::unreadable;
    }
    return FileRead::read;
}

bool appendLineToFile(const std::wstring& path, const std::wstring& text) {
    if (namesNothing(path)) {
        return false;
    }
    // Append mode creates a missing file, and binary mode keeps the line end from becoming
    // "\r\r\n".
    File file(_wfsopen(path.c_str(), L"ab", _SH_DENYNO));
    if (!file) {
        return false;
    }
    const std::string line = toTraceBytes(text) + "\r\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    // Closing writes out what is still buffered, so its result counts too. It stands first so that
    // it runs after a short write, and release() keeps the closer from closing the file twice.
    return std::fclose(file.release()) == 0 && written;
}

} // namespace platform
