#pragma once

#include "jvm/JVM.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One open key as WindowsRegistry reads it.
class RegistryKeyReader {
public:
    virtual ~RegistryKeyReader() = default;
    // The name of the subkey at index with room for capacity characters (NUL included); false when there is
    // none, it does not fit, or the read fails.
    virtual bool subkeyName(std::uint32_t index, std::size_t capacity, std::wstring& name) = 0;
    // A value as wide text with room for capacity characters (NUL included); false when missing, too long or
    // unreadable.
    virtual bool value(const std::wstring& name, std::size_t capacity, std::wstring& value) = 0;
};

// Where keys under HKEY_LOCAL_MACHINE are opened: the system's registry (platformRegistry), or in tests a
// double that holds keys and values in memory.
class RegistryAccess {
public:
    virtual ~RegistryAccess() = default;
    // The key at path, or null when it cannot be opened.
    virtual std::unique_ptr<RegistryKeyReader> open(const std::wstring& path) const = 0;
};

// The system's registry (platform/Registry.h).
const RegistryAccess& platformRegistry();

// Reads the registered Java runtimes and development kits.
class WindowsRegistry {
public:
    explicit WindowsRegistry(const RegistryAccess& access = platformRegistry()) : m_access(access) {}
    virtual ~WindowsRegistry() = default;

    // Room given to a subkey name and to a value, terminating NUL included.
    static constexpr std::size_t kNameCapacity = 260;
    static constexpr std::size_t kValueCapacity = 260;

    // Appends one candidate per subkey of keyPath (its name the version, its "JavaHome" value the Java home)
    // with the bundle word and the home layout given, in enumeration order. A key that cannot be opened and a
    // subkey without a readable "JavaHome" add nothing.
    void getJvmPaths(const std::wstring& keyPath, const std::wstring& javaBundle, std::vector<JVM>& jvms,
                     HomeLayout layout = HomeLayout::classic) const;

    // The value valueName of the key at keyPath, empty when the key or the value cannot be read.
    std::wstring getValue(const std::wstring& keyPath, const std::wstring& valueName) const;

private:
    const RegistryAccess& m_access;
};
