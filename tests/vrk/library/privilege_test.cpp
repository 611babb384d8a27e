// Host and drive privileges, the capabilities they give with the device's family, and the library's own
// refusal of what the privilege does not allow.

#include "TestHome.h"
#include "TrustFixtures.h"
#include "vrk/vrk.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using vrktest::hostPrivilege;
using vrktest::setField;

// The privilege is an argument here, so the capability table can try levels 1 to 4 without writing
// a privilege file.
QomCapabilities capabilities(int privilege, const char* target) {
    QomCapabilities record{};
    EXPECT_EQ(qomGetDeviceCapabilities(privilege, target, &record), QOM_RESULT_SUCCESS);
    return record;
}

// Returns the library's result code unchecked, because callers expect refusals as well as
// successes. The fixed text differs from the inventory's "S-drive0", so a write that got through
// would show.
uint32_t setSerial(const std::string& target) {
    QomSetSerialArgs args{};
    setField(args.target, target);
    setField(args.serialNumber, "CHANGED");
    QomSetSerialResult result{};
    return qomApiSetSerial(&args, &result);
}

uint32_t sanitize(const std::string& target, uint32_t type) {
    QomSanitizeArgs args{};
    setField(args.target, target);
    args.sanitizeType = type;
    QomSanitizeResult result{};
    return qomApiSanitize(&args, &result);
}

// GoogleTest builds a new fixture object for each test, so SetUp writes the inventory again before
// every one.
class Privilege : public testing::Test {
protected:
    // Order matters: a later test reads devices[0] as drive0. drive0 keeps the defaults, drive1
    // carries its own privilege 4, and drive2 overrides two capabilities, one by text and one by
    // number. t0 names an SAS and a SATA drive together, so its capabilities can be compared with
    // those of both.
    void SetUp() override {
        json elevated = vrktest::sasDevice("drive1");
        elevated["drivePrivilege"] = 4;
        json restricted = vrktest::sasDevice("drive2");
        restricted["capabilities"] = {{"GetLog", "notSupported"}, {"SetCacheLineFlushSize", 2}};
        home.writeInventory(vrktest::inventoryOf(
            {vrktest::sasDevice("drive0"), elevated, restricted, vrktest::sataDevice("drive3"),
             vrktest::zulnDevice("nvme0"), vrktest::turboDevice("t0", {"gen4sas:drive0", "orca:drive3"})}));
    }
    vrktest::TestHome home;
};

TEST_F(Privilege, HostPrivilegeComesFromThePrivilegeFile) {
    // Expected levels: files giving 3, or 4 for this host, are honoured. A missing or unparsable
    // file, another host's name, a level of 0 or 5, or a level given as text all fall back to 1.
    struct Case {
        const char* what;
        std::string file;
        uint32_t expected;
    };
    char hostName[QOM_HOST_NAME_SIZE] = {};
    uint32_t major = 0, minor = 0;
    uint64_t build = 0;
    // Has to run before the table is built, since the third case puts this host's name into its
    // JSON. ASSERT stops the test here if the name cannot be had.
    ASSERT_NE(qomGetSystemName(&major, &minor, &build, hostName), 0);
    const Case cases[] = {
        {"no file", "", 1},
        {"level 3", R"({"hostPrivilege": 3})", 3},
        {"level 4 for this host", json{{"hostPrivilege", 4}, {"hostName", hostName}}.dump(), 4},
        {"another host", R"({"hostPrivilege": 4, "hostName": "elsewhere.example"})", 1},
        {"level 0", R"({"hostPrivilege": 0})", 1},
        {"level 5", R"({"hostPrivilege": 5})", 1},
        {"text level", R"({"hostPrivilege": "4"})", 1},
        {"not JSON", "hostPrivilege=4", 1},
    };
    for (const Case& test : cases) {
        // Removing the previous case's file keeps it from deciding the next one. An empty text
        // means that no file is written at all; removing a file that does not exist is not an
        // error.
        std::filesystem::remove(home.file("vrkprivilege.json"));
        if (!test.file.empty()) {
            vrktest::writeText(home.file("vrkprivilege.json"), test.file);
        }
        EXPECT_EQ(hostPrivilege(), test.expected) << test.what;
    }
}

