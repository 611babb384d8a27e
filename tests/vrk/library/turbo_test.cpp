// Turbo devices: resolving a reference into its members and running one operation on each of them.

#include "TestHome.h"
#include "vrk/vrk.h"

#include <gtest/gtest.h>
#include <memory>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

using nlohmann::json;
using vrktest::setField;

// Checks turbo devices through the public library calls, against an inventory the tests write and
// read back as JSON. Members ties a TurboQuery to buffers of its own; the query holds pointers
// into the object, so a copied Members would still refer to the buffers of the original. The
// fan-out tests build a TurboRequest with one argument and one result record per member, then look
// at three things separately: the code of the call, the result of each member and the state of the
// devices. Later tests pass a turbo reference straight to an operation and scan the whole
// inventory.
struct Members {
    char buffers[QOM_MAX_TURBO_MEMBERS][QOM_DEVICE_REFERENCE_SIZE] = {};
    TurboQuery query{};

    explicit Members(const std::string& target) {
        setField(query.target, target);
        for (int i = 0; i < QOM_MAX_TURBO_MEMBERS; ++i) {
            query.members[i] = buffers[i];
        }
    }
};

// A SetSerial fan-out over every member of a turbo device: member i gets the serial number prefix and i.
struct SerialFanOut {
    SerialFanOut(const Members& all, const std::string& prefix)
        : args(all.query.memberCount), results(all.query.memberCount) {
        request.memberCount = all.query.memberCount;
        request.operation = TURBO_OP_SET_SERIAL;
        for (uint32_t i = 0; i < request.memberCount; ++i) {
            setField(args[i].target, all.buffers[i]);
            setField(args[i].serialNumber, prefix + std::to_string(i));
            request.args[i] = &args[i];
            request.results[i] = &results[i];
        }
    }
    SerialFanOut(const SerialFanOut&) = delete;
    SerialFanOut& operator=(const SerialFanOut&) = delete;

    std::vector<QomSetSerialArgs> args;
    std::vector<QomSetSerialResult> results;
    TurboRequest request{};
};

class Turbo : public testing::Test {
protected:
    // The order of the devices matters, because tests address them by position: drive0 to drive31
    // are at 0 to 31, then t0 at 32, one at 33, all at 34 and failing at 35.
    void SetUp() override {
        home.writePrivilege(3);
        std::vector<json> devices;
        std::vector<std::string> many;
        for (int i = 0; i < QOM_MAX_TURBO_MEMBERS; ++i) {
            devices.push_back(vrktest::sasDevice("drive" + std::to_string(i)));
            many.push_back("gen4sas:drive" + std::to_string(i));
        }
        devices.push_back(vrktest::turboDevice("t0", {"gen4sas:drive0", "gen4sas:drive1"}));
        devices.push_back(vrktest::turboDevice("one", {"gen4sas:drive5"}));
        devices.push_back(vrktest::turboDevice("all", many));
        json failing = vrktest::turboDevice("failing", {"gen4sas:drive2", "gen4sas:drive3"});
        // The failure sits on the turbo device and names the fan-out itself; drive2 and drive3
        // carry none of their own.
        failing["failures"] = {{"ExecOnTurbo", {{"result", 3}}}};
        devices.push_back(failing);
        home.writeInventory(vrktest::inventoryOf(devices));
    }
    vrktest::TestHome home;
};

TEST_F(Turbo, ResolvesTurboDevicesOnly) {
    Members two("turbo:t0");
    EXPECT_EQ(qomApiGetPcieFromTurbo(&two.query), 0);
    EXPECT_EQ(two.query.memberCount, 2u);
    EXPECT_STREQ(two.buffers[0], "gen4sas:drive0");
    EXPECT_STREQ(two.buffers[1], "gen4sas:drive1");
    // The slot after the last member stays as it was initialised.
    EXPECT_STREQ(two.buffers[2], "");

    Members one("turbo:one");
    EXPECT_EQ(qomApiGetPcieFromTurbo(&one.query), 0);
    EXPECT_EQ(one.query.memberCount, 1u);

    Members all("turbo:all");
    EXPECT_EQ(qomApiGetPcieFromTurbo(&all.query), 0);
    EXPECT_EQ(all.query.memberCount, 32u);
    EXPECT_STREQ(all.buffers[31], "gen4sas:drive31");

    // A plain drive, an unknown turbo name and an empty reference must each fail and leave the
    // count and the buffers at zero.
    for (const char* single : {"gen4sas:drive0", "turbo:nosuch", ""}) {
        Members none(single);
        EXPECT_NE(qomApiGetPcieFromTurbo(&none.query), 0) << single;
        EXPECT_EQ(none.query.memberCount, 0u);
        EXPECT_STREQ(none.buffers[0], "");
    }
    EXPECT_NE(qomApiGetPcieFromTurbo(nullptr), 0);
}

