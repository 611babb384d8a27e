#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Reading the registry of installed Java runtimes and development kits, read only, under
// HKEY_LOCAL_MACHINE.
//
// Windows: RegOpenKeyExW(KEY_READ, no view flag), RegEnumKeyExW, RegQueryValueExW, RegCloseKey.
// Linux: there is no registry. The Java homes in /usr/lib/jvm that hold a "release" file are presented as
// subkeys of "SOFTWARE\JavaSoft\JDK" (a home with bin/javac) and "SOFTWARE\JavaSoft\JRE" (the others), in
// name order; a subkey's name is the home's JAVA_VERSION without its quotes and its value "JavaHome" is the
// home's path. A symbolic link that leads to a home already listed under its own name is an alias and is not
// listed again; when two homes give the same version under one key, the first in name order stands (a key
// cannot hold two subkeys of one name). Every other key cannot be opened.
namespace platform {

// The system's state of one open key.
struct OpenRegistryKey;

struct RegistryKeyCloser {
    // Windows: RegCloseKey.
    void operator()(OpenRegistryKey* key) const;
};

// An open key, closed when it goes.
using RegistryKey = std::unique_ptr<OpenRegistryKey, RegistryKeyCloser>;

// Opens path (backslash-separated, under HKEY_LOCAL_MACHINE) for reading; null when it cannot be opened.
RegistryKey openLocalMachineKey(const std::wstring& path);

// The name of the subkey at index, given room for capacity characters (the terminating NUL included);
// false when there is no such subkey, the name does not fit, or the call fails for any other reason.
bool enumerateSubkey(OpenRegistryKey& key, std::uint32_t index, std::size_t capacity, std::wstring& name);

// The data of value name, taken as wide text up to its first NUL whatever its registry type, given room for
// capacity characters (the terminating NUL included); false when the value is missing, does not fit or
// cannot be read.
bool queryValue(OpenRegistryKey& key, const std::wstring& name, std::size_t capacity, std::wstring& value);

} // namespace platform
