// The library's own files in its default path against whoever else can write there: a home, settings file or
// privilege file that others can write is refused (with the reason in the log); links planted at the names
// of the lock, the log, the settings and the inventory are never followed; a change keeps the inventory's
// permissions; the lock holds while its file is removed. The cases of another user run as user nobody.

#include "ChildProcess.h"
#include "TestHome.h"
#include "TrustFixtures.h"
#include "vrk/vrk.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <aclapi.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vrktest::hostPrivilege;
using vrktest::setField;
using vrktest::setPrivPath;

const char* const kTarget = "gen4sas:drive0";

uint32_t setSerial(const std::string& target, const std::string& serial) {
    QomSetSerialArgs args{};
    QomSetSerialResult result{};
    setField(args.target, target);
    setField(args.serialNumber, serial);
    return qomApiSetSerial(&args, &result);
}

uint32_t getInfoResult() {
    QomGetInfoArgs args{};
    setField(args.target, kTarget);
    auto info = std::make_unique<QomGetInfoResult>();
    return qomApiGetInfo(&args, info.get());
}

class StateFiles : public testing::Test {
protected:
    void SetUp() override {
        json device = vrktest::sasDevice("drive0");
        device["drivePrivilege"] = 3;
        home.writeInventory(vrktest::inventoryOf({device, vrktest::sasDevice("drive1")}));
        home.writePrivilege(4);
    }
    std::string log() const { return vrktest::readText(home.file("vrklogfile.txt")); }

    vrktest::TestHome home;
};

// ---- Who may write the home, the settings and the privilege file

#if defined(_WIN32)
const std::vector<std::string> kOpenModes = {"everyone"};
void openUp(const fs::path& path, const std::string&) {
    vrktest::letEveryoneWrite(path);
}
#else
// The ways a folder or file is open to others: every user, every user with the sticky bit (as /tmp), its
// group.
const std::vector<std::string> kOpenModes = {"0777", "1777", "0775"};
void openUp(const fs::path& path, const std::string& mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode_t(std::stoul(mode, nullptr, 8))), 0);
}
#endif

TEST_F(StateFiles, AHomeOthersCanWriteIsRefused) {
    for (const std::string& mode : kOpenModes) {
        SCOPED_TRACE(mode);
        openUp(home.path(), mode);
        EXPECT_EQ(getInfoResult(), QOM_RESULT_FILE_ERROR);
        EXPECT_EQ(setSerial(kTarget, "CHANGED"), QOM_RESULT_FILE_ERROR);
        EXPECT_EQ(hostPrivilege(), uint32_t(QOM_PRIVILEGE_USER));
        EXPECT_EQ(setPrivPath(home.file("vrkprivilege.json").string()), QOM_RESULT_FILE_ERROR);
        EXPECT_FALSE(fs::exists(home.file("vrksettings.json")));
        EXPECT_NE(log().find("vrk: the default path " + home.path().string()), std::string::npos);
        EXPECT_NE(log().find("is refused: it can be written by"), std::string::npos);
    }
    EXPECT_EQ(home.readInventory()["devices"][0]["info"]["serialNumber"], "S-drive0");
}

TEST_F(StateFiles, SettingsOrPrivilegeFileOthersCanWriteIsRefused) {
    const fs::path privilege = home.file("vrkprivilege.json");
    ASSERT_EQ(setPrivPath(privilege.string()), QOM_RESULT_SUCCESS);
    ASSERT_EQ(hostPrivilege(), 4u);
    for (const fs::path& file : {privilege, home.file("vrksettings.json")}) {
        SCOPED_TRACE(file.string());
        openUp(file, kOpenModes.front());
        EXPECT_EQ(hostPrivilege(), uint32_t(QOM_PRIVILEGE_USER));
        EXPECT_NE(log().find(file.string() + " is refused: it can be written by"), std::string::npos);
    }
    // Naming a privilege file that others can write is refused at once.
    EXPECT_EQ(setPrivPath(privilege.string()), QOM_RESULT_FILE_ERROR);
}

// ---- The lock

