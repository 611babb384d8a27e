#include "config/ClasspathScan.h"

#include "base/ErrorReporting.h"
#include "base/StringHelpers.h"
#include "config/ConfigMessages.h"
#include "config/Properties.h"
#include "platform/FileSystem.h"

#include <string_view>

namespace {

constexpr std::wstring_view kJarSuffix = L".jar";

std::wstring withTrailingSeparator(const std::wstring& directory) {
    return directory.ends_with(platform::kPathSeparator) ? directory : directory + platform::kPathSeparator;
}

bool isDotEntry(const std::wstring& name) {
    return name == L"." || name == L"..";
}

// A sub-folder that a recursive scan enters.
bool isFolderToDescend(const platform::FoundEntry& entry) {
    return entry.isDirectory && !entry.isLink && !isDotEntry(entry.name);
}

bool isJarName(const std::wstring& name) {
    if (name.size() <= kJarSuffix.size()) {
        return false;
    }
    return lowerCaseAsciiLetters(name.substr(name.size() - kJarSuffix.size())) == kJarSuffix;
}

void collectJars(Properties& properties, const std::wstring& directory, bool recursive) {
    const std::wstring folder = withTrailingSeparator(directory);
    for (const platform::FoundEntry& entry : platform::findEntries(folder + L"*")) {
        if (entry.isDirectory) {
            if (recursive && isFolderToDescend(entry)) {
                collectJars(properties, folder + entry.name, true);
            }
        } else if (isJarName(entry.name)) {
            properties.addJarInClasspath(folder + entry.name);
        }
    }
}

void collectLibraryDirs(Properties& properties, const std::wstring& directory, bool recursive) {
    properties.addLibraryPath(directory);
    if (!recursive) {
        return;
    }
    const std::wstring folder = withTrailingSeparator(directory);
    for (const platform::FoundEntry& entry : platform::findEntries(folder + L"*")) {
        if (isFolderToDescend(entry)) {
            collectLibraryDirs(properties, folder + entry.name, true);
        } else if (entry.isDirectory && entry.isLink) {
            // A linked folder is on the path like any other, but the walk does not go through it.
            properties.addLibraryPath(folder + entry.name);
        }
    }
}

} // namespace

void addJarsToClasspath(Properties& properties, const std::wstring& directory, bool recursive) {
    guarded(HandlerForm::replacing, configmsg::kAddJarsContext, [&] {
        if (!directory.empty()) {
            collectJars(properties, directory, recursive);
        }
    });
}

void addLibraryPathDirs(Properties& properties, const std::wstring& directory, bool recursive) {
    guarded(HandlerForm::replacing, configmsg::kAddLibraryDirsContext, [&] {
        if (!directory.empty()) {
            collectLibraryDirs(properties, directory, recursive);
        }
    });
}