TEST_F(Turbo, FanOutRunsTheOperationOnEveryMember) {
    Members all("turbo:all");
    ASSERT_EQ(qomApiGetPcieFromTurbo(&all.query), 0);
    SerialFanOut fanOut(all, "T-");
    TurboRequest& request = fanOut.request;
    const std::vector<QomSetSerialResult>& results = fanOut.results;
    EXPECT_EQ(qomApiExecOnTurbo(&request), 0u);
    json inventory = home.readInventory();
    for (uint32_t i = 0; i < request.memberCount; ++i) {
        EXPECT_EQ(results[i].operationResult, QOM_RESULT_SUCCESS);
        EXPECT_STREQ(results[i].target, all.buffers[i]);
        EXPECT_EQ(inventory["devices"][i]["info"]["serialNumber"], "T-" + std::to_string(i));
    }
}

// A fan-out's change is written in one rename or not at all: when the inventory cannot be written (here a
// file-size limit, which no user's rights decide), no member reports a change that never happened.
TEST_F(Turbo, AChangeThatWasNotWrittenReportsNoSuccess) {
#ifdef _WIN32
    GTEST_SKIP() << "a file-size limit is POSIX";
#else
    Members all("turbo:all");
    ASSERT_EQ(qomApiGetPcieFromTurbo(&all.query), 0);
    SerialFanOut fanOut(all, "LOST-");
    TurboRequest& request = fanOut.request;
    const std::vector<QomSetSerialResult>& results = fanOut.results;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{1024, limit.rlim_max};
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const uint32_t code = qomApiExecOnTurbo(&request);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(code, 0u);
    json inventory = home.readInventory();
    for (uint32_t i = 0; i < request.memberCount; ++i) {
        EXPECT_NE(results[i].operationResult, QOM_RESULT_SUCCESS) << "member " << i;
        EXPECT_EQ(inventory["devices"][i]["info"]["serialNumber"], "S-drive" + std::to_string(i));
    }
#endif
}

TEST_F(Turbo, MemberResultsAreTheirOwn) {
    json inventory = home.readInventory();
    // Here the failure belongs to drive1 and to the operation run on it, so the call still returns
    // 0 and the 2 appears in the second result alone.
    inventory["devices"][1]["failures"] = {{"GetDriveSize", {{"result", 2}}}};
    inventory["devices"][0]["info"]["usableCapacityInSectors"] = 1234;
    home.writeInventory(inventory);
    QomGetDriveSizeArgs args[2] = {};
    QomGetDriveSizeResult results[2] = {};
    setField(args[0].target, "gen4sas:drive0");
    setField(args[1].target, "gen4sas:drive1");
    TurboRequest request{};
    request.memberCount = 2;
    request.operation = TURBO_OP_GET_DRIVE_SIZE;
    request.args[0] = &args[0];
    request.args[1] = &args[1];
    request.results[0] = &results[0];
    request.results[1] = &results[1];
    EXPECT_EQ(qomApiExecOnTurbo(&request), 0u);
    EXPECT_EQ(results[0].operationResult, QOM_RESULT_SUCCESS);
    EXPECT_EQ(results[0].userBlocks, 1234u);
    EXPECT_EQ(results[1].operationResult, 2u);
}

