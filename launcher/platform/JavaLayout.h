#pragma once

#include <string_view>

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

// The folder inside a development kit of the older layout that holds its runtime. "jre" on every system.
inline constexpr std::wstring_view kEmbeddedJreFolder = L"jre";

} // namespace platform
