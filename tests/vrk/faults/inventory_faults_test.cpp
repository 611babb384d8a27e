// The device inventory under faults: cut off in the middle of a write, a folder or a FIFO in place of the
// file, a leftover half-written new inventory beside a whole one, a write that the file system refuses, and a
// run killed while it replaces the inventory. Every operation answers with a result code and never crashes or
// hangs; whatever was stored stays as it was.

#include "vrk/vrk.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

const char* const kTarget = "gen4sas:drive0";

// A whole inventory: one SAS-style drive of privilege 4 whose serial number can be changed. pauseMs makes
// SetSerial wait that long after the new inventory is written and before it replaces the old one.
std::string inventoryText(const std::string& serial, unsigned pauseMs = 0) {
    std::string text = "{\n  \"devices\": [\n    {\"opsName\": \"gen4sas\", \"deviceName\": \"drive0\", "
                       "\"drivePrivilege\": 4, \"info\": {\"serialNumber\": \"" +
                       serial + "\"}";
    if (pauseMs != 0) {
        text += ", \"failures\": {\"SetSerial\": {\"delayMs\": " + std::to_string(pauseMs) +
                ", \"delayBeforeRename\": true}}";
    }
    return text + "}\n  ]\n}\n";
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeWhole(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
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

class InventoryFault : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        m_home = fs::temp_directory_path() /
                 ("movra-vrk-faults-" + std::to_string(processId()) + "-" + std::to_string(counter++));
        fs::create_directories(m_home);
        setHome(m_home);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }

    fs::path inventory() const { return m_home / "vrkinventory.json"; }
    // The new inventory a change is writing (under a name of its own choosing), or an empty path.
    fs::path newInventory() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(m_home)) {
            if (entry.path().filename().string().rfind("vrkinventory.json.new-", 0) == 0) {
                return entry.path();
            }
        }
        return {};
    }

    static std::uint32_t getInfo(QomGetInfoResult& result) {
        QomGetInfoArgs args{};
        std::strcpy(args.target, kTarget);
        std::memset(&result, 0, sizeof result);
        return qomApiGetInfo(&args, &result);
    }
    static std::uint32_t setSerial(const char* serial) {
        QomSetSerialArgs args{};
        std::strcpy(args.target, kTarget);
        std::strcpy(args.serialNumber, serial);
        QomSetSerialResult result{};
        const std::uint32_t code = qomApiSetSerial(&args, &result);
        EXPECT_EQ(code, result.operationResult);
        return code;
    }
    static std::string serialNow() {
        QomGetInfoResult* result = new QomGetInfoResult;
        const std::uint32_t code = getInfo(*result);
        std::string serial =
            code == QOM_RESULT_SUCCESS ? result->serialNumber : "(result " + std::to_string(code) + ")";
        delete result;
        return serial;
    }

    fs::path m_home;
};

// The first half of a whole inventory, as a writer that stopped in the middle would leave it: every
// operation refuses it as malformed, and a change does not replace what is there.
TEST_F(InventoryFault, TruncatedInventoryIsRefusedAndKept) {
    const std::string whole = inventoryText("OLD");
    const std::string truncated = whole.substr(0, whole.size() / 2);
    writeWhole(inventory(), truncated);

    QomGetInfoResult* info = new QomGetInfoResult;
    EXPECT_EQ(getInfo(*info), QOM_RESULT_INVENTORY_MALFORMED);
    delete info;
    EXPECT_EQ(setSerial("NEW"), QOM_RESULT_INVENTORY_MALFORMED);
    EXPECT_EQ(readWhole(inventory()), truncated);
}

// An inventory nested far deeper than any real one (a crafted comment): refused as malformed, with the
// reason in the log, and never a crash (parsing, copying or writing it would recurse once per level). A
// comment nested a little, as a person might write one, is fine.
TEST_F(InventoryFault, DeeplyNestedInventoryIsRefused) {
    const std::string whole = inventoryText("OLD");
    for (const size_t levels : {1000, 10000, 100000}) {
        SCOPED_TRACE(levels);
        const std::string nested =
            "{\"comment\":" + std::string(levels, '[') + std::string(levels, ']') + "," + whole.substr(1);
        writeWhole(inventory(), nested);
        QomScanLocalResult* scan = new QomScanLocalResult;
        EXPECT_EQ(qomApiScanLocalTurbo(nullptr, scan), QOM_RESULT_INVENTORY_MALFORMED);
        delete scan;
        EXPECT_EQ(serialNow(), "(result " + std::to_string(QOM_RESULT_INVENTORY_MALFORMED) + ")");
        EXPECT_EQ(setSerial("NEW"), QOM_RESULT_INVENTORY_MALFORMED);
        EXPECT_EQ(readWhole(inventory()), nested);
    }
    EXPECT_NE(readWhole(m_home / "vrklogfile.txt").find("nests deeper than 64 levels"), std::string::npos);

    writeWhole(inventory(), "{\"comment\":[[[{\"a\":[\"[[[\"]}]]]," + whole.substr(1));
    EXPECT_EQ(serialNow(), "OLD");
}

