// The listing gives every device what GetInfo and GetState give it one by one: the sample devices, and
// devices whose own capabilities, failures, privileges, diagnostics and escaped texts change the answer.

#include "TestHome.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using vrktest::setField;

// Lists a whole inventory in one call and holds each entry against separate calls for the same
// device. The inventory starts from the sample file, gains devices with one peculiarity each, and
// is turned into text in which some escapes are put in by hand. The fixture writes that text
// before each test; a callback then collects copies of the listed records, which are compared byte
// by byte, field by field against a table, or between listings that asked for different sections.
const std::filesystem::path kSample =
    std::filesystem::path(MOVRA_TEST_SOURCE_DIR) / ".." / ".." / ".." / "examples" / "devices";

// The sample's devices and devices that each change one thing the listing reads.
json inventory() {
    json sample = json::parse(vrktest::readText(kSample / "vrkinventory.json"));
    std::vector<json> devices(sample["devices"].begin(), sample["devices"].end());
    json refused = vrktest::sasDevice("refused");
    refused["capabilities"] = {{"GetInfo", "notSupported"}, {"GetState", 2}};
    devices.push_back(refused);
    json allowed = vrktest::zulnDevice("allowed");
    allowed["capabilities"] = {{"GetState", "available"}, {"GetLog", 1}};
    allowed["lastDiagnostic"] = {{"diagnosticType", "short"}, {"result", "passed"}};
    devices.push_back(allowed);
    json failing = vrktest::sasDevice("failing");
    failing["failures"] = {{"GetInfo", {{"result", 5}, {"delayMs", 0}}},
                           {"GetState", {{"result", 2}}},
                           {"GetStatistics", {{"result", 7}}}};
    failing["lastDiagnostic"] = {{"result", "failed"}};
    devices.push_back(failing);
    json sata = vrktest::sataDevice("second");
    sata["sataState"] = {{"secondAttributeSet", true}, {"smartLinkErrorEventsValue", 7}};
    sata["drivePrivilege"] = 4;
    sata["lastDiagnostic"] = 3;
    sata["statistics"] = {{"readCommands", 11}, {"writeBlocks", 12}, {"eraseCommands", 13}};
    devices.push_back(sata);
    json counting = vrktest::sasDevice("counting");
    counting["statistics"] = {{"readCommands", 21}, {"readBlocks", 22}, {"writeCommands", 23}};
    counting["capabilities"] = {{"GetStatistics", "available"}};
    devices.push_back(counting);
    // Large fields given by one device and not by the next, which must not see them.
    json mounted = vrktest::sasDevice("mounted");
    mounted["info"]["mountPoint"] = "/mnt/data";
    mounted["info"]["volumeName"] = "DATA";
    mounted["info"]["logicalDriveList"] = {"sda1", "sda2"};
    devices.push_back(mounted);
    json sized = vrktest::sasDevice("sized");
    sized["info"]["capacityInGB"] = 12;
    sized["info"]["serialNumber"] = "S-@escaped@";
    sized["lastDiagnostic"] = {{"diagnosticType", "short"}};
    devices.push_back(sized);
    devices.push_back(vrktest::turboDevice("pair", {"gen4sas:failing", "gen4sas:refused"}));
    devices.push_back(vrktest::turboDevice("lead", {"gen4sas:sized"}));
    sample["devices"] = devices;
    return sample;
}

// Escapes in a text and in a key, which the listing reads as GetInfo does; indented by indent of indentChar a
// level (-1: all on one line).
std::string inventoryText(int indent = 2, char indentChar = ' ') {
    std::string text = inventory().dump(indent, indentChar);
    const std::string serial = "\"S-@escaped@\"";
    text.replace(text.find(serial), serial.size(), R"("S-\u00e9\"\\\/x")");
    const std::string key = "\"firmwareVersion\"";
    text.replace(text.rfind(key), key.size(), R"("firmware\u0056ersion")");
    return text;
}

struct Listed {
    QomListedDevice device;
};

// Called once for each device, with the vector from listing as its context. The record is copied
// as raw bytes because the tests compare it with memcmp, and returning 0 lets the listing go on to
// the next device.
int keep(const QomListedDevice* device, void* context) {
    auto* listed = static_cast<std::vector<std::unique_ptr<Listed>>*>(context);
    listed->push_back(std::make_unique<Listed>());
    std::memcpy(&listed->back()->device, device, sizeof *device);
    return 0;
}

