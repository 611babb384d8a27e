#pragma once

#include "../support/ReportCapture.h"
#include "jvm/WindowsRegistry.h"
#include "platform/FileSystem.h"
#include "platform/JavaLayout.h"
#include "platform/Process.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A path written the Windows way ("C:\Java\jdk\jre\bin\server\jvm.dll") in this system's form: on Linux the
// separators become "/", a "bin" element the VM folder parent "lib" and "jvm.dll" "libjvm.so".
inline std::wstring native(const std::wstring& windowsPath) {
    std::wstring result;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = windowsPath.find(L'\\', start);
        std::wstring element = windowsPath.substr(start, end == std::wstring::npos ? end : end - start);
        if (element == L"bin") {
            element = platform::kVmFolderParent;
        } else if (element == L"jvm.dll") {
            element = platform::kJvmLibraryName;
        }
        result += element;
        if (end == std::wstring::npos) {
            return result;
        }
        result += platform::kPathSeparator;
        start = end + 1;
    }
}

// The registry as a faithful double: keys hold subkeys in the order they were added and values by name; a
// name or value that does not fit the room the reader gives is refused, as the system's calls refuse it.
// Keys are under HKEY_LOCAL_MACHINE unless a root is given.
class InMemoryRegistry : public RegistryAccess {
public:
    // Adds the key at path and its parents (each parent lists its child once, in order of addition).
    void addKey(const std::wstring& path, RegistryRoot root = RegistryRoot::localMachine) {
        const std::size_t cut = path.rfind(L'\\');
        if (m_keys.count({root, path}) == 0 && cut != std::wstring::npos) {
            const std::wstring parent = path.substr(0, cut);
            addKey(parent, root);
            m_keys[{root, parent}].subkeys.push_back(path.substr(cut + 1));
        }
        m_keys[{root, path}];
    }
    void setValue(const std::wstring& path, const std::wstring& name, const std::wstring& value,
                  RegistryRoot root = RegistryRoot::localMachine) {
        addKey(path, root);
        m_keys[{root, path}].values[name] = value;
    }
    // Registers a version under one of the Java keys with its "JavaHome".
    void addJava(const std::wstring& key, const std::wstring& version, const std::wstring& javaHome,
                 RegistryRoot root = RegistryRoot::localMachine) {
        setValue(key + L"\\" + version, L"JavaHome", javaHome, root);
    }

    std::unique_ptr<RegistryKeyReader> open(RegistryRoot root, const std::wstring& path) const override {
        ++m_opens;
        const auto key = m_keys.find({root, path});
        if (key == m_keys.end()) {
            return nullptr;
        }
        return std::make_unique<Reader>(key->second);
    }
    int opens() const { return m_opens; }

private:
    struct Key {
        std::vector<std::wstring> subkeys;
        std::map<std::wstring, std::wstring> values;
    };
    class Reader : public RegistryKeyReader {
    public:
        explicit Reader(const Key& key) : m_key(key) {}
        bool subkeyName(std::uint32_t index, std::size_t capacity, std::wstring& name) override {
            if (index >= m_key.subkeys.size() || m_key.subkeys[index].size() >= capacity) {
                return false;
            }
            name = m_key.subkeys[index];
            return true;
        }
        bool value(const std::wstring& name, std::size_t capacity, std::wstring& value) override {
            const auto found = m_key.values.find(name);
            if (found == m_key.values.end() || found->second.size() >= capacity) {
                return false;
            }
            value = found->second.substr(0, found->second.find(L'\0'));
            return true;
        }

    private:
        const Key& m_key;
    };

    std::map<std::pair<RegistryRoot, std::wstring>, Key> m_keys;
    mutable int m_opens = 0;
};

inline constexpr const wchar_t* kKitKey = L"SOFTWARE\\JavaSoft\\Java Development Kit";
inline constexpr const wchar_t* kRuntimeKey = L"SOFTWARE\\JavaSoft\\Java Runtime Environment";
inline constexpr const wchar_t* kModernKitKey = L"SOFTWARE\\JavaSoft\\JDK";
inline constexpr const wchar_t* kModernRuntimeKey = L"SOFTWARE\\JavaSoft\\JRE";

// A real folder of Java homes for one test, removed at its end.
class JavaHomes {
public:
    JavaHomes() {
        static std::atomic<int> counter{0};
        m_root = std::filesystem::temp_directory_path() /
                 ("movra-jvm-" + std::to_string(platform::getCurrentProcessId()) + "-" +
                  std::to_string(counter++));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
    }
    ~JavaHomes() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    JavaHomes(const JavaHomes&) = delete;
    JavaHomes& operator=(const JavaHomes&) = delete;

    // The folder that holds the homes.
    std::wstring root() const { return m_root.wstring(); }
    // The path of home name (not created).
    std::wstring home(const std::wstring& name) const { return (m_root / name).wstring(); }
    // Writes the release file of home name with its JAVA_VERSION, and the Java compiler of a development kit.
    void addRelease(const std::wstring& name, const std::string& version, bool developmentKit) const {
        std::filesystem::create_directories(std::filesystem::path(home(name)) / "bin");
        std::ofstream(std::filesystem::path(home(name)) / "release")
            << "JAVA_VERSION=\"" << version << "\"\n";
        if (developmentKit) {
            std::ofstream(std::filesystem::path(home(name)) / "bin" /
                          std::wstring(platform::kJavaCompilerName))
                .put('x');
        }
    }
    // Creates the VM library of home name in the folder given the Windows way ("jre\bin\server").
    std::wstring addVm(const std::wstring& name, const std::wstring& vmFolder) const {
        const std::filesystem::path folder = std::filesystem::path(home(name)) / native(vmFolder);
        std::filesystem::create_directories(folder);
        const std::filesystem::path library = folder / std::wstring(platform::kJvmLibraryName);
        std::ofstream(library).put('x');
        return library.wstring();
    }

private:
    std::filesystem::path m_root;
};

// Runs the failure reporting in the test process (through ReportCapture) under the default error settings.
class ReportingTest : public testing::Test {
protected:
    void SetUp() override {
        g_errorDefaultText = basemsg::kErrorDefaultText;
        g_errorShowDetail = true;
    }

    // Runs work, which must end in one report with exit code 1; returns the text shown.
    template <typename Work> std::wstring reportOf(Work&& work) {
        m_capture.clear();
        const Report report = m_capture.run(std::forward<Work>(work));
        if (report.exitCode == -1) {
            ADD_FAILURE() << "no failure was reported";
            return {};
        }
        EXPECT_EQ(report.exitCode, 1);
        EXPECT_EQ(m_capture.boxes().size(), 1u);
        return m_capture.boxes().empty() ? std::wstring() : m_capture.boxes().front().text;
    }
    // The style of the last box shown, and the pages offered, since the last reportOf.
    unsigned lastStyle() const { return m_capture.boxes().empty() ? 0 : m_capture.boxes().back().style; }
    const std::vector<std::wstring>& offeredPages() const { return m_capture.offeredPages(); }
    // The text shown for a failure with message under the default settings.
    static std::wstring detail(const std::wstring& message) {
        return basemsg::kErrorDefaultText + (L" " + message);
    }

private:
    ReportCapture m_capture;
};