// Two writers, and the lock file (where the system has one) removed while the first holds the lock: the
// second still waits for the first, and both changes are stored.
TEST_F(StateFiles, RemovingTheLockFileLetsNoSecondWriterIn) {
    json inventory = home.readInventory();
    inventory["devices"][0]["failures"] = {{"SetSerial", {{"delayMs", 1500}, {"delayBeforeRename", true}}}};
    home.writeInventory(inventory);
    auto writer = [](const std::string& device, const std::string& serial) {
        return std::make_unique<vrktest::ChildProcess>(vrktest::programPath("vrk_client"),
                                                       std::vector<std::string>{"SetSerial", device, serial});
    };
    auto first = writer("gen4sas:drive0", "FIRST");
    while (!home.hasNewInventory()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::error_code error;
    fs::remove(home.file("vrkinventory.json.lock"), error);
#if defined(_WIN32)
    EXPECT_TRUE(error) << "the lock file was removed while it was held";
#endif
    auto second = writer("gen4sas:drive1", "SECOND");
    EXPECT_EQ(first->wait(), 0);
    EXPECT_EQ(second->wait(), 0);
    inventory = home.readInventory();
    EXPECT_EQ(inventory["devices"][0]["info"]["serialNumber"], "FIRST");
    EXPECT_EQ(inventory["devices"][1]["info"]["serialNumber"], "SECOND");
}

// ---- What changes nothing

// The files of the home, each with its bytes.
std::map<std::string, std::string> filesOf(const vrktest::TestHome& home) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(home.path())) {
        files[entry.path().filename().string()] = vrktest::readText(entry.path());
    }
    return files;
}

// Questions and operations that change no device write no byte and create no file in the home (no lock
// file either): not the privilege question that qomcmd asks before every command (a dry run asks nothing
// else), not on a device whose trace runs, and not an operation that fails.
TEST_F(StateFiles, WhatChangesNothingWritesNothing) {
    json inventory = home.readInventory();
    inventory["devices"][0]["tracing"] = true;
    inventory["devices"][0]["trace"] = "StartTrace was here\n";
    home.writeInventory(inventory);
    const auto before = filesOf(home);

    for (const char* target : {"gen4sas:drive0", "gen4sas:drive1"}) {
        QomGetDrivePrivilegeArgs args{};
        setField(args.target, target);
        QomGetDrivePrivilegeResult privilege{};
        EXPECT_EQ(qomApiGetDrivePrivilege(&args, &privilege), QOM_RESULT_SUCCESS);
        QomCapabilities capabilities{};
        EXPECT_EQ(qomGetDeviceCapabilities(3, target, &capabilities), QOM_RESULT_SUCCESS);
    }
    QomGetInfoArgs infoArgs{};
    setField(infoArgs.target, "gen4sas:drive1");
    auto info = std::make_unique<QomGetInfoResult>();
    EXPECT_EQ(qomApiGetInfo(&infoArgs, info.get()), QOM_RESULT_SUCCESS);
    QomResizeArgs resizeArgs{};
    setField(resizeArgs.target, "gen4sas:drive1");
    resizeArgs.logicalBlocks = 5;
    QomResizeResult resized{};
    EXPECT_EQ(qomApiResize(&resizeArgs, &resized), QOM_RESULT_INVALID_ARGUMENT);
    auto scan = std::make_unique<QomScanLocalResult>();
    EXPECT_EQ(qomApiScanLocalTurbo(nullptr, scan.get()), QOM_RESULT_SUCCESS);

    EXPECT_EQ(filesOf(home), before);
    // An operation on the traced device is a change: its trace records it.
    EXPECT_EQ(setSerial("gen4sas:drive0", "TRACED"), QOM_RESULT_SUCCESS);
    EXPECT_EQ(home.readInventory()["devices"][0]["trace"],
              "StartTrace was here\nSetSerial gen4sas:drive0 Success\n");
}

// ---- Leftovers

// A writer that was killed leaves its new file beside the inventory (or the settings, or an output); the
// next write removes those of writers that are gone, before it writes, and keeps every other file.
TEST_F(StateFiles, LeftoversOfWritersThatAreGoneAreRemoved) {
    vrktest::ChildProcess gone(vrktest::programPath("vrk_client"), {});
    gone.wait();
    const std::string dead = std::to_string(gone.processId());
    const std::string alive = std::to_string(
#if defined(_WIN32)
        int(GetCurrentProcessId())
#else
        int(::getpid())
#endif
    );
    const std::vector<std::string> removed = {"vrkinventory.json.new-" + dead + "-12345",
                                              "vrksettings.json.new-" + dead + "-7"};
    const std::vector<std::string> kept = {
        "vrkinventory.json.new-" + alive + "-12345", "vrkinventory.json.new-x",
        "vrkinventory.json.new-" + dead + "-1-2", "other.new-" + dead + "-1"};
    for (const auto& names : {removed, kept}) {
        for (const std::string& name : names) {
            vrktest::writeText(home.file(name), std::string(4096, 'x'));
        }
    }
    EXPECT_EQ(setSerial(kTarget, "CHANGED"), QOM_RESULT_SUCCESS);
    EXPECT_EQ(setPrivPath(home.file("vrkprivilege.json").string()), QOM_RESULT_SUCCESS);
    for (const std::string& name : removed) {
        EXPECT_FALSE(fs::exists(home.file(name))) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(fs::exists(home.file(name))) << name;
    }
    EXPECT_EQ(home.readInventory()["devices"][0]["info"]["serialNumber"], "CHANGED");
}

