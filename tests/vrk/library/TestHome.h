/*
 * Gives each test a folder of its own and points VRK_HOME at it, so that no test sees another's
 * files. TestHome makes the folder when constructed and removes it when destroyed; in between, its
 * methods write and read the files there by fixed names. The device functions build JSON entries
 * that inventoryOf gathers into the document writeInventory saves. The environment belongs to the
 * whole process, so the home made last is the one VRK_HOME names.
 */
#pragma once

// A private default path for one test: a fresh folder named by VRK_HOME, with helpers to write the inventory
// and the privilege file and to read the inventory back.

#include "vrk/vrk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vrktest {

inline void setEnvironment(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnvironment(const char* name) {
#if defined(_WIN32)
    // On Windows an empty value removes the variable.
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

inline std::string readText(const std::filesystem::path& path) {
    // Binary mode keeps line ends and byte order marks as they are on disk. A file that cannot be
    // opened gives an empty string, not an error.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    // Old content is dropped, and the stream closes on return, so the next reader finds the whole
    // text.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

class TestHome {
public:
    TestHome() {
        // Null when no test is running, so a TestHome must be made inside a test or as a fixture
        // member, not as a global.
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name show whose folder it is, as in vrk-Suite-Name-123; the random number
        // keeps runs at the same time apart.
        m_path = std::filesystem::temp_directory_path() /
                 ("vrk-" + std::string(test->test_suite_name()) + "-" + test->name() + "-" +
                  std::to_string(std::random_device{}()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        setEnvironment("VRK_HOME", m_path.string());
    }
    ~TestHome() {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do. A file still held open may leave the folder behind.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the folder while the first object still uses it.
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path file(const std::string& name) const { return m_path / name; }

    void writeInventory(const nlohmann::json& inventory) const {
        writeText(file("vrkinventory.json"), inventory.dump(2));
    }
    // Takes the text as it stands, so a test can also write an inventory that is not valid JSON.
    void writeInventoryText(const std::string& text) const { writeText(file("vrkinventory.json"), text); }
    nlohmann::json readInventory() const {
        // Throws when the file is missing or is not JSON, which fails the calling test.
        return nlohmann::json::parse(readText(file("vrkinventory.json")));
    }
    // Whether a new inventory (written under a name of the library's choosing) lies beside the inventory.
    bool hasNewInventory() const {
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix; vrkinventory.json itself does not match.
            if (entry.path().filename().string().rfind("vrkinventory.json.new-", 0) == 0) {
                return true;
            }
        }
        return false;
    }
    void writePrivilege(unsigned level) const {
        writeText(file("vrkprivilege.json"), nlohmann::json{{"hostPrivilege", level}}.dump());
    }

private:
    std::filesystem::path m_path;
};

// Small devices of each family; sections can be added by the test.
inline nlohmann::json sasDevice(const std::string& name) {
    // Serial numbers come from the device name, drive0 giving S-drive0, so devices with different
    // names differ in serial too. Usable and default capacity start equal.
    return {{"opsName", "gen4sas"},
            {"deviceName", name},
            {"info",
             {{"vendorId", "MOVRA"},
              {"productId", "MV4000S"},
              {"serialNumber", "S-" + name},
              {"firmwareVersion", "4.2.1"},
              {"usableCapacityInSectors", 2000000},
              {"defaultCapacityInSectors", 2000000},
              {"userMin", 1000},
              {"userMax", 2000000},
              {"sectorSize", 512},
              {"supportedSectorSizes", {512, 4096}},
              {"supportedDifLevels", {"dif0", "dif1"}},
              {"driveType", "sasSsd"}}},
            {"log", "log of " + name + "\n"}};
}

inline nlohmann::json sataDevice(const std::string& name) {
    // Leaves out capacity, sector size and firmware version, unlike the SAS device.
    return {{"opsName", "orca"},
            {"deviceName", name},
            {"info",
             {{"vendorId", "ATA"},
              {"productId", "ORCA960"},
              {"serialNumber", "O-" + name},
              {"driveType", "sataSsd"}}}};
}

inline nlohmann::json zulnDevice(const std::string& name) {
    // Has no serial number and no drive type, for tests of a device that does not state them.
    return {{"opsName", "ZULN"},
            {"deviceName", name},
            {"info",
             {{"vendorId", "ZULN"},
              {"productId", "Z7"},
              {"firmwareVersion", "Z7.00"},
              {"sectorSize", 4096},
              {"usableCapacityInSectors", 1000},
              {"defaultCapacityInSectors", 1000}}}};
}

// Has no info section; it lists the names of its members, whose own entries the test adds
// separately.
inline nlohmann::json turboDevice(const std::string& name, const std::vector<std::string>& members) {
    return {{"opsName", "turbo"}, {"deviceName", name}, {"members", members}};
}

inline nlohmann::json inventoryOf(const std::vector<nlohmann::json>& devices) {
    nlohmann::json inventory = nlohmann::json::object();
    // An empty list gives an empty array here, not null.
    inventory["devices"] = devices;
    return inventory;
}

// Copies text into a fixed record field.
template <size_t Size> void setField(char (&field)[Size], const std::string& text) {
    // Clears what the field held and supplies the ending zero. At most Size - 1 bytes follow, so a
    // field of 8 given "abcdefghij" holds "abcdefg" and a zero.
    std::memset(field, 0, Size);
    std::memcpy(field, text.data(), std::min(text.size(), Size - 1));
}

} // namespace vrktest