// The sections are bits that can be combined; 0 asks for the references without info or state.
std::vector<std::unique_ptr<Listed>> listing(uint32_t sections) {
    std::vector<std::unique_ptr<Listed>> listed;
    EXPECT_EQ(qomListDevices(sections, keep, &listed), QOM_RESULT_SUCCESS);
    return listed;
}

// The record is cleared as a whole so that bytes the library does not write are zero in the memcmp
// as well. The code is not checked, since devices that must fail are compared too.
std::unique_ptr<QomGetInfoResult> getInfo(const std::string& target) {
    QomGetInfoArgs args{};
    setField(args.target, target);
    auto result = std::make_unique<QomGetInfoResult>();
    std::memset(result.get(), 0, sizeof *result);
    qomApiGetInfo(&args, result.get());
    return result;
}

std::unique_ptr<QomGetStatisticsResult> getStatistics(const std::string& target) {
    QomGetStatisticsArgs args{};
    setField(args.target, target);
    args.level = 2;
    auto result = std::make_unique<QomGetStatisticsResult>();
    std::memset(result.get(), 0, sizeof *result);
    qomApiGetStatistics(&args, result.get());
    return result;
}

std::unique_ptr<QomGetStateResult> getState(const std::string& target) {
    QomGetStateArgs args{};
    setField(args.target, target);
    auto result = std::make_unique<QomGetStateResult>();
    std::memset(result.get(), 0, sizeof *result);
    qomApiGetState(&args, result.get());
    return result;
}

class Listing : public testing::Test {
protected:
    // The text is written as it is; going through a JSON value again would lose the handmade
    // escapes.
    void SetUp() override {
        home.writeInventoryText(inventoryText());
        home.writePrivilege(1);
    }
    vrktest::TestHome home;
};

TEST_F(Listing, GivesEachDeviceWhatGetInfoGetStateAndGetStatisticsGive) {
    ASSERT_EQ(qomListSections(), uint32_t(QOM_LIST_INFO | QOM_LIST_STATE | QOM_LIST_STATISTICS));
    const auto listed = listing(QOM_LIST_INFO | QOM_LIST_STATE | QOM_LIST_STATISTICS);
    ASSERT_EQ(listed.size(), inventory()["devices"].size());
    for (const auto& entry : listed) {
        const QomListedDevice& device = entry->device;
        const std::string reference = device.deviceReference;
        SCOPED_TRACE(reference);
        if (device.memberCount > 0) {
            // A turbo device's info is its first member's under its own reference; its state is not read.
            auto info = getInfo(device.members[0]);
            std::memcpy(info->target, device.deviceReference, sizeof info->target);
            EXPECT_EQ(std::memcmp(&device.info, info.get(), sizeof device.info), 0);
            EXPECT_EQ(device.state.operationResult, uint32_t(QOM_RESULT_NOT_SET));
            EXPECT_EQ(device.statistics.operationResult, uint32_t(QOM_RESULT_NOT_SET));
            continue;
        }
        EXPECT_EQ(std::memcmp(&device.info, getInfo(reference).get(), sizeof device.info), 0);
        EXPECT_EQ(std::memcmp(&device.state, getState(reference).get(), sizeof device.state), 0);
        EXPECT_EQ(std::memcmp(&device.statistics, getStatistics(reference).get(), sizeof device.statistics),
                  0);
    }
}

