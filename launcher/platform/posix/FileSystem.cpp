// Linux file system: names are bytes, decoded as UTF-8 with surrogateescape so that every name read can be
// given back unchanged.
#include "platform/FileSystem.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

const wchar_t kPathSeparator = L'/';
const wchar_t kPathListSeparator = L':';
const bool kFileNamesIgnoreCase = false;

namespace {

// The system's bytes for a path; a path that has none (a lone surrogate) names nothing.
std::optional<std::string> systemPath(const std::wstring& path) {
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

// Name order ignoring case (letters folded to capitals, as NTFS collates), the exact names breaking ties.
bool nameLess(const FoundEntry& a, const FoundEntry& b) {
    const bool folded =
        std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                     [](wchar_t x, wchar_t y) { return foldCase(x) < foldCase(y); });
    const bool foldedReverse =
        std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                     [](wchar_t x, wchar_t y) { return foldCase(x) < foldCase(y); });
    return folded || (!foldedReverse && a.name < b.name);
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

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
        struct stat info {};
        if (const auto full = systemPath(prefix + entry.name); full && lstat(full->c_str(), &info) == 0) {
            entry.isDirectory = S_ISDIR(info.st_mode);
            entry.isLink = S_ISLNK(info.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    const auto firstName = std::stable_partition(entries.begin(), entries.end(),
                                                 [](const FoundEntry& e) { return isDotOrDotDot(e.name); });
    std::sort(entries.begin(), firstName,
              [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
    std::sort(firstName, entries.end(), nameLess);
    return entries;
}

bool findAny(const std::wstring& pattern) {
    return !findEntries(pattern).empty();
}

bool readFileBytes(const std::wstring& path, std::string& bytes) {
    const auto name = systemPath(path);
    if (!name) {
        return false;
    }
    File file(std::fopen(name->c_str(), "rb"));
    struct stat info {};
    if (!file || fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    bytes.clear();
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes.append(buffer, count);
    }
    return std::ferror(file.get()) == 0;
}

bool appendLineToFile(const std::wstring& path, const std::wstring& text) {
    const auto name = systemPath(path);
    if (!name) {
        return false;
    }
    File file(std::fopen(name->c_str(), "ab"));
    if (!file) {
        return false;
    }
    const std::string line = toTraceBytes(text) + "\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    return std::fclose(file.release()) == 0 && written;
}

} // namespace platform
