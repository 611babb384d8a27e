/*
 * Wraps the Win32 calls that load, search and free libraries, and joins runtime and splash library
 * paths below a Java home.
 */
#include "platform/Library.h"

#include <windows.h>

namespace platform {

LibraryHandle loadLibrary(const std::wstring& path) {
    return LoadLibraryW(path.c_str());
}

void* findLibraryExport(LibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void freeLibrary(LibraryHandle library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

bool setLibrarySearchFolder(const std::wstring& folder) {
    // The folder is one setting for the whole process: each successful call replaces the folder
    // set before.
    return SetDllDirectoryW(folder.c_str()) != FALSE;
}

std::vector<std::wstring> getJavaCRuntimePaths(const std::wstring& javaHome) {
    return {javaHome + L"\\bin\\msvcr71.dll", javaHome + L"\\bin\\msvcr100.dll"};
}

std::wstring getSplashLibraryPath(const std::wstring& javaHome) {
    return javaHome + L"\\bin\\splashscreen.dll";
}

} // namespace platform
