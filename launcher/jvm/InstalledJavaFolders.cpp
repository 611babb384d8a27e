// Java homes found by their release files, on every system alike.
#include "jvm/InstalledJavaFolders.h"

#include "base/StringHelpers.h"
#include "platform/FileSystem.h"
#include "platform/JavaLayout.h"
#include "platform/Text.h"

#include <algorithm>
#include <string_view>

namespace {

// The equals sign belongs to the match, so a longer name such as JAVA_VERSION_DATE is not taken
// for this field.
constexpr std::string_view kVersionField = "JAVA_VERSION=";

} // namespace

std::wstring releaseFileVersion(std::string_view text) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        // On a last line without a line feed find gives npos, which min turns into the text's
        // size; lineStart then passes the end and the loop stops.
        const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        if (line.starts_with(kVersionField)) {
            line.remove_prefix(kVersionField.size());
            // Trailing characters go first, otherwise the carriage return of a Windows line end
            // would hide the closing quote from the next test.
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
                line.remove_suffix(1);
            }
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
                line = line.substr(1, line.size() - 2);
            }
            // The first matching line decides, even with an empty value, which describeJavaHome
            // then treats as no home.
            return platform::decodeUtf8(line);
        }
        lineStart = lineEnd + 1;
    }
    return {};
}

std::optional<InstalledJavaHome> describeJavaHome(const std::wstring& path) {
    const std::wstring separator(1, platform::kPathSeparator);
    std::string release;
    if (platform::readFileBytes(path + separator + L"release", release) != platform::FileRead::read) {
        return std::nullopt;
    }
    std::wstring version = releaseFileVersion(release);
    if (version.empty()) {
        return std::nullopt;
    }
    const bool kit =
        fileExists(path + separator + L"bin" + separator + std::wstring(platform::kJavaCompilerName));
    return InstalledJavaHome{std::move(version), path, kit};
}

std::vector<InstalledJavaHome> listInstalledJavaHomes(const std::wstring& root) {
    struct Found {
        InstalledJavaHome home;
        std::wstring canonical;
        bool isLink;
    };
    std::vector<Found> found;
    // With an empty root the prefix would be a bare separator, and the search would list the top
    // of the file system.
    if (root.empty()) {
        return {};
    }
    const std::wstring prefix = root + platform::kPathSeparator;
    for (const platform::FoundEntry& entry : platform::findEntries(prefix + L"*")) {
        if (entry.name == L"." || entry.name == L"..") {
            continue;
        }
        const std::wstring path = prefix + entry.name;
        std::wstring canonical = platform::canonicalPath(path);
        std::optional<InstalledJavaHome> home = describeJavaHome(path);
        if (!canonical.empty() && home) {
            found.push_back({std::move(*home), std::move(canonical), entry.isLink});
        }
    }
    // Aliases are sorted out in a second pass because a link may be listed before the home it
    // leads to.
    std::vector<InstalledJavaHome> homes;
    for (const Found& candidate : found) {
        const bool alias =
            candidate.isLink && std::any_of(found.begin(), found.end(), [&](const Found& other) {
                // Comparing addresses gives the listing order, as both elements lie in the same
                // vector, which no longer grows. A link never matches itself. With links a and b
                // to one home outside root, a is kept and b dropped; if that home is also listed
                // under its own name, both are dropped.
                return other.canonical == candidate.canonical && (!other.isLink || &other < &candidate);
            });
        if (!alias) {
            homes.push_back(candidate.home);
        }
    }
    return homes;
}
