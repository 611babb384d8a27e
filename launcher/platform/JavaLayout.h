#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where the VM library lies in a Java home; the names differ per system, the folder structure does not.
//
// A runtime keeps its VM folders ("client", "server") in <home>/<vm folder parent>/, a development kit of
// the older layout in <home>/jre/<vm folder parent>/; Java 9 and later keep them in <home>/<vm folder
// parent>/ for both.
namespace platform {

// File name of the VM library. Windows: "jvm.dll". Linux: "libjvm.so".
extern const std::wstring_view kJvmLibraryName;

// The folder of a Java home (or of its "jre" folder) that holds the VM folders.
// Windows: "bin" (<home>\bin\server\jvm.dll). Linux: "lib" (<home>/lib/server/libjvm.so).
extern const std::wstring_view kVmFolderParent;

// The Java compiler in a home's "bin" folder; its presence marks a development kit.
// Windows: "javac.exe". Linux: "javac".
extern const std::wstring_view kJavaCompilerName;

// The java program in a home's "bin" folder, which makes a class-data archive from a recorded configuration.
// Windows: "java.exe". Linux: "java".
extern const std::wstring_view kJavaProgramName;

// The folders whose subfolders may be Java homes installed without a registry entry (zip installs, installers
// that write no key, every Java home on Linux).
// Windows: "Java", "Eclipse Adoptium", "Microsoft", "Zulu", "BellSoft", "Amazon Corretto" and "Semeru" below
// %ProgramFiles% (none when that variable is not set). Linux: "/usr/lib/jvm".
std::vector<std::wstring> installedJavaFolders();

// The folder inside a development kit of the older layout that holds its runtime. "jre" on every system.
inline constexpr std::wstring_view kEmbeddedJreFolder = L"jre";

} // namespace platform
