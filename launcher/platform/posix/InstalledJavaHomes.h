#pragma once

#include <string>
#include <vector>

// The Java homes that the Linux registry presents (platform/Registry.h), exposed so that tests can list a
// folder of their own.
namespace platform {

struct InstalledJavaHome {
    std::wstring version;  // JAVA_VERSION of the home's "release" file, without its quotes
    std::wstring path;     // the home as root, a separator and its name
    bool developmentKit{}; // the home has bin/javac
};

// The Java homes directly in root, in name order (ignoring case): every entry that is a folder, or a link to
// one, holding a "release" file with a JAVA_VERSION. A link that leads to a folder listed under a name of its
// own, or to a folder already listed through an earlier link, is an alias and is left out.
std::vector<InstalledJavaHome> listInstalledJavaHomes(const std::wstring& root);

// The homes of root that one key presents, the development kits or the runtimes, each version once: the first
// in name order stands, as a key cannot hold two subkeys of one name.
std::vector<InstalledJavaHome> listRegisteredJavaHomes(const std::wstring& root, bool developmentKits);

// Where the Linux registry looks.
inline constexpr const wchar_t* kInstalledJavaRoot = L"/usr/lib/jvm";

} // namespace platform