#if !defined(_WIN32)

// A small file system that killed writers' new files have filled: the next change removes them before it
// needs the room, and goes through. Runs in a private mount namespace on a tmpfs of its own.
TEST_F(StateFiles, LeftoversThatFillTheDiskAreRemovedBeforeTheWrite) {
    if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0) {
        GTEST_SKIP() << "needs root and unshare to mount a small file system";
    }
    vrktest::ChildProcess gone(vrktest::programPath("vrk_client"), {});
    gone.wait();
    const fs::path small = home.file("small");
    fs::create_directory(small);
    const std::string client = vrktest::programPath("vrk_client").string();
    const fs::path script = home.file("fill.sh");
    vrktest::writeText(script, "set -e\n"
                               "mount -t tmpfs -o size=64k,mode=0755 tmpfs '" +
                                   small.string() +
                                   "'\n"
                                   "cp '" +
                                   home.file("vrkinventory.json").string() + "' '" + small.string() +
                                   "/'\n"
                                   "cd '" +
                                   small.string() +
                                   "'\n"
                                   "for n in 1 2 3 4 5 6; do\n"
                                   "  head -c 12000 /dev/zero > vrkinventory.json.new-" +
                                   std::to_string(gone.processId()) +
                                   "-$n 2>/dev/null || true\n"
                                   "done\n"
                                   "export VRK_HOME='" +
                                   small.string() +
                                   "' ASAN_OPTIONS=detect_leaks=0\n"
                                   "'" +
                                   client +
                                   "' SetSerial gen4sas:drive0 ROOMY\n"
                                   "'" +
                                   client + "' GetSerial gen4sas:drive0 > '" +
                                   home.file("serial.txt").string() +
                                   "'\n"
                                   "! ls vrkinventory.json.new-* 2>/dev/null\n");
    EXPECT_EQ(std::system(("unshare -m sh '" + script.string() + "'").c_str()), 0);
    EXPECT_EQ(vrktest::readText(home.file("serial.txt")), "ROOMY\n");
}

// ---- The order of a change on disk

// The new inventory reaches the disk before it replaces the old one, and the rename reaches it before the
// change is reported: a power cut after the rename never leaves an empty inventory, nor the old one back.
TEST_F(StateFiles, TheNewInventoryIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs strace";
    }
    const fs::path calls = home.file("calls.txt");
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat,fsync,fdatasync,rename,"
        "renameat,renameat2 -o '" +
        calls.string() + "' '" + vrktest::programPath("vrk_client").string() +
        "' SetSerial gen4sas:drive1 SYNCED";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream lines(calls);
    // Names as the calls give them: full paths, or names in a folder held open (the folder itself as ".").
    const std::string inventory = home.file("vrkinventory.json").string();
    const auto isNewInventory = [&](const std::string& name) {
        return name.rfind(inventory + ".new-", 0) == 0 || name.rfind("vrkinventory.json.new-", 0) == 0;
    };
    std::string folder = home.path().string();
    std::map<std::string, std::string> opened; // descriptor: what it names
    int step = 0;                              // 1: the new file synced; 2: renamed; 3: the folder synced
    for (std::string line; std::getline(lines, line) && step < 3;) {
        const size_t equals = line.rfind("= ");
        const std::string answer = equals == std::string::npos ? "" : line.substr(equals + 2);
        const size_t quote = line.find('"');
        const std::string name =
            quote == std::string::npos ? "" : line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
        if (line.find("openat(") != std::string::npos) {
            opened[answer] = name;
        } else if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) {
            const size_t open = line.find('(');
            const std::string synced = opened[line.substr(open + 1, line.find(')') - open - 1)];
            if (step == 0 && isNewInventory(synced)) {
                step = 1;
            } else if (step == 2 && (synced == folder || synced == folder + "/" || synced == ".")) {
                step = 3;
            }
        } else if (line.find("rename") != std::string::npos && isNewInventory(name) &&
                   (line.find("\"" + inventory + "\"") != std::string::npos ||
                    line.find("\"vrkinventory.json\"") != std::string::npos)) {
            EXPECT_EQ(step, 1) << "renamed before the new inventory was synced: " << line;
            step = 2;
        }
    }
    EXPECT_EQ(step, 3) << "the calls were:\n" << vrktest::readText(calls);
    EXPECT_EQ(home.readInventory()["devices"][1]["info"]["serialNumber"], "SYNCED");
}

