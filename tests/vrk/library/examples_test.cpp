// The sample devices shipped in examples/devices are a valid inventory for every family they show.

#include "TestHome.h"
#include "vrk/vrk.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Built from the test source directory set at compile time, three levels up, and not from the
// directory the test is run in.
const std::filesystem::path kExamples =
    std::filesystem::path(MOVRA_TEST_SOURCE_DIR) / ".." / ".." / ".." / "examples" / "devices";

TEST(Examples, EverySampleDeviceAnswers) {
    vrktest::TestHome home;
    // The library works on copies in the test's own home, so the shipped samples are not what it
    // opens.
    std::filesystem::copy_file(kExamples / "vrkinventory.json", home.file("vrkinventory.json"));
    std::filesystem::copy_file(kExamples / "vrkprivilege.json", home.file("vrkprivilege.json"));
    QomEmptyArgs empty{};
    QomGetHostPrivilegeResult host{};
    EXPECT_EQ(qomApiGetHostPrivilege(&empty, &host), QOM_RESULT_SUCCESS);
    EXPECT_EQ(host.hostPrivilege, 3u);

    auto scan = std::make_unique<QomScanLocalResult>();
    QomScanLocalArgs scanArgs{};
    ASSERT_EQ(qomApiScanLocalTurbo(&scanArgs, scan.get()), QOM_RESULT_SUCCESS);
    int sas = 0, sata = 0, zuln = 0, turbo = 0;
    for (uint32_t i = 0; i < scan->deviceCount; ++i) {
        std::string reference = scan->devices[i].deviceReference;
        char opsName[QOM_OPS_NAME_SIZE];
        ASSERT_NE(qomDevRefExtractOpsName(reference.c_str(), opsName), 0);
        std::string ops = opsName;
        // A comparison adds 1 or 0, so each counter ends as the number of devices of its kind.
        sas += ops == "gen4sas";
        sata += ops == "orca" || ops == "v417" || ops == "hbxsata";
        zuln += ops.rfind("ZULN", 0) == 0;
        // The caller supplies the storage for member references: each pointer in the query is
        // aimed at its own row, zeroed anew for each device.
        char buffers[QOM_MAX_TURBO_MEMBERS][QOM_DEVICE_REFERENCE_SIZE] = {};
        TurboQuery query{};
        vrktest::setField(query.target, reference);
        for (int m = 0; m < QOM_MAX_TURBO_MEMBERS; ++m) {
            query.members[m] = buffers[m];
        }
        // Zero marks a turbo device, which is counted and skips the drive queries below; any other
        // code means a plain drive, which must answer both of them.
        if (qomApiGetPcieFromTurbo(&query) == 0) {
            ++turbo;
            EXPECT_EQ(query.memberCount, 2u) << reference;
            continue;
        }
        QomGetInfoArgs args{};
        vrktest::setField(args.target, reference);
        auto info = std::make_unique<QomGetInfoResult>();
        EXPECT_EQ(qomApiGetInfo(&args, info.get()), QOM_RESULT_SUCCESS) << reference;
        QomGetStateResult state{};
        EXPECT_EQ(qomApiGetState(&args, &state), QOM_RESULT_SUCCESS) << reference;
    }
    // Without these minimums an empty scan would pass, since the loop would check nothing.
    EXPECT_GE(sas, 1);
    EXPECT_GE(sata, 1);
    EXPECT_GE(zuln, 1);
    EXPECT_GE(turbo, 1);
}

} // namespace