TEST_F(InventoryFault, FolderInPlaceOfTheInventory) {
    fs::create_directory(inventory());
    EXPECT_EQ(serialNow(), "(result " + std::to_string(QOM_RESULT_INVENTORY_MISSING) + ")");
    EXPECT_EQ(setSerial("NEW"), QOM_RESULT_INVENTORY_MISSING);
    EXPECT_TRUE(fs::is_directory(inventory()));
}

// The log gives the real reason an inventory cannot be read, not the one of a link.
TEST_F(InventoryFault, TheLogSaysWhyTheInventoryCannotBeRead) {
    const fs::path log = m_home / "vrklogfile.txt";
    EXPECT_EQ(setSerial("NEW"), QOM_RESULT_INVENTORY_MISSING);
    EXPECT_NE(readWhole(log).find("vrkinventory.json cannot be read ("), std::string::npos) << readWhole(log);
    EXPECT_EQ(readWhole(log).find("symbolic link"), std::string::npos) << readWhole(log);
#ifndef _WIN32
    EXPECT_NE(readWhole(log).find("cannot be read (No such file or directory)"), std::string::npos);
    ASSERT_EQ(::mkfifo(inventory().c_str(), 0600), 0);
    EXPECT_EQ(setSerial("NEW"), QOM_RESULT_INVENTORY_MISSING);
    EXPECT_NE(readWhole(log).find("cannot be read (not a regular file)"), std::string::npos)
        << readWhole(log);
#endif
}

// A run that died while it wrote the new inventory leaves half of it beside the whole old one: the old one is
// read, and the next change replaces both.
TEST_F(InventoryFault, HalfWrittenNewInventoryBesideTheWholeOne) {
    writeWhole(inventory(), inventoryText("OLD"));
    const std::string next = inventoryText("HALF");
    writeWhole(m_home / "vrkinventory.json.new", next.substr(0, next.size() / 2));

    EXPECT_EQ(serialNow(), "OLD");
    EXPECT_EQ(setSerial("NEW"), QOM_RESULT_SUCCESS);
    EXPECT_EQ(serialNow(), "NEW");
}

// The system refuses the change (Linux: the new inventory exceeds the process's file size limit; Windows:
// another program holds the inventory open without delete sharing, so nothing can replace it): the change
// fails with the write result, the stored inventory stays byte for byte and no new file is left beside it.
TEST_F(InventoryFault, RefusedWriteKeepsTheInventory) {
    const std::string whole = inventoryText("OLD");
    writeWhole(inventory(), whole);
#ifdef _WIN32
    HANDLE holder =
        CreateFileA(inventory().string().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(setSerial("NEW"), QOM_RESULT_INVENTORY_WRITE_FAILED);
    CloseHandle(holder);
#else
    // Whether the program ignores SIGXFSZ or not (ulimit -f in a shell leaves it as it is): the write fails
    // cleanly and does not end the process.
    for (const auto disposition : {SIG_IGN, SIG_DFL}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const struct rlimit limit = {16, 16};
            ::signal(SIGXFSZ, disposition);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(int(setSerial("NEW")));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), QOM_RESULT_INVENTORY_WRITE_FAILED);
    }
#endif
    EXPECT_EQ(readWhole(inventory()), whole);
    EXPECT_EQ(serialNow(), "OLD");
    EXPECT_EQ(newInventory(), fs::path());
}

#ifndef _WIN32
// Opening a FIFO for reading waits for a writer. The query runs on a thread of its own; if it still waits
// after the grace time, the test opens the FIFO for writing so that the thread can end, and fails.
TEST_F(InventoryFault, FifoInPlaceOfTheInventory) {
    ASSERT_EQ(::mkfifo(inventory().c_str(), 0600), 0);
    auto query = std::async(std::launch::async, [] { return serialNow(); });
    if (query.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ::close(::open(inventory().c_str(), O_WRONLY));
        query.wait();
        FAIL() << "reading an inventory that is a FIFO without a writer waits for a writer forever";
    }
    EXPECT_EQ(query.get(), "(result " + std::to_string(QOM_RESULT_INVENTORY_MISSING) + ")");
}

// A run killed while it replaces the inventory (after the new one is written, before the rename): the old
// inventory is whole and unchanged, its lock is free, and the next change goes through.
TEST_F(InventoryFault, RunKilledWhileReplacingTheInventory) {
    writeWhole(inventory(), inventoryText("OLD", 60000));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setSerial("KILLED");
        ::_exit(0);
    }
    for (int i = 0; i < 400 && readWhole(newInventory()).find("KILLED") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";

    EXPECT_EQ(readWhole(inventory()), inventoryText("OLD", 60000));
    EXPECT_EQ(serialNow(), "OLD");
    // Another change (the pause is asked of SetSerial only) must get the lock and go through.
    auto change = std::async(std::launch::async, [] {
        QomSetModelArgs args{};
        std::strcpy(args.target, kTarget);
        std::strcpy(args.modelNumber, "ACME X2");
        QomSetModelResult result{};
        return qomApiSetModel(&args, &result);
    });
    ASSERT_EQ(change.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the lock stayed taken";
    EXPECT_EQ(change.get(), QOM_RESULT_SUCCESS);
    EXPECT_EQ(serialNow(), "OLD");
    // The killed run's new file is gone: the change removed it before it wrote its own.
    EXPECT_EQ(newInventory(), fs::path());
}
#endif

} // namespace
