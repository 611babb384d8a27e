#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Java homes found by their own files rather than a registry entry: a folder holding a "release" file with a
// JAVA_VERSION is a Java home, a development kit when its "bin" folder holds the compiler. This is how zip
// installs and installers that write no key are found on Windows, and every Java home on Linux
// (platform::installedJavaFolders names the folders scanned).

struct InstalledJavaHome {
    std::wstring version;  // JAVA_VERSION of the home's "release" file, without its quotes
    std::wstring path;     // the home's path as it was given or found
    bool developmentKit{}; // the home's bin folder holds the Java compiler
};

// The JAVA_VERSION value of a release file's text ("17.0.2" from JAVA_VERSION="17.0.2"), its quotes and
// trailing blanks removed; empty when it has none.
std::wstring releaseFileVersion(std::string_view text);

// The home at path as its release file describes it; none when it has no release file with a JAVA_VERSION.
std::optional<InstalledJavaHome> describeJavaHome(const std::wstring& path);

// The Java homes directly in root, in the order the file search lists them (by name, ignoring case). A link
// that leads to a home listed under a name of its own, or to one already listed through an earlier link, is
// an alias and is left out. A missing or unreadable root lists nothing.
std::vector<InstalledJavaHome> listInstalledJavaHomes(const std::wstring& root);
