#pragma once

#include "config/JVM.h"
#include "platform/Registry.h"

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

using platform::RegistryRoot;

// Where keys are opened: the system's registry (platformRegistry), or in tests a double that holds keys and
// values in memory.
class RegistryAccess {
public:
    virtual ~RegistryAccess() = default;
    // The key at path under root, or null when it cannot be opened.
    virtual std::unique_ptr<RegistryKeyReader> open(RegistryRoot root, const std::wstring& path) const = 0;
};

// One installation a registry key lists: the name of its subkey and the Java home it names.
struct RegisteredHome {
    std::wstring subkeyName;
    std::wstring javaHome;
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

    // Appends one candidate per subkey of keyPath under root (its name the version, its "JavaHome" value the
    // Java home) with the bundle word and the home layout given, in enumeration order. A key that cannot be
    // opened and a subkey without a readable "JavaHome" add nothing.
    void getJvmPaths(const std::wstring& keyPath, const std::wstring& javaBundle, std::vector<JVM>& jvms,
                     HomeLayout layout = HomeLayout::classic,
                     RegistryRoot root = RegistryRoot::localMachine) const;

    // The installations below keyPath under root, in enumeration order: for each subkey, the value homeValue
    // of the key at the subkey's path followed by homeSubkey (empty: the subkey itself). A key that cannot be
    // opened, and a subkey whose value is empty or unreadable, add nothing.
    std::vector<RegisteredHome> getRegisteredHomes(RegistryRoot root, const std::wstring& keyPath,
                                                   std::wstring_view homeSubkey,
                                                   std::wstring_view homeValue) const;

    // The value valueName of the key at keyPath (under HKEY_LOCAL_MACHINE unless root says otherwise), empty
    // when the key or the value cannot be read.
    std::wstring getValue(const std::wstring& keyPath, const std::wstring& valueName,
                          RegistryRoot root = RegistryRoot::localMachine) const;

private:
    const RegistryAccess& m_access;
};
