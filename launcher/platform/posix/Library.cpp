/*
 * Wraps the dynamic loader, and answers the calls that need no work here with success or an empty
 * list.
 */
#include "platform/Library.h"

#include "platform/Text.h"

#include <dlfcn.h>

namespace platform {

LibraryHandle loadLibrary(const std::wstring& path) {
    const auto bytes = encodeUtf8(path);
    // A path without a UTF-8 form gives null, just as a failed dlopen does.
    if (!bytes) {
        return nullptr;
    }
    // The VM is never unloaded for real: its threads and exit handlers outlive DestroyJavaVM.
    return dlopen(bytes->c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

void* findLibraryExport(LibraryHandle library, const char* name) {
    return library == nullptr ? nullptr : dlsym(library, name);
}

// Gives up one dlopen reference; RTLD_NODELETE keeps the library mapped even after the last.
void freeLibrary(LibraryHandle library) {
    if (library != nullptr) {
        dlclose(library);
    }
}

bool setLibrarySearchFolder(const std::wstring&) {
    return true;
}

std::vector<std::wstring> getJavaCRuntimePaths(const std::wstring&) {
    return {};
}

std::wstring getSplashLibraryPath(const std::wstring& javaHome) {
    return javaHome + L"/lib/libsplashscreen.so";
}

} // namespace platform
