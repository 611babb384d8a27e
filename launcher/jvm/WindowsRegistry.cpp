// Registered Java runtimes and development kits, read through the platform's registry or a test's double.
#include "jvm/WindowsRegistry.h"

#include "base/ErrorReporting.h"
#include "jvm/JvmMessages.h"
#include "platform/Registry.h"

namespace {

constexpr std::wstring_view kJavaHomeValue = L"JavaHome";

// Owns the opened key for as long as the reader lives. Both reads dereference m_key, so it must
// not be null; PlatformRegistry::open ensures that.
class PlatformKeyReader : public RegistryKeyReader {
public:
    explicit PlatformKeyReader(platform::RegistryKey key) : m_key(std::move(key)) {}
    bool subkeyName(std::uint32_t index, std::size_t capacity, std::wstring& name) override {
        return platform::enumerateSubkey(*m_key, index, capacity, name);
    }
    bool value(const std::wstring& name, std::size_t capacity, std::wstring& value) override {
        return platform::queryValue(*m_key, name, capacity, value);
    }

private:
    platform::RegistryKey m_key;
};

class PlatformRegistry : public RegistryAccess {
public:
    std::unique_ptr<RegistryKeyReader> open(RegistryRoot root, const std::wstring& path) const override {
        platform::RegistryKey key = platform::openKey(root, path);
        if (!key) {
            return nullptr;
        }
        return std::make_unique<PlatformKeyReader>(std::move(key));
    }
};

} // namespace

// The one instance is built on the first call and lasts until the process ends. WindowsRegistry
// keeps only a reference to its access object, so it can hold this one at any time.
const RegistryAccess& platformRegistry() {
    static const PlatformRegistry registry;
    return registry;
}

void WindowsRegistry::getJvmPaths(const std::wstring& keyPath, const std::wstring& javaBundle,
                                  std::vector<JVM>& jvms, HomeLayout layout, RegistryRoot root) const {
    guarded(HandlerForm::passing, jvmmsg::kRegistryContext, [&] {
        // The whole list is read before the first candidate is added, so a failure while reading
        // leaves jvms as it was. The empty homeSubkey makes the value come from the version's own
        // subkey: "17" below keyPath with JavaHome "C:\J" gives version "17" and home "C:\J".
        for (const RegisteredHome& home : getRegisteredHomes(root, keyPath, L"", kJavaHomeValue)) {
            JVM jvm;
            jvm.setJavaBundle(javaBundle);
            jvm.setJavaHomePath(home.javaHome);
            jvm.setVersion(home.subkeyName);
            jvm.setHomeLayout(layout);
            jvms.push_back(std::move(jvm));
        }
    });
}

std::vector<RegisteredHome> WindowsRegistry::getRegisteredHomes(RegistryRoot root,
                                                                const std::wstring& keyPath,
                                                                std::wstring_view homeSubkey,
                                                                std::wstring_view homeValue) const {
    return guarded(HandlerForm::passing, jvmmsg::kRegistryContext, [&] {
        std::vector<RegisteredHome> homes;
        const std::unique_ptr<RegistryKeyReader> key = m_access.open(root, keyPath);
        if (!key) {
            return homes;
        }
        std::wstring name;
        // Indexes run up from 0 until subkeyName returns false. Windows limits a key name to 255
        // characters, so kNameCapacity has room for it and its NUL.
        for (std::uint32_t index = 0; key->subkeyName(index, kNameCapacity, name); ++index) {
            if (name.empty()) {
                continue;
            }
            // homeSubkey is appended with no separator, so one that is not empty must begin with a
            // backslash: keyPath "K", name "17" and homeSubkey "\A" read from "K\17\A". The value
            // is read through a key opened anew by its full path, while the key being enumerated
            // stays open.
            std::wstring javaHome =
                getValue(keyPath + L"\\" + name + std::wstring(homeSubkey), std::wstring(homeValue), root);
            if (!javaHome.empty()) {
                // The name is copied because the next pass reuses its buffer; the home is not
                // needed again and is moved.
                homes.push_back({name, std::move(javaHome)});
            }
        }
        return homes;
    });
}

std::wstring WindowsRegistry::getValue(const std::wstring& keyPath, const std::wstring& valueName,
                                       RegistryRoot root) const {
    return guarded(HandlerForm::passing, jvmmsg::kRegistryContext, [&] {
        const std::unique_ptr<RegistryKeyReader> key = m_access.open(root, keyPath);
        std::wstring value;
        // A failed read returns a fresh empty string, not whatever the read may have left in
        // value. Callers therefore cannot tell a missing key, an unreadable value and an empty one
        // apart.
        if (!key || !key->value(valueName, kValueCapacity, value)) {
            return std::wstring();
        }
        return value;
    });
}
