#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Reading the registry of installed Java runtimes and development kits, read only, under
// HKEY_LOCAL_MACHINE (machine-wide installs) or HKEY_CURRENT_USER (per-user installs).
//
// Windows: RegOpenKeyExW(KEY_READ | KEY_WOW64_64KEY: the 64-bit view, where the 64-bit VMs that this program
// can load are registered), RegEnumKeyExW, RegQueryValueExW, RegCloseKey.
// Linux: there is no registry; no key can be opened (the Java homes are found by the folder scan of
// jvm/InstalledJavaFolders.h).
namespace platform {

// The two roots that installers register Java under.
enum class RegistryRoot {
    localMachine, // HKEY_LOCAL_MACHINE
    currentUser,  // HKEY_CURRENT_USER
};

// The system's state of one open key.
struct OpenRegistryKey;

struct RegistryKeyCloser {
    // Windows: RegCloseKey.
    void operator()(OpenRegistryKey* key) const;
};

// An open key, closed when it goes.
using RegistryKey = std::unique_ptr<OpenRegistryKey, RegistryKeyCloser>;

// Opens path (backslash-separated, under root) for reading; null when it cannot be opened.
RegistryKey openKey(RegistryRoot root, const std::wstring& path);

// The name of the subkey at index, given room for capacity characters (the terminating NUL included);
// false when there is no such subkey, the name does not fit, or the call fails for any other reason.
bool enumerateSubkey(OpenRegistryKey& key, std::uint32_t index, std::size_t capacity, std::wstring& name);

// The data of value name, taken as wide text up to its first NUL whatever its registry type, given room for
// capacity characters (the terminating NUL included); false when the value is missing, does not fit or
// cannot be read.
bool queryValue(OpenRegistryKey& key, const std::wstring& name, std::size_t capacity, std::wstring& value);

} // namespace platform