// A change is reported done only once it is durable: with the folder's sync failing (the second fsync of the
// change, after the new inventory's own), SetSerial fails instead of reporting success.
TEST_F(StateFiles, AFailedFolderSyncFailsTheChange) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs strace";
    }
    const auto setSerialWithFsync = [&](const std::string& inject, const std::string& serial) {
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=fsync " +
                                    inject + " '" + vrktest::programPath("vrk_client").string() +
                                    "' SetSerial gen4sas:drive1 " + serial;
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(setSerialWithFsync("", "SYNCED"), 0);
    EXPECT_EQ(setSerialWithFsync("-e inject=fsync:error=EIO:when=2", "UNSYNCED"),
              int(QOM_RESULT_INVENTORY_WRITE_FAILED));
    EXPECT_EQ(setSerialWithFsync("-e inject=fsync:error=EIO:when=1", "UNWRITTEN"),
              int(QOM_RESULT_INVENTORY_WRITE_FAILED));
    EXPECT_EQ(home.readInventory()["devices"][1]["info"]["serialNumber"], "UNSYNCED")
        << "the rename went through, only its sync failed";
    EXPECT_NE(log().find("cannot be synced (Input/output error)"), std::string::npos) << log();
}

// ---- Links planted at the library's own names

struct PlantedLink {
    const char* name;
    bool targetExists; // a link to a file elsewhere, or to a name where nothing is yet
};

TEST_F(StateFiles, LinksAtTheLibrarysNamesAreNeverFollowed) {
    const PlantedLink cases[] = {
        {"vrkinventory.json.lock", true}, {"vrkinventory.json.lock", false}, {"vrklogfile.txt", true},
        {"vrklogfile.txt", false},        {"vrksettings.json", true},        {"vrksettings.json", false},
    };
    const fs::path elsewhere = home.path().string() + "-elsewhere";
    fs::create_directory(elsewhere);
    for (const PlantedLink& planted : cases) {
        SCOPED_TRACE(std::string(planted.name) + (planted.targetExists ? " to a file" : " to nothing"));
        const fs::path target = elsewhere / "target";
        fs::remove(target);
        if (planted.targetExists) {
            vrktest::writeText(target, "kept");
        }
        fs::remove(home.file(planted.name));
        fs::create_symlink(target, home.file(planted.name));

        EXPECT_EQ(setSerial(kTarget, std::string("S-") + planted.name), QOM_RESULT_SUCCESS);
        qomLog(0, "a line for the log");
        EXPECT_EQ(setPrivPath(""), QOM_RESULT_SUCCESS);

        EXPECT_EQ(fs::exists(target), planted.targetExists);
        if (planted.targetExists) {
            EXPECT_EQ(vrktest::readText(target), "kept");
        }
        EXPECT_EQ(home.readInventory()["devices"][0]["info"]["serialNumber"],
                  std::string("S-") + planted.name);
        fs::remove(home.file(planted.name));
    }
    fs::remove_all(elsewhere);
}

// A link planted as the settings file is not read through either: the privilege file its target names (of
// the highest level) decides nothing, the default one does.
TEST_F(StateFiles, ALinkAsTheSettingsFileIsNotRead) {
    home.writePrivilege(1);
    const fs::path elsewhere = home.path().string() + "-elsewhere";
    fs::create_directory(elsewhere);
    vrktest::writeText(elsewhere / "granted.json", json{{"hostPrivilege", 4}}.dump());
    vrktest::writeText(elsewhere / "settings.json",
                       json{{"privilegePath", (elsewhere / "granted.json").string()}}.dump());
    fs::create_symlink(elsewhere / "settings.json", home.file("vrksettings.json"));
    EXPECT_EQ(hostPrivilege(), uint32_t(QOM_PRIVILEGE_USER));
    EXPECT_NE(log().find("vrksettings.json is not used: it is a symbolic link, which is not followed"),
              std::string::npos)
        << log();
    fs::remove_all(elsewhere);
}

