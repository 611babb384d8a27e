// Regression of a fuzzing finding: an identity text that is not valid UTF-8 (any byte can come from a command
// line; on Windows a character such as Ä arrives as one byte of the ANSI code page) made the change end the
// process while the new inventory was written. The change must end with a result code: either the text is
// refused and the inventory stays byte for byte, or it is stored and reads back unchanged.
//
// The inputs are the fuzzer's, kept in fixtures/: qomcmd command lines, one word a line.

#include "vrk/vrk.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The value of the word "name=..." of a fixture's command line.
std::string wordValue(const std::string& commandLine, const std::string& name) {
    std::istringstream words(commandLine);
    std::string word;
    while (std::getline(words, word)) {
        if (word.rfind(name + "=", 0) == 0) {
            return word.substr(name.size() + 1);
        }
    }
    return {};
}

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return ::getpid();
#endif
}

void setHome(const fs::path& home) {
#ifdef _WIN32
    _putenv_s("VRK_HOME", home.string().c_str());
#else
    ::setenv("VRK_HOME", home.c_str(), 1);
#endif
}

// Two drives of privilege 4 and a turbo device over them.
const char* const kInventory = R"({
  "devices": [
    {"opsName": "gen4sas", "deviceName": "drive0", "drivePrivilege": 4, "info": {"serialNumber": "OLD0"}},
    {"opsName": "gen4sas", "deviceName": "drive2", "drivePrivilege": 4, "info": {"serialNumber": "OLD2"}},
    {"opsName": "gen4sas", "deviceName": "drive3", "drivePrivilege": 4, "info": {"serialNumber": "OLD3"}},
    {"opsName": "turbo", "deviceName": "t0", "members": ["gen4sas:drive2", "gen4sas:drive3"]}
  ]
}
)";

std::string serialOf(const char* target) {
    QomGetInfoArgs args{};
    std::strncpy(args.target, target, sizeof args.target - 1);
    auto* result = new QomGetInfoResult{};
    const std::uint32_t code = qomApiGetInfo(&args, result);
    std::string serial =
        code == QOM_RESULT_SUCCESS ? result->serialNumber : "(result " + std::to_string(code) + ")";
    delete result;
    return serial;
}

class InvalidUtf8Text : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_home = fs::temp_directory_path() / ("movra-vrk-text-" + std::to_string(processId()));
        fs::create_directories(m_home);
        std::ofstream(m_home / "vrkinventory.json", std::ios::binary) << kInventory;
        setHome(m_home);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }
    fs::path m_home;
};

TEST_P(InvalidUtf8Text, SetSerialEndsWithAResult) {
    const std::string commandLine = readWhole(fs::path(MOVRA_TEST_SOURCE_DIR) / "fixtures" / GetParam());
    const std::string target = wordValue(commandLine, "target");
    const std::string serial = wordValue(commandLine, "serialNumber");
    ASSERT_FALSE(target.empty());

    // A turbo target is changed member by member, as qomcmd's fan-out does.
    std::vector<std::string> devices{target};
    if (target == "turbo:t0") {
        devices = {"gen4sas:drive2", "gen4sas:drive3"};
    }
    for (const std::string& device : devices) {
        const std::string before = readWhole(m_home / "vrkinventory.json");
        QomSetSerialArgs args{};
        std::strncpy(args.target, device.c_str(), sizeof args.target - 1);
        std::strncpy(args.serialNumber, serial.c_str(), sizeof args.serialNumber - 1);
        QomSetSerialResult result{};
        const std::uint32_t code = qomApiSetSerial(&args, &result);
        if (code == QOM_RESULT_SUCCESS) {
            EXPECT_EQ(serialOf(device.c_str()), std::string(args.serialNumber)) << device;
        } else {
            EXPECT_EQ(readWhole(m_home / "vrkinventory.json"), before) << device;
        }
    }
    EXPECT_EQ(serialOf("gen4sas:drive0"), "OLD0");
}

INSTANTIATE_TEST_SUITE_P(FuzzFindings, InvalidUtf8Text,
                         ::testing::Values("set-serial-invalid-utf8", "set-serial-invalid-utf8-turbo"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

} // namespace
