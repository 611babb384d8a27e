// Linux file system: names are bytes, decoded as UTF-8 with surrogateescape so that every name read can be
// given back unchanged.
#include "platform/FileSystem.h"

#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace platform {

const wchar_t kPathSeparator = L'/';
const wchar_t* const kPathSeparators = L"/";
const wchar_t kPathListSeparator = L':';
const bool kFileNamesIgnoreCase = false;

namespace {

// The system's bytes for a path. A path that has none (a lone surrogate) or that holds a NUL, which would cut
// it short and so name another file, names nothing.
std::optional<std::string> systemPath(const std::wstring& path) {
    if (path.find(L'\0') != std::wstring::npos) {
        return std::nullopt;
    }
    return encodeUtf8(path);
}

// Windows' wildcard rule on one name: "*" any run of characters, "?" one character.
bool matchesPattern(std::wstring_view name, std::wstring_view pattern) {
    std::size_t n = 0, p = 0, starP = std::wstring_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++n, ++p;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++, starN = n;
        } else if (starP != std::wstring_view::npos) {
            p = starP + 1, n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

wchar_t foldCase(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Sorts entries by name ignoring case (letters folded to capitals, as NTFS collates), the exact names
// breaking ties. Each name is folded once, not at every comparison.
void sortByFoldedName(std::vector<FoundEntry>::iterator first, std::vector<FoundEntry>::iterator last) {
    struct Keyed {
        std::wstring folded;
        FoundEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<std::size_t>(last - first));
    for (auto it = first; it != last; ++it) {
        std::wstring folded = it->name;
        std::transform(folded.begin(), folded.end(), folded.begin(), foldCase);
        keyed.push_back({std::move(folded), std::move(*it)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.folded, a.entry.name) < std::tie(b.folded, b.entry.name);
    });
    for (Keyed& item : keyed) {
        *first++ = std::move(item.entry);
    }
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// A folder with one separator after it ("/" stays "/").
std::wstring withTrailingSeparator(const std::wstring& dir) {
    return dir.ends_with(kPathSeparator) ? dir : dir + kPathSeparator;
}

bool isDotOrDotDot(const std::wstring& name) {
    return name == L"." || name == L"..";
}

} // namespace

std::wstring getCurrentDirectory() {
    char* dir = getcwd(nullptr, 0);
    const std::wstring text = dir ? decodeUtf8(dir) : std::wstring();
    std::free(dir);
    return text;
}

bool changeDirectory(const std::wstring& dir) {
    const auto path = systemPath(dir);
    return path && chdir(path->c_str()) == 0;
}

std::wstring absolutePath(const std::wstring& path) {
    if (path.starts_with(kPathSeparator)) {
        return path;
    }
    const std::wstring current = getCurrentDirectory();
    return current.empty() ? path : withTrailingSeparator(current) + path;
}

bool isSameFolder(const std::wstring& a, const std::wstring& b) {
    const auto first = systemPath(a);
    const auto second = systemPath(b);
    struct stat one {};
    struct stat other {};
    return first && second && stat(first->c_str(), &one) == 0 && stat(second->c_str(), &other) == 0 &&
           S_ISDIR(one.st_mode) && S_ISDIR(other.st_mode) && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

std::vector<FoundEntry> findEntries(const std::wstring& pattern) {
    std::vector<FoundEntry> entries;
    const std::size_t cut = pattern.rfind(kPathSeparator);
    const std::wstring folder = cut == std::wstring::npos ? L"." : cut == 0 ? L"/" : pattern.substr(0, cut);
    const std::wstring namePattern = cut == std::wstring::npos ? pattern : pattern.substr(cut + 1);
    const std::wstring prefix = cut == std::wstring::npos ? L"" : pattern.substr(0, cut + 1);
    const auto folderBytes = systemPath(folder);
    if (namePattern.empty() || !folderBytes) {
        return entries;
    }
    std::unique_ptr<DIR, DirCloser> dir(opendir(folderBytes->c_str()));
    if (!dir) {
        return entries;
    }
    while (const dirent* item = readdir(dir.get())) {
        FoundEntry entry;
        entry.name = decodeUtf8(item->d_name);
        if (!matchesPattern(entry.name, namePattern)) {
            continue;
        }
        // The kind of what the entry names (through a link), and whether the entry itself is a link.
        if (const auto full = systemPath(prefix + entry.name)) {
            struct stat info {};
            entry.isDirectory = stat(full->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            entry.isLink = lstat(full->c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    const auto firstName = std::stable_partition(entries.begin(), entries.end(),
                                                 [](const FoundEntry& e) { return isDotOrDotDot(e.name); });
    std::sort(entries.begin(), firstName,
              [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
    sortByFoldedName(firstName, entries.end());
    return entries;
}

bool findAny(const std::wstring& pattern) {
    return !findEntries(pattern).empty();
}

FileRead readFileBytes(const std::wstring& path, std::string& bytes, std::uint64_t limit) {
    bytes.clear();
    const auto name = systemPath(path);
    if (!name) {
        return FileRead::unreadable;
    }
    // Opened without waiting, so that a FIFO without a writer cannot hold the launcher; only a regular file
    // (a link to one included) is read, a folder, FIFO or device is refused like a missing file.
    const int fd = open(name->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return FileRead::unreadable;
    }
    struct stat info {};
    FileRead result = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? FileRead::read : FileRead::unreadable;
    if (result == FileRead::read && static_cast<std::uint64_t>(info.st_size) > limit) {
        result = FileRead::tooLarge;
    }
    char buffer[65536];
    while (result == FileRead::read) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
            if (bytes.size() > limit) {
                result = FileRead::tooLarge;
            }
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            result = FileRead::unreadable;
        }
    }
    close(fd);
    if (result != FileRead::read) {
        bytes.clear();
    }
    return result;
}

bool appendLineToFile(const std::wstring& path, const std::wstring& text) {
    const auto name = systemPath(path);
    if (!name) {
        return false;
    }
    // Without waiting: a FIFO that nobody reads is a file that cannot be opened.
    const int fd = open(name->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    const std::string line = toTraceBytes(text) + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t count = write(fd, line.data() + written, line.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count >= 0 || errno != EINTR) {
            break;
        }
    }
    return close(fd) == 0 && written == line.size();
}

} // namespace platform
