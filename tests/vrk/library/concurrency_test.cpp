// Many processes change one inventory at once, and one of them is killed in the middle of its change: the
// inventory stays whole and parseable and holds every completed change, while queries go on reading it.

#include "ChildProcess.h"
#include "TestHome.h"
#include "vrk/vrk.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using nlohmann::json;

const int kProcesses = 20;

std::string serialOf(const std::string& target) {
    QomGetInfoArgs args{};
    vrktest::setField(args.target, target);
    auto info = std::make_unique<QomGetInfoResult>();
    EXPECT_EQ(qomApiGetInfo(&args, info.get()), QOM_RESULT_SUCCESS) << target;
    return info->serialNumber;
}

class ManyProcesses : public testing::Test {
protected:
    void SetUp() override {
        home.writePrivilege(3);
        std::vector<json> devices;
        for (int i = 0; i < kProcesses; ++i) {
            devices.push_back(vrktest::sasDevice("drive" + std::to_string(i)));
        }
        // The victim pauses after writing its new inventory and before putting it in place.
        devices[0]["failures"] = {{"SetSerial", {{"delayMs", 60000}, {"delayBeforeRename", true}}}};
        home.writeInventory(vrktest::inventoryOf(devices));
    }

    std::unique_ptr<vrktest::ChildProcess> setSerial(int device, const std::string& serial) {
        return std::make_unique<vrktest::ChildProcess>(
            vrktest::programPath("vrk_client"),
            std::vector<std::string>{"SetSerial", "gen4sas:drive" + std::to_string(device), serial});
    }

    vrktest::TestHome home;
};

TEST_F(ManyProcesses, EveryCompletedChangeSurvivesAKilledWriter) {
    auto victim = setSerial(0, "LOST");
    ASSERT_TRUE(victim->started());
    // Wait until the victim holds the lock and has written its new inventory (no time limit is asserted).
    while (!home.hasNewInventory()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::unique_ptr<vrktest::ChildProcess>> writers;
    for (int i = 1; i < kProcesses; ++i) {
        writers.push_back(setSerial(i, "DONE-" + std::to_string(i)));
        ASSERT_TRUE(writers.back()->started());
    }
    victim->kill();
    EXPECT_EQ(victim->wait(), -1);
    for (auto& writer : writers) {
        EXPECT_EQ(writer->wait(), 0);
    }
    json inventory = json::parse(vrktest::readText(home.file("vrkinventory.json")));
    ASSERT_EQ(inventory["devices"].size(), size_t(kProcesses));
    EXPECT_EQ(serialOf("gen4sas:drive0"), "S-drive0");
    for (int i = 1; i < kProcesses; ++i) {
        EXPECT_EQ(serialOf("gen4sas:drive" + std::to_string(i)), "DONE-" + std::to_string(i));
    }
}

TEST_F(ManyProcesses, TwentyWritersAtOnceLoseNoChange) {
    json inventory = home.readInventory();
    inventory["devices"][0].erase("failures");
    home.writeInventory(inventory);
    std::vector<std::unique_ptr<vrktest::ChildProcess>> writers;
    for (int i = 0; i < kProcesses; ++i) {
        writers.push_back(std::make_unique<vrktest::ChildProcess>(
            vrktest::programPath("vrk_client"),
            std::vector<std::string>{"SetBeaconState", "gen4sas:drive" + std::to_string(i),
                                     std::to_string(i % 2)}));
    }
    // Queries read the inventory without the lock while the writers replace it.
    std::atomic<bool> writing = true;
    int reads = 0;
    std::thread reader([&] {
        while (writing) {
            QomCapabilities capabilities{};
            qomGetDeviceCapabilities(3, "gen4sas:drive7", &capabilities);
            EXPECT_EQ(capabilities.capaGetInfo, uint32_t(QOM_CAPABILITY_AVAILABLE));
            ++reads;
        }
    });
    for (auto& writer : writers) {
        EXPECT_EQ(writer->wait(), 0);
    }
    writing = false;
    reader.join();
    EXPECT_GT(reads, 0);
    inventory = home.readInventory();
    for (int i = 0; i < kProcesses; ++i) {
        EXPECT_EQ(inventory["devices"][i]["state"]["beaconState"], i % 2 ? "off" : "on") << i;
    }
}

} // namespace
