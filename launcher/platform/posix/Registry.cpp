// Linux has no registry: the Java homes of /usr/lib/jvm stand in for the keys of Java 9 and later, so that
// the selection runs unchanged. Keys are matched ignoring case, as the Windows registry does.
#include "platform/Registry.h"

#include "platform/FileSystem.h"
#include "platform/posix/InstalledJavaHomes.h"
#include "platform/Text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace platform {

namespace {

// Which of the two keys matches also decides what is listed: the first stands for homes that have
// a compiler, the second for those without one.
constexpr std::wstring_view kDevelopmentKitKey = L"SOFTWARE\\JavaSoft\\JDK";
constexpr std::wstring_view kRuntimeKey = L"SOFTWARE\\JavaSoft\\JRE";
constexpr std::wstring_view kJavaHomeValue = L"JavaHome";
constexpr std::string_view kVersionField = "JAVA_VERSION=";

bool equalIgnoringCase(std::wstring_view a, std::wstring_view b) {
    // Folds a to z only, by subtracting 32, so 'k' (107) meets 'K' (75); other letters must match
    // exactly. Comparing the sizes first keeps std::equal from reading past the end of b.
    const auto fold = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](wchar_t x, wchar_t y) { return fold(x) == fold(y); });
}

// Resolves links and dot parts, so that two names of one folder give the same text. A path that
// does not exist, such as a dangling link, gives nothing.
std::optional<std::string> canonicalPath(const std::wstring& path) {
    const auto bytes = encodeUtf8(path);
    if (!bytes) {
        return std::nullopt;
    }
    char resolved[PATH_MAX];
    if (realpath(bytes->c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

bool isRegularFile(const std::wstring& path) {
    const auto bytes = encodeUtf8(path);
    // stat follows links, so a link to a regular file counts as one.
    struct stat info {};
    return bytes && stat(bytes->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// JAVA_VERSION of a release file, its quotes removed; empty when it has none.
std::wstring releaseVersion(const std::wstring& releaseFile) {
    std::string text;
    if (readFileBytes(releaseFile, text) != FileRead::read) {
        return {};
    }
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        // A last line without a newline makes find return npos; the minimum turns that into the
        // end of the text, so the line is still read and the loop then ends.
        const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        std::string_view line(text.data() + lineStart, lineEnd - lineStart);
        // The first matching line decides. JAVA_VERSION="17.0.2" followed by a carriage return
        // loses the return, then the quotes, and gives 17.0.2.
        if (line.starts_with(kVersionField)) {
            line.remove_prefix(kVersionField.size());
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
                line.remove_suffix(1);
            }
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
                line = line.substr(1, line.size() - 2);
            }
            return decodeUtf8(line);
        }
        lineStart = lineEnd + 1;
    }
    return {};
}

} // namespace

// Works in two passes, because a link may be listed before the folder it leads to: the first
// gathers each entry that has a version, the second drops links to homes already represented.
std::vector<InstalledJavaHome> listInstalledJavaHomes(const std::wstring& root) {
    struct Found {
        InstalledJavaHome home;
        std::string canonical;
        bool isLink;
    };
    std::vector<Found> found;
    const std::wstring prefix = root + kPathSeparator;
    for (const FoundEntry& entry : findEntries(prefix + L"*")) {
        if (entry.name == L"." || entry.name == L"..") {
            continue;
        }
        const std::wstring path = prefix + entry.name;
        const auto canonical = canonicalPath(path);
        if (!canonical || !isRegularFile(path + kPathSeparator + L"release")) {
            continue;
        }
        const std::wstring version = releaseVersion(path + kPathSeparator + L"release");
        if (version.empty()) {
            continue;
        }
        // The presence of bin/javac is what tells a development kit from a runtime.
        const bool kit = isRegularFile(path + kPathSeparator + L"bin" + kPathSeparator + L"javac");
        found.push_back({{version, path, kit}, *canonical, entry.isLink});
    }
    std::vector<InstalledJavaHome> homes;
    for (const Found& candidate : found) {
        // A link goes when a real folder, or an earlier link, has the same canonical path. Two
        // links to a home outside the root thus leave the first one. Comparing addresses gives the
        // list order because both elements lie in the same vector, which must not change during
        // this loop.
        const bool alias =
            candidate.isLink && std::any_of(found.begin(), found.end(), [&](const Found& other) {
                return other.canonical == candidate.canonical && (!other.isLink || &other < &candidate);
            });
        if (!alias) {
            homes.push_back(candidate.home);
        }
    }
    return homes;
}

// Keeps the first home of each version, as subkeys of one key need distinct names. Versions are
// compared within the requested kind, so a runtime does not hide a kit of the same version.
std::vector<InstalledJavaHome> listRegisteredJavaHomes(const std::wstring& root, bool developmentKits) {
    std::vector<InstalledJavaHome> homes;
    for (InstalledJavaHome& home : listInstalledJavaHomes(root)) {
        const bool taken = std::any_of(homes.begin(), homes.end(),
                                       [&](const InstalledJavaHome& h) { return h.version == home.version; });
        if (home.developmentKit == developmentKits && !taken) {
            homes.push_back(std::move(home));
        }
    }
    return homes;
}

// A bundle key lists its homes as subkeys; a version key holds the "JavaHome" value.
struct OpenRegistryKey {
    // Stays empty for a version key, so enumerating one ends at index 0.
    std::vector<InstalledJavaHome> subkeys;
    // Unset for a bundle key, which makes queryValue fail on it.
    std::optional<std::wstring> javaHome;
};

void RegistryKeyCloser::operator()(OpenRegistryKey* key) const {
    delete key;
}

// Builds the key afresh from the folders at each call. For "software\javasoft\jdk\17.0.2" the rest
// is "\17.0.2", and the part after the backslash is compared with the versions found.
RegistryKey openLocalMachineKey(const std::wstring& path) {
    for (const std::wstring_view bundleKey : {kDevelopmentKitKey, kRuntimeKey}) {
        if (path.size() < bundleKey.size() ||
            !equalIgnoringCase(std::wstring_view(path).substr(0, bundleKey.size()), bundleKey)) {
            continue;
        }
        std::vector<InstalledJavaHome> homes =
            listRegisteredJavaHomes(kInstalledJavaRoot, bundleKey == kDevelopmentKitKey);
        const std::wstring_view rest = std::wstring_view(path).substr(bundleKey.size());
        if (rest.empty()) {
            return RegistryKey(new OpenRegistryKey{std::move(homes), std::nullopt});
        }
        // A longer name that merely begins like the bundle key, such as one ending in "JDKX", is
        // not its child.
        if (rest.front() != L'\\') {
            continue;
        }
        for (const InstalledJavaHome& home : homes) {
            if (equalIgnoringCase(home.version, rest.substr(1))) {
                return RegistryKey(new OpenRegistryKey{{}, home.path});
            }
        }
        return nullptr;
    }
    return nullptr;
}

// The capacity includes room for a terminator: a version of 6 characters needs at least 7. On
// false the name is left as it was.
bool enumerateSubkey(OpenRegistryKey& key, std::uint32_t index, std::size_t capacity, std::wstring& name) {
    if (index >= key.subkeys.size() || key.subkeys[index].version.size() >= capacity) {
        return false;
    }
    name = key.subkeys[index].version;
    return true;
}

bool queryValue(OpenRegistryKey& key, const std::wstring& name, std::size_t capacity, std::wstring& value) {
    // The same capacity rule as for subkey names; a key without a home fails before its value is
    // looked at.
    if (!key.javaHome || !equalIgnoringCase(name, kJavaHomeValue) || key.javaHome->size() >= capacity) {
        return false;
    }
    value = *key.javaHome;
    return true;
}

} // namespace platform
