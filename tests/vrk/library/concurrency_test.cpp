// Many processes change one inventory at once, and one of them is killed in the middle of its change: the
// inventory stays whole and parseable and holds every completed change, while queries go on reading it. A
// writer stopped while it holds the lock keeps no reader waiting, and another writer gives up in the time
// the library documents; a turbo change killed between its members leaves all of them changed or none.

#include "ChildProcess.h"
#include "TestHome.h"
#include "vrk/vrk.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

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

// Whether a change holds the inventory lock now, tried without waiting: the folder itself on Linux, on
// Windows a byte at 4 GiB of the lock file (below it, the file names its holder).
bool lockTaken(const vrktest::TestHome& home) {
#if defined(_WIN32)
    HANDLE file =
        CreateFileA(home.file("vrkinventory.json.lock").string().c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    OVERLAPPED at = {};
    at.OffsetHigh = 1;
    const bool taken = !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
    if (!taken) {
        UnlockFileEx(file, 0, 1, 0, &at);
    }
    CloseHandle(file);
    return taken;
#else
    const int folder = ::open(home.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool taken = folder >= 0 && ::flock(folder, LOCK_EX | LOCK_NB) != 0;
    ::close(folder);
    return taken;
#endif
}

// One writer holds the lock and does not go on (stopped with SIGSTOP where the system has it; elsewhere it
// sleeps holding the lock, which is the same to the others).
class HeldLock : public testing::Test {
protected:
    void SetUp() override {
        home.writePrivilege(3);
        json holderDevice = vrktest::sasDevice("drive0");
        holderDevice["failures"] = {{"SetSerial", {{"delayMs", 60000}, {"delayBeforeRename", true}}}};
        json traced = vrktest::sasDevice("drive2");
        traced["tracing"] = true;
        home.writeInventory(vrktest::inventoryOf({holderDevice, vrktest::sasDevice("drive1"), traced}));
        holder = std::make_unique<vrktest::ChildProcess>(
            vrktest::programPath("vrk_client"),
            std::vector<std::string>{"SetSerial", "gen4sas:drive0", "HELD"});
        ASSERT_TRUE(holder->started());
        while (!home.hasNewInventory()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
#if !defined(_WIN32)
        holder->stop();
#endif
    }

    vrktest::TestHome home;
    std::unique_ptr<vrktest::ChildProcess> holder;
};

TEST_F(HeldLock, AReaderReturnsAtOnce) {
    const auto output = home.path() / "reader.out";
    vrktest::ChildProcess reader(vrktest::programPath("vrk_client"),
                                 std::vector<std::string>{"GetSerial", "gen4sas:drive1"}, output);
    ASSERT_TRUE(reader.endsWithin(20000)) << "a reader waits for the writer that holds the lock";
    EXPECT_EQ(reader.wait(), 0);
    EXPECT_EQ(vrktest::readText(output).rfind("S-drive1", 0), 0u) << vrktest::readText(output);
    // In this process too, and a privilege query, which a dry run asks.
    EXPECT_EQ(serialOf("gen4sas:drive0"), "S-drive0");
    QomGetDrivePrivilegeArgs args{};
    vrktest::setField(args.target, "gen4sas:drive1");
    QomGetDrivePrivilegeResult privilege{};
    EXPECT_EQ(qomApiGetDrivePrivilege(&args, &privilege), QOM_RESULT_SUCCESS);
}

TEST_F(HeldLock, AWriterGivesUpAndSaysWhoHoldsTheLock) {
    const auto errors = home.path() / "writer.err";
    const auto started = std::chrono::steady_clock::now();
    vrktest::ChildProcess writer(vrktest::programPath("vrk_client"),
                                 std::vector<std::string>{"SetSerial", "gen4sas:drive1", "LATE"}, {}, errors);
    ASSERT_TRUE(writer.endsWithin(60000)) << "a writer waits for ever";
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(writer.wait(), int(QOM_RESULT_INVENTORY_WRITE_FAILED));
    // It waited the documented five seconds (and the time a process takes to start and end), not more.
    EXPECT_GE(waited, std::chrono::seconds(5));
    EXPECT_LT(waited, std::chrono::seconds(9));
    const std::string said = vrktest::readText(errors);
    const std::string who = "process " + std::to_string(holder->processId());
    EXPECT_NE(said.find("vrk: waiting up to 5 s for the device inventory"), std::string::npos) << said;
    EXPECT_NE(said.find(who + " is changing it"), std::string::npos) << said;
    EXPECT_NE(said.find("is busy (" + who + " still holds its lock after 5 s); nothing written"),
              std::string::npos)
        << said;
    EXPECT_EQ(serialOf("gen4sas:drive1"), "S-drive1");
    // A query of a traced device would add a line to its trace: it waits as a writer does, then gives its
    // answer without the line.
    EXPECT_EQ(serialOf("gen4sas:drive2"), "S-drive2");
    EXPECT_EQ(home.readInventory()["devices"][2].value("trace", ""), "");
}

// A turbo change that waited for the lock in vain wrote nothing: no member reports success.
TEST_F(HeldLock, ATurboChangeThatGaveUpReportsNoSuccess) {
    QomSetSerialArgs args[2] = {};
    QomSetSerialResult results[2] = {};
    TurboRequest request{};
    request.memberCount = 2;
    request.operation = TURBO_OP_SET_SERIAL;
    const char* members[] = {"gen4sas:drive1", "gen4sas:drive2"};
    for (int i = 0; i < 2; ++i) {
        vrktest::setField(args[i].target, members[i]);
        vrktest::setField(args[i].serialNumber, "LATE");
        request.args[i] = &args[i];
        request.results[i] = &results[i];
    }
    EXPECT_EQ(qomApiExecOnTurbo(&request), uint32_t(QOM_RESULT_INVENTORY_WRITE_FAILED));
    for (const QomSetSerialResult& result : results) {
        EXPECT_EQ(result.operationResult, uint32_t(QOM_RESULT_INVENTORY_WRITE_FAILED));
    }
    EXPECT_EQ(serialOf("gen4sas:drive1"), "S-drive1");
    EXPECT_EQ(serialOf("gen4sas:drive2"), "S-drive2");
}

// A turbo change is one change of the inventory: killed while its second member's step pauses, it leaves
// every member as it was (a change per member would have written the first one).
TEST(TurboChange, KilledBetweenItsMembersLeavesAllOrNone) {
    vrktest::TestHome home;
    home.writePrivilege(3);
    json second = vrktest::sasDevice("drive1");
    second["failures"] = {{"SetSerial", {{"delayMs", 60000}}}};
    home.writeInventory(
        vrktest::inventoryOf({vrktest::sasDevice("drive0"), second,
                              vrktest::turboDevice("t0", {"gen4sas:drive0", "gen4sas:drive1"})}));
    vrktest::ChildProcess change(vrktest::programPath("vrk_client"),
                                 std::vector<std::string>{"TurboSetSerial", "turbo:t0", "NEW"});
    ASSERT_TRUE(change.started());
    // Until the change holds the lock, or its first member was written on its own.
    while (!lockTaken(home) && serialOf("gen4sas:drive0") == "S-drive0") {
        ASSERT_FALSE(change.endsWithin(20)) << "the change ended before it could be killed";
    }
    change.kill();
    change.wait();
    EXPECT_EQ(serialOf("gen4sas:drive0"), "S-drive0");
    EXPECT_EQ(serialOf("gen4sas:drive1"), "S-drive1");

    // Not killed, it changes both.
    json inventory = home.readInventory();
    inventory["devices"][1].erase("failures");
    home.writeInventory(inventory);
    vrktest::ChildProcess whole(vrktest::programPath("vrk_client"),
                                std::vector<std::string>{"TurboSetSerial", "turbo:t0", "BOTH"});
    EXPECT_EQ(whole.wait(), 0);
    EXPECT_EQ(serialOf("gen4sas:drive0"), "BOTH");
    EXPECT_EQ(serialOf("gen4sas:drive1"), "BOTH");
}

} // namespace