TEST_F(Listing, AnswersAsTheDevicesOwnRulesSay) {
    std::map<std::string, const QomListedDevice*> byReference;
    const auto listed = listing(QOM_LIST_INFO | QOM_LIST_STATE | QOM_LIST_STATISTICS);
    for (const auto& entry : listed) {
        byReference[entry->device.deviceReference] = &entry->device;
    }
    struct Case {
        const char* reference;
        uint32_t info, state, statistics, lastDiagnostic;
    };
    const uint32_t success = QOM_RESULT_SUCCESS;
    const Case cases[] = {
        {"gen4sas:refused", QOM_RESULT_NOT_SUPPORTED, QOM_RESULT_PRIVILEGE_DENIED, success,
         QOM_DIAGNOSTIC_NONE},
        {"ZULN:allowed", success, success, success, QOM_DIAGNOSTIC_PASSED},
        {"gen4sas:failing", 5, 2, 7, QOM_DIAGNOSTIC_FAILED},
        // A diagnostic recorded without a "passed" result (a number, no result at all) did not pass.
        {"orca:second", success, success, success, QOM_DIAGNOSTIC_FAILED},
        {"gen4sas:sized", success, success, success, QOM_DIAGNOSTIC_FAILED},
        {"ZULN:nvme0", success, success, success, QOM_DIAGNOSTIC_NONE},
        {"turbo:pair", 5, QOM_RESULT_NOT_SET, QOM_RESULT_NOT_SET, QOM_DIAGNOSTIC_NONE},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.reference);
        ASSERT_EQ(byReference.count(expected.reference), 1u);
        const QomListedDevice& device = *byReference[expected.reference];
        EXPECT_EQ(device.info.operationResult, expected.info);
        EXPECT_EQ(device.state.operationResult, expected.state);
        EXPECT_EQ(device.statistics.operationResult, expected.statistics);
        EXPECT_EQ(device.lastDiagnostic, expected.lastDiagnostic);
    }
    // Counters given and not given; erases not counted below the full level are all ones.
    const QomGetStatisticsResult& second = byReference["orca:second"]->statistics;
    EXPECT_EQ(second.level, 2u);
    EXPECT_EQ(second.readCommands, 11u);
    EXPECT_EQ(second.writeBlocks, 12u);
    EXPECT_EQ(second.eraseCommands, 13u);
    const QomGetStatisticsResult& counting = byReference["gen4sas:counting"]->statistics;
    EXPECT_EQ(counting.readCommands, 21u);
    EXPECT_EQ(counting.readBlocks, 22u);
    EXPECT_EQ(counting.writeCommands, 23u);
    EXPECT_EQ(counting.writeBlocks, 0u);
    EXPECT_EQ(counting.eraseCommands, UINT64_MAX);
    EXPECT_STREQ(byReference["gen4sas:sized"]->info.serialNumber, "S-\xc3\xa9\"\\/x");
    EXPECT_EQ(byReference["gen4sas:sized"]->info.capacityInGB, 12u);
    EXPECT_EQ(byReference["orca:second"]->state.sataLinkErrorEvents.id, 0xC7u);
    EXPECT_EQ(byReference["orca:second"]->drivePrivilege, 4u);
}

TEST_F(Listing, ReadsOnlyTheSectionsAskedFor) {
    const auto info = listing(QOM_LIST_INFO);
    const auto references = listing(0);
    ASSERT_EQ(info.size(), references.size());
    for (size_t i = 0; i < info.size(); ++i) {
        SCOPED_TRACE(info[i]->device.deviceReference);
        EXPECT_STREQ(references[i]->device.deviceReference, info[i]->device.deviceReference);
        EXPECT_EQ(references[i]->device.info.operationResult, 0u);
        EXPECT_EQ(references[i]->device.info.serialNumber[0], '\0');
        if (info[i]->device.memberCount == 0) {
            EXPECT_EQ(info[i]->device.state.operationResult, 0u);
            EXPECT_EQ(info[i]->device.statistics.operationResult, 0u);
            EXPECT_EQ(info[i]->device.lastDiagnostic, uint32_t(QOM_DIAGNOSTIC_NONE));
        }
    }
}

// Whether a record is zero but for its target.
template <typename Record> bool zeroButTarget(Record record) {
    std::memset(record.target, 0, sizeof record.target);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](unsigned char byte) { return byte == 0; });
}

// The values the listing reads are found where the check saw them, whatever the text's layout: all on one
// line, or tabs and CR LF line ends, give the records of the library's own indentation. A turbo device's
// state and statistics are not read, whatever the single device before it left in the listing's record.
TEST_F(Listing, ReadsTheSameRecordsWhateverTheLayout) {
    const uint32_t all = QOM_LIST_INFO | QOM_LIST_STATE | QOM_LIST_STATISTICS;
    const auto expected = listing(all);
    std::string tabbed = inventoryText(1, '\t');
    for (size_t at = tabbed.find('\n'); at != std::string::npos; at = tabbed.find('\n', at + 2)) {
        tabbed.replace(at, 1, "\r\n");
    }
    for (const std::string& text : {inventoryText(-1), tabbed}) {
        home.writeInventoryText(text);
        const auto listed = listing(all);
        ASSERT_EQ(listed.size(), expected.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            SCOPED_TRACE(expected[i]->device.deviceReference);
            EXPECT_EQ(std::memcmp(&listed[i]->device, &expected[i]->device, sizeof(QomListedDevice)), 0);
            if (listed[i]->device.memberCount != 0) {
                EXPECT_TRUE(zeroButTarget(listed[i]->device.state));
                EXPECT_TRUE(zeroButTarget(listed[i]->device.statistics));
            }
        }
    }
}

} // namespace
