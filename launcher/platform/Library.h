#pragma once

#include <string>
#include <vector>

// Shared libraries loaded at run time: the Java VM, its C runtime and its splash library.
namespace platform {

// A loaded library; null when none.
using LibraryHandle = void*;

// Windows: LoadLibraryW. Linux: dlopen (now, global, never unmapped). Null when the library cannot be loaded.
LibraryHandle loadLibrary(const std::wstring& path);

// Windows: GetProcAddress. Linux: dlsym. Null when the library has no such export.
void* findLibraryExport(LibraryHandle library, const char* name);

// Windows: FreeLibrary. Linux: dlclose.
void freeLibrary(LibraryHandle library);

// Adds folder to the search for the dependencies of the libraries loaded afterwards. Windows:
// SetDllDirectoryW, which also takes the current directory out of that search; false when it fails. Linux:
// nothing to do, the VM library finds its own through its run path; true.
bool setLibrarySearchFolder(const std::wstring& folder);

// The Java runtime's C libraries to preload, in the order tried until one loads. Windows:
// home\bin\msvcr71.dll, then home\bin\msvcr100.dll. Linux: none.
std::vector<std::wstring> getJavaCRuntimePaths(const std::wstring& javaHome);

// The Java runtime's splash library. Windows: home\bin\splashscreen.dll. Linux: home/lib/libsplashscreen.so.
std::wstring getSplashLibraryPath(const std::wstring& javaHome);

} // namespace platform
