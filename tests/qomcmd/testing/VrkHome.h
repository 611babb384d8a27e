// A library home for one test: a fresh folder with a small inventory, named by VRK_HOME while the object
// lives. Shared by the qomcmd test areas.
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

class VrkHome {
public:
    explicit VrkHome(int hostPrivilege) {
        static std::atomic<int> serial{0};
        const auto id = std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(serial++);
        m_folder = std::filesystem::temp_directory_path() / ("qomcmd-test-" + id);
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        writeInventory(hostPrivilege);
        setVariable(m_folder.string());
    }
    VrkHome(const VrkHome&) = delete;
    VrkHome& operator=(const VrkHome&) = delete;
    ~VrkHome() {
        setVariable("");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    const std::filesystem::path& folder() const { return m_folder; }

    // Writes a file of the given size (bytes 0, 1, 2, ... modulo 251) into the home folder.
    std::filesystem::path writeFile(const std::string& name, std::size_t size) const {
        const auto path = m_folder / name;
        std::ofstream file(path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i) {
            file.put(static_cast<char>(i % 251));
        }
        return path;
    }

private:
    // No devices; the host privilege comes from the library's privilege file.
    void writeInventory(int hostPrivilege) const {
        std::ofstream inventory(m_folder / "vrkinventory.json", std::ios::binary);
        inventory << "{\"devices\": []}\n";
        std::ofstream privilege(m_folder / "vrkprivilege.json", std::ios::binary);
        privilege << "{\"hostPrivilege\": " << hostPrivilege << "}\n";
    }

    static void setVariable(const std::string& value) {
#if defined(_WIN32)
        _putenv_s("VRK_HOME", value.c_str());
#else
        if (value.empty()) {
            unsetenv("VRK_HOME");
        } else {
            setenv("VRK_HOME", value.c_str(), 1);
        }
#endif
    }

    std::filesystem::path m_folder;
};