TEST_F(Privilege, SetPrivPathNamesAnotherFileForLaterCalls) {
    home.writePrivilege(2);
    vrktest::writeText(home.file("other.json"), R"({"hostPrivilege": 4})");
    QomPathArgs path{};
    setField(path.path, home.file("other.json").string());
    QomSetPrivPathResult result{};
    EXPECT_EQ(qomApiSetPrivPath(&path, &result), QOM_RESULT_SUCCESS);
    EXPECT_EQ(hostPrivilege(), 4u);
    QomEmptyArgs empty{};
    QomGetPrivPathResult current{};
    EXPECT_EQ(qomApiGetPrivPath(&empty, &current), QOM_RESULT_SUCCESS);
    // The path reported back is compared in absolute form.
    EXPECT_EQ(std::filesystem::path(current.path), std::filesystem::absolute(home.file("other.json")));

    // A path to a missing file is refused and the earlier choice stays in force, so the level is
    // still 4 from other.json.
    setField(path.path, home.file("missing.json").string());
    EXPECT_EQ(qomApiSetPrivPath(&path, &result), QOM_RESULT_FILE_ERROR);
    EXPECT_EQ(hostPrivilege(), 4u);

    // An empty path ends the override: the level drops from 4 to the 2 written at the start of the
    // test.
    setField(path.path, "");
    EXPECT_EQ(qomApiSetPrivPath(&path, &result), QOM_RESULT_SUCCESS);
    EXPECT_EQ(hostPrivilege(), 2u);
}

TEST_F(Privilege, DrivePrivilegesAndTheHighestOfThem) {
    // The 4 comes from drive1, the one device given a drivePrivilege in SetUp. drive0 has none and
    // reports 0 below.
    EXPECT_EQ(findHighestDrivePrivilege(), 4);
    QomGetDrivePrivilegeArgs args{};
    QomGetDrivePrivilegeResult result{};
    setField(args.target, "gen4sas:drive1");
    EXPECT_EQ(qomApiGetDrivePrivilege(&args, &result), QOM_RESULT_SUCCESS);
    EXPECT_EQ(result.drivePrivilege, 4u);
    setField(args.target, "gen4sas:drive0");
    EXPECT_EQ(qomApiGetDrivePrivilege(&args, &result), QOM_RESULT_SUCCESS);
    EXPECT_EQ(result.drivePrivilege, 0u);
}

TEST_F(Privilege, CapabilitiesFollowPrivilegeAndFamily) {
    struct Case {
        int privilege;
        const char* target;
        // Byte offset of the capability inside QomCapabilities, which lets one table check
        // different members. Each member listed must be a uint32_t, as the loop copies out that
        // many bytes.
        size_t field;
        uint32_t expected;
    };
#define CAPA(name) offsetof(QomCapabilities, name)
    // The values match the calls tested below: 3 is allowed, 2 is refused for lack of privilege, 1
    // is not supported. For example, capaSetSerial on drive0 is 2 at privilege 2 and becomes 3 at
    // privilege 3, while orca:drive3 stays at 1 for the flush size even at privilege 4. drive2's
    // overrides also hold at privilege 4.
    const Case cases[] = {
        {1, "gen4sas:drive0", CAPA(capaGetInfo), 3},
        {1, "gen4sas:drive0", CAPA(capaFormat), 2},
        {2, "gen4sas:drive0", CAPA(capaFormat), 3},
        {2, "gen4sas:drive0", CAPA(capaSetSerial), 2},
        {3, "gen4sas:drive0", CAPA(capaSetSerial), 3},
        {3, "gen4sas:drive0", CAPA(capaResize), 3},
        {1, "", CAPA(capaGetState), 3},
        {1, "", CAPA(capaResize), 2},
        {4, "gen4sas:nosuch", CAPA(capaResize), 3},
        {4, "orca:drive3", CAPA(capaSetCacheLineFlushSize), 1},
        {4, "gen4sas:drive0", CAPA(capaSetCacheLineFlushSize), 3},
        {4, "ZULN:nvme0", CAPA(capaWriteConfig), 1},
        {4, "gen4sas:drive2", CAPA(capaGetLog), 1},
        {4, "gen4sas:drive2", CAPA(capaSetCacheLineFlushSize), 2},
        {4, "turbo:t0", CAPA(capaSetCacheLineFlushSize), 1},
        {4, "turbo:t0", CAPA(capaGetInfo), 3},
        {1, "turbo:t0", CAPA(capaFormat), 2},
    };
#undef CAPA
    for (const Case& test : cases) {
        QomCapabilities record = capabilities(test.privilege, test.target);
        uint32_t value;
        // memcpy reads the member through its offset without breaking the aliasing rules.
        std::memcpy(&value, reinterpret_cast<const char*>(&record) + test.field, sizeof value);
        EXPECT_EQ(value, test.expected) << test.privilege << " " << test.target << " at " << test.field;
    }
    // The record reports the drive's own privilege, 4, although the call passed 1.
    QomCapabilities record = capabilities(1, "gen4sas:drive1");
    EXPECT_EQ(record.drivePrivilege, 4u);
    EXPECT_STREQ(record.target, "gen4sas:drive1");
}

