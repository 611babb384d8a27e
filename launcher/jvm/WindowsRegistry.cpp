// Registered Java runtimes and development kits, read through the platform's registry or a test's double.
#include "jvm/WindowsRegistry.h"

#include "core/ErrorReporting.h"
#include "jvm/JvmMessages.h"
#include "platform/Registry.h"

namespace {

constexpr const wchar_t* kJavaHomeValue = L"JavaHome";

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
    std::unique_ptr<RegistryKeyReader> open(const std::wstring& path) const override {
        platform::RegistryKey key = platform::openLocalMachineKey(path);
        if (!key) {
            return nullptr;
        }
        return std::make_unique<PlatformKeyReader>(std::move(key));
    }
};

} // namespace

const RegistryAccess& platformRegistry() {
    static const PlatformRegistry registry;
    return registry;
}

void WindowsRegistry::getJvmPaths(const std::wstring& keyPath, const std::wstring& javaBundle,
                                  std::vector<JVM>& jvms, HomeLayout layout) const {
    guarded(HandlerForm::passing, jvmmsg::kRegistryContext, [&] {
        const std::unique_ptr<RegistryKeyReader> key = m_access.open(keyPath);
        if (!key) {
            return;
        }
        std::wstring name;
        for (std::uint32_t index = 0; key->subkeyName(index, kNameCapacity, name); ++index) {
            if (name.empty()) {
                continue;
            }
            const std::wstring javaHome = getValue(keyPath + L"\\" + name, kJavaHomeValue);
            if (javaHome.empty()) {
                continue;
            }
            JVM jvm;
            jvm.setJavaBundle(javaBundle);
            jvm.setJavaHomePath(javaHome);
            jvm.setVersion(name);
            jvm.setHomeLayout(layout);
            jvms.push_back(std::move(jvm));
        }
    });
}

std::wstring WindowsRegistry::getValue(const std::wstring& keyPath, const std::wstring& valueName) const {
    return guarded(HandlerForm::passing, jvmmsg::kRegistryContext, [&] {
        const std::unique_ptr<RegistryKeyReader> key = m_access.open(keyPath);
        std::wstring value;
        if (!key || !key->value(valueName, kValueCapacity, value)) {
            return std::wstring();
        }
        return value;
    });
}