// A linked inventory is refused (the library does not follow links for its own files), and stays as it is.
TEST_F(StateFiles, ALinkedInventoryIsRefused) {
    const fs::path elsewhere = home.path().string() + "-inventory.json";
    fs::rename(home.file("vrkinventory.json"), elsewhere);
    fs::create_symlink(elsewhere, home.file("vrkinventory.json"));
    const std::string stored = vrktest::readText(elsewhere);

    EXPECT_EQ(getInfoResult(), QOM_RESULT_INVENTORY_MISSING);
    EXPECT_EQ(setSerial(kTarget, "CHANGED"), QOM_RESULT_INVENTORY_MISSING);
    EXPECT_TRUE(fs::is_symlink(home.file("vrkinventory.json")));
    EXPECT_EQ(vrktest::readText(elsewhere), stored);
    EXPECT_NE(log().find("cannot be read (a symbolic link is not followed)"), std::string::npos);
    fs::remove(elsewhere);
}

TEST_F(StateFiles, AChangeKeepsTheInventorysPermissions) {
    ASSERT_EQ(::chmod(home.file("vrkinventory.json").c_str(), 0600), 0);
    ASSERT_EQ(setSerial(kTarget, "CHANGED"), QOM_RESULT_SUCCESS);
    struct stat status;
    ASSERT_EQ(::stat(home.file("vrkinventory.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// ---- Another user of a shared home

// Runs vrk_client as user nobody; its exit code. The program and the library it loads are copied to a folder
// that user can enter: the build may lie where only its owner can (a clone in /root).
int asNobody(const std::vector<std::string>& arguments) {
    const fs::path programs =
        fs::temp_directory_path() / ("vrk-nobody-programs-" + std::to_string(std::random_device{}()));
    fs::create_directories(programs);
    fs::permissions(programs, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    for (const char* name : {"vrk_client", "libvrk.so"}) {
        fs::copy_file(vrktest::programPath(name), programs / name);
    }
    std::vector<std::string> words = {"--reuid=65534",
                                      "--regid=65534",
                                      "--clear-groups",
                                      "/usr/bin/env",
                                      "LD_LIBRARY_PATH=" + programs.string(),
                                      (programs / "vrk_client").string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    vrktest::ChildProcess child("/usr/bin/setpriv", words);
    const int code = child.wait();
    fs::remove_all(programs);
    return code;
}

// The home is a sticky folder every user can write (as /tmp): user nobody plants a privilege file of the
// highest level and names it with SetPrivPath, then writes the settings file by hand. Neither raises anyone's
// privilege, not even once the home is closed again (the settings file is still nobody's).
TEST_F(StateFiles, ANobodyInASharedHomeRaisesNoOnesPrivilege) {
    if (!vrktest::canPlayNobody()) {
        GTEST_SKIP() << "needs root and setpriv to act as user nobody";
    }
    home.writePrivilege(1);
    ASSERT_EQ(::chmod(home.path().c_str(), 01777), 0);
    const fs::path planted = home.file("nobody-privilege.json");
    vrktest::writeText(planted, json{{"hostPrivilege", 4}}.dump());
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);

    EXPECT_EQ(asNobody({"SetPrivPath", planted.string()}), int(QOM_RESULT_FILE_ERROR));
    EXPECT_FALSE(fs::exists(home.file("vrksettings.json")));
    // Nobody's run made the log, which is nobody's and so never appended to by root: root's lines go to a log
    // of root's.
    fs::remove(home.file("vrklogfile.txt"));
    EXPECT_EQ(hostPrivilege(), uint32_t(QOM_PRIVILEGE_USER));

    vrktest::writeText(home.file("vrksettings.json"), json{{"privilegePath", planted.string()}}.dump());
    ASSERT_EQ(::chown(home.file("vrksettings.json").c_str(), 65534, 65534), 0);
    EXPECT_EQ(hostPrivilege(), uint32_t(QOM_PRIVILEGE_USER));
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    EXPECT_EQ(hostPrivilege(), uint32_t(QOM_PRIVILEGE_USER));
    EXPECT_NE(log().find("vrksettings.json is refused: it belongs to user 65534"), std::string::npos);
    // Named by root, nobody's file is refused too.
    EXPECT_EQ(setPrivPath(planted.string()), QOM_RESULT_FILE_ERROR);
}

#endif

} // namespace