TEST_F(Privilege, TheLibraryRefusesWhatThePrivilegeDoesNotAllow) {
    home.writePrivilege(2);
    EXPECT_EQ(setSerial("gen4sas:drive0"), QOM_RESULT_PRIVILEGE_DENIED);
    EXPECT_EQ(setSerial("gen4sas:drive1"), QOM_RESULT_SUCCESS); // its own privilege 4 decides
    // The refused call must also leave the inventory untouched; devices[0] is drive0.
    EXPECT_EQ(home.readInventory()["devices"][0]["info"]["serialNumber"], "S-drive0");
    home.writePrivilege(1);
    EXPECT_EQ(sanitize("gen4sas:drive0", 2), QOM_RESULT_PRIVILEGE_DENIED);
    QomSetCacheLineFlushSizeArgs flush{};
    setField(flush.target, "orca:drive3");
    flush.cacheLineFlushSize = 64;
    QomSetCacheLineFlushSizeResult flushResult{};
    // The reason differs from the refusals above: this device lacks the capability, which the
    // table shows as 1 even at privilege 4, so the result is not PRIVILEGE_DENIED.
    EXPECT_EQ(qomApiSetCacheLineFlushSize(&flush, &flushResult), QOM_RESULT_NOT_SUPPORTED);
}

TEST_F(Privilege, SanitizePlusNeedsPrivilegeThree) {
    home.writePrivilege(2);
    EXPECT_EQ(sanitize("gen4sas:drive0", QOM_SANITIZE_PLUS), QOM_RESULT_PRIVILEGE_DENIED);
    // At the same host level 2 a type 2 sanitize passes, so the refusal above depends on the type
    // asked for and not on sanitizing as such.
    EXPECT_EQ(sanitize("gen4sas:drive0", 2), QOM_RESULT_SUCCESS);
    home.writePrivilege(3);
    EXPECT_EQ(sanitize("gen4sas:drive0", QOM_SANITIZE_PLUS), QOM_RESULT_SUCCESS);
}

TEST_F(Privilege, GetDeviceCapabilitiesUsesTheDevicesPrivilege) {
    // With the host at 1, drive1's own privilege 4 raises capaSetSerial to 3, while drive0, which
    // has none, gets 2.
    home.writePrivilege(1);
    QomGetDeviceCapabilitiesArgs args{};
    setField(args.target, "gen4sas:drive1");
    QomGetDeviceCapabilitiesResult result{};
    EXPECT_EQ(qomApiGetDeviceCapabilities(&args, &result), QOM_RESULT_SUCCESS);
    EXPECT_EQ(result.capaSetSerial, 3u);
    setField(args.target, "gen4sas:drive0");
    EXPECT_EQ(qomApiGetDeviceCapabilities(&args, &result), QOM_RESULT_SUCCESS);
    EXPECT_EQ(result.capaSetSerial, 2u);
    EXPECT_EQ(result.operationResult, QOM_RESULT_SUCCESS);
}

} // namespace
