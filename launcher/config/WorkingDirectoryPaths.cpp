#include "config/WorkingDirectoryPaths.h"

#include "config/Properties.h"
#include "platform/FileSystem.h"

#include <string>

namespace {

// A path that is empty stays empty (it names nothing to anchor).
std::wstring absoluteUnlessEmpty(const std::wstring& path) {
    return path.empty() ? path : platform::absolutePath(path);
}

// Each element of a Java path list made absolute; the separators, an empty first element included, stay.
std::wstring withAbsoluteElements(const std::wstring& list) {
    std::wstring out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = list.find(platform::kPathListSeparator, start);
        out += absoluteUnlessEmpty(list.substr(start, end - start));
        if (end == std::wstring::npos) {
            return out;
        }
        out += platform::kPathListSeparator;
        start = end + 1;
    }
}

} // namespace

bool entersAnotherDirectory(const Properties& properties) {
    const std::wstring& dir = properties.getWorkingDir();
    return !dir.empty() && !platform::isSameFolder(dir, platform::getCurrentDirectory());
}

void makeConfiguredPathsAbsolute(Properties& properties) {
    properties.setJarsInClasspath(withAbsoluteElements(properties.getJarsInClasspath()));
    properties.setLibraryPath(withAbsoluteElements(properties.getLibraryPath()));
    properties.setCustomJvmPath(absoluteUnlessEmpty(properties.getCustomJvmPath()));
    properties.setCustomJavaHomePath(absoluteUnlessEmpty(properties.getCustomJavaHomePath()));
    properties.setSplashFile(absoluteUnlessEmpty(properties.getSplashFile()));
}

JVM withAbsolutePaths(const JVM& jvm) {
    JVM anchored = jvm;
    anchored.setJavaHomePath(absoluteUnlessEmpty(jvm.getJavaHomePath()));
    anchored.setJrePath(absoluteUnlessEmpty(jvm.getStoredJrePath()));
    anchored.setJvmPath(absoluteUnlessEmpty(jvm.getJvmPath()));
    return anchored;
}