// One request is reused and altered step by step, so each case depends on the values the earlier
// ones left.
TEST_F(Turbo, BadRequestsAreRefused) {
    QomTargetArgs args{};
    QomDeviceResult result{};
    setField(args.target, "gen4sas:drive0");
    TurboRequest request{};
    request.args[0] = &args;
    request.results[0] = &result;
    request.operation = TURBO_OP_CLEAR_SMART_ALERTS;
    request.memberCount = 0;
    EXPECT_EQ(qomApiExecOnTurbo(&request), QOM_RESULT_INVALID_ARGUMENT);
    // One more than the 32 members a request can hold.
    request.memberCount = 33;
    EXPECT_EQ(qomApiExecOnTurbo(&request), QOM_RESULT_INVALID_ARGUMENT);
    request.memberCount = 2; // the second member has no records
    EXPECT_EQ(qomApiExecOnTurbo(&request), QOM_RESULT_INVALID_ARGUMENT);
    request.memberCount = 1;
    // The count is valid again, which leaves the operation as the one bad value.
    request.operation = TURBO_OP_COUNT;
    EXPECT_EQ(qomApiExecOnTurbo(&request), QOM_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(qomApiExecOnTurbo(nullptr), QOM_RESULT_INVALID_ARGUMENT);
    request.operation = TURBO_OP_CLEAR_SMART_ALERTS;
    // The request points at args, so changing the target here is enough to make a turbo device
    // appear where a member drive is expected.
    setField(args.target, "turbo:t0");
    EXPECT_EQ(qomApiExecOnTurbo(&request), QOM_RESULT_NOT_TURBO);
    // After all these refusals the record still holds its initial zero: no call wrote to it.
    EXPECT_EQ(result.operationResult, 0u);
}

TEST_F(Turbo, AFailingFanOutRunsNoMember) {
    QomSetSerialArgs args[2] = {};
    QomSetSerialResult results[2] = {};
    TurboRequest request{};
    request.memberCount = 2;
    request.operation = TURBO_OP_SET_SERIAL;
    for (int i = 0; i < 2; ++i) {
        // Indexes 0 and 1 become drive2 and drive3, the members of turbo:failing, which is how its
        // injected code 3 comes back from a request that names no turbo device.
        setField(args[i].target, "gen4sas:drive" + std::to_string(i + 2));
        setField(args[i].serialNumber, "NEVER");
        request.args[i] = &args[i];
        request.results[i] = &results[i];
    }
    EXPECT_EQ(qomApiExecOnTurbo(&request), 3u);
    // The zero from initialisation and the unchanged serial number show that the failure came
    // before any member was touched.
    EXPECT_EQ(results[0].operationResult, 0u);
    EXPECT_EQ(home.readInventory()["devices"][2]["info"]["serialNumber"], "S-drive2");
}

TEST_F(Turbo, AnOperationOnTheTurboReferenceRunsOnEveryMember) {
    QomSetBeaconStateArgs args{};
    setField(args.target, "turbo:t0");
    args.beaconState = QOM_BEACON_ON;
    QomSetBeaconStateResult result{};
    EXPECT_EQ(qomApiSetBeaconState(&args, &result), QOM_RESULT_SUCCESS);
    // The caller gets back the reference it passed, not that of a member.
    EXPECT_STREQ(result.target, "turbo:t0");
    json inventory = home.readInventory();
    EXPECT_EQ(inventory["devices"][0]["state"]["beaconState"], "on");
    EXPECT_EQ(inventory["devices"][1]["state"]["beaconState"], "on");
    // drive2 is not a member of t0, so no state section was created on it.
    EXPECT_FALSE(inventory["devices"][2].contains("state"));
}

TEST_F(Turbo, ScanLocalListsEveryDevice) {
    auto scan = std::make_unique<QomScanLocalResult>();
    QomScanLocalArgs args{};
    EXPECT_EQ(qomApiScanLocalTurbo(&args, scan.get()), QOM_RESULT_SUCCESS);
    // 32 drives and 4 turbo devices.
    EXPECT_EQ(scan->deviceCount, 36u);
    EXPECT_STREQ(scan->devices[0].deviceReference, "gen4sas:drive0");
    EXPECT_STREQ(scan->devices[32].deviceReference, "turbo:t0");
    EXPECT_EQ(scan->devices[32].memberCount, 2u);
    EXPECT_EQ(scan->devices[0].driveType, 3u);
    EXPECT_EQ(driveTypeOnlyOther(scan.get()), 0);
}

TEST(ScanLocal, OnlyOtherDrivesAndTheFilter) {
    vrktest::TestHome home;
    json other = vrktest::sasDevice("x");
    other["info"]["driveType"] = "other";
    json part = vrktest::sasDevice("y");
    part["info"]["productId"] = "MV2071";
    part["info"]["driveType"] = "other";
    home.writeInventory(vrktest::inventoryOf({other, part}));
    auto scan = std::make_unique<QomScanLocalResult>();
    QomScanLocalArgs args{};
    filter = 0;
    EXPECT_EQ(qomApiScanLocalTurbo(&args, scan.get()), QOM_RESULT_SUCCESS);
    EXPECT_EQ(scan->deviceCount, 2u);
    EXPECT_NE(driveTypeOnlyOther(scan.get()), 0);
    // The filter is a global that outlives the test, so it is put back to 0 right after the scan,
    // before the remaining checks. With it on, the device with product MV2071 drops out and x
    // remains.
    filter = 1;
    scan = std::make_unique<QomScanLocalResult>();
    EXPECT_EQ(qomApiScanLocalTurbo(&args, scan.get()), QOM_RESULT_SUCCESS);
    filter = 0;
    EXPECT_EQ(scan->deviceCount, 1u);
    EXPECT_STREQ(scan->devices[0].deviceReference, "gen4sas:x");
    // A scan without devices does not count as one that found only other drives.
    QomScanLocalResult empty{};
    EXPECT_EQ(driveTypeOnlyOther(&empty), 0);
}

} // namespace
