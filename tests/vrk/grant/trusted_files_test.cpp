// The files that decide what is allowed (trusted keys, settings, privilege file) are opened once and checked
// as opened, with the folders above them: a link another user can turn elsewhere is never followed, a folder
// others can write is refused, and the bytes read are those of the file checked. The race cases flip a link
// as user nobody while the library reads through it.

#include "ChildProcess.h"
#include "grant/Grant.h"
#include "TestHome.h"
#include "TrustFixtures.h"
#include "vrk/vrk.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace vrk;
using namespace vrktest;

std::string thisHost() {
    char hostName[QOM_HOST_NAME_SIZE] = {};
    uint32_t major = 0, minor = 0;
    uint64_t build = 0;
    qomGetSystemName(&major, &minor, &build, hostName);
    return hostName;
}

struct KeyPair {
    ed25519::SecretKey secretKey{};
    ed25519::PublicKey publicKey{};
    KeyPair() { EXPECT_TRUE(ed25519::generate(secretKey, publicKey)); }
    std::string line() const { return grant::toHex(publicKey.data(), publicKey.size()) + "\n"; }
    std::string grantText(uint32_t privilege) const {
        json request = {{"hostName", thisHost()}};
        json signedGrant = grant::grantFor(request, privilege, "2099-12-31");
        EXPECT_TRUE(grant::signGrant(signedGrant, secretKey));
        return signedGrant.dump();
    }
};

class TrustedFiles : public testing::Test {
protected:
    void SetUp() override { home.writeInventory(vrktest::inventoryOf({vrktest::sasDevice("drive0")})); }
    void TearDown() override { vrktest::unsetEnvironment("VRK_TRUSTED_KEYS"); }
    std::string log() const { return vrktest::readText(home.file("vrklogfile.txt")); }

    vrktest::TestHome home;
};

TEST_F(TrustedFiles, TrustedKeysWithAByteOrderMarkAreRead) {
    KeyPair grantor;
    vrktest::writeText(home.file("trusted-keys"), "\xEF\xBB\xBF" + grantor.line());
    vrktest::setEnvironment("VRK_TRUSTED_KEYS", home.file("trusted-keys").string());
    vrktest::writeText(home.file("vrkprivilege.json"), grantor.grantText(3));
    EXPECT_EQ(hostPrivilege(), 3u) << privilegeReason();
    // Only at the start: a mark further on is no key.
    vrktest::writeText(home.file("trusted-keys"), grantor.line() + "\xEF\xBB\xBF" + grantor.line());
    EXPECT_EQ(hostPrivilege(), 1u);
    EXPECT_NE(privilegeReason().find("(line 2)"), std::string::npos) << privilegeReason();
}

// The folder that holds the privilege file counts as much as the file: whoever can write it can put another
// file in its place.
TEST_F(TrustedFiles, APrivilegeFileInAFolderOthersCanWriteIsRefused) {
    const fs::path folder = home.file("grants");
    fs::create_directory(folder);
    const fs::path privilege = folder / "granted.json";
    vrktest::writeText(privilege, json{{"hostPrivilege", 4}}.dump());
    ASSERT_EQ(setPrivPath(privilege.string()), QOM_RESULT_SUCCESS);
    ASSERT_EQ(hostPrivilege(), 4u);

    letEveryoneWrite(folder);
    EXPECT_EQ(hostPrivilege(), 1u);
    EXPECT_NE(log().find("vrk: the privilege file " + privilege.string() + " is refused: " + folder.string() +
                         " can be written by "),
              std::string::npos)
        << log();
    EXPECT_EQ(setPrivPath(privilege.string()), QOM_RESULT_FILE_ERROR);
}

// Under trusted keys a refused privilege file gives the lowest privilege with the reason, as any other.
TEST_F(TrustedFiles, UnderTrustedKeysARefusedPrivilegeFileSaysWhy) {
    KeyPair grantor;
    vrktest::writeText(home.file("trusted-keys"), grantor.line());
    vrktest::setEnvironment("VRK_TRUSTED_KEYS", home.file("trusted-keys").string());
    const fs::path privilege = home.file("vrkprivilege.json");
    vrktest::writeText(privilege, grantor.grantText(3));
    ASSERT_EQ(hostPrivilege(), 3u) << privilegeReason();
    letEveryoneWrite(privilege);
    EXPECT_EQ(hostPrivilege(), 1u);
    EXPECT_NE(privilegeReason().find("the privilege file " + privilege.string() +
                                     " is refused: it can be written by"),
              std::string::npos)
        << privilegeReason();
}

// Held open while it is checked and read: another program's handle that may write it keeps the file from
// being read at all (on Windows; on Linux the file checked is the one read, see the race cases).
#if defined(_WIN32)
TEST_F(TrustedFiles, AKeyFileOpenForWritingElsewhereIsNotRead) {
    KeyPair grantor;
    vrktest::writeText(home.file("trusted-keys"), grantor.line());
    vrktest::setEnvironment("VRK_TRUSTED_KEYS", home.file("trusted-keys").string());
    vrktest::writeText(home.file("vrkprivilege.json"), grantor.grantText(3));
    ASSERT_EQ(hostPrivilege(), 3u) << privilegeReason();
    HANDLE writer = CreateFileA(home.file("trusted-keys").string().c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(hostPrivilege(), 1u);
    EXPECT_NE(privilegeReason().find("cannot be read"), std::string::npos) << privilegeReason();
    CloseHandle(writer);
    EXPECT_EQ(hostPrivilege(), 3u);
}
#endif

// vrkgrant signs only with a secret key no one else may read (as ssh): a key others can read is refused.
TEST_F(TrustedFiles, VrkgrantSignsOnlyWithAKeyOthersCannotRead) {
    const fs::path key = home.file("grantor.key");
    const fs::path request = home.file("request.json");
    vrktest::writeText(request, json{{"hostName", "build7"}}.dump());
    vrktest::ChildProcess keygen(vrktest::programPath("vrkgrant"), {"keygen", key.string()});
    ASSERT_EQ(keygen.wait(), 0);
    auto sign = [&](const char* output) {
        vrktest::ChildProcess signer(vrktest::programPath("vrkgrant"),
                                     {"sign", request.string(), "--key", key.string(), "--privilege", "2",
                                      "--expires", "2099-12-31", "--output", home.file(output).string()});
        return signer.wait();
    };
    EXPECT_EQ(sign("kept.json"), 0);
    letEveryoneRead(key);
    EXPECT_EQ(sign("open.json"), 1);
    EXPECT_FALSE(fs::exists(home.file("open.json")));
}

#if !defined(_WIN32)

bool canPlayNobodyWithPython() {
    return canPlayNobody() && fs::exists("/usr/bin/python3");
}

// Links of root's, in root's folders, are followed: nobody else could turn them.
TEST_F(TrustedFiles, RootsLinksToTrustedKeysAreFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "trusted keys belong to root";
    }
    KeyPair grantor;
    fs::create_directory(home.file("keys"));
    vrktest::writeText(home.file("keys") / "trusted-keys", grantor.line());
    fs::create_directory_symlink("keys", home.file("keys-folder"));
    fs::create_symlink("../keys-folder/./trusted-keys", home.file("keys") / "current");
    vrktest::setEnvironment("VRK_TRUSTED_KEYS", (home.file("keys-folder") / "current").string());
    vrktest::writeText(home.file("vrkprivilege.json"), grantor.grantText(3));
    EXPECT_EQ(hostPrivilege(), 3u) << privilegeReason();

    // The same link as user nobody's: refused, naming it.
    ASSERT_EQ(::lchown((home.file("keys") / "current").c_str(), 65534, 65534), 0);
    EXPECT_EQ(hostPrivilege(), 1u);
    EXPECT_NE(privilegeReason().find((home.file("keys") / "current").string() +
                                     " is a link that belongs to user 65534, not to root"),
              std::string::npos)
        << privilegeReason();
}

// A folder above of user nobody's: nobody could swap what lies below it.
TEST_F(TrustedFiles, AFolderAboveOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to user nobody";
    }
    const fs::path folder = home.file("nobodys");
    fs::create_directories(folder / "inner");
    const fs::path privilege = folder / "inner" / "granted.json";
    vrktest::writeText(privilege, json{{"hostPrivilege", 4}}.dump());
    ASSERT_EQ(setPrivPath(privilege.string()), QOM_RESULT_SUCCESS);
    ASSERT_EQ(hostPrivilege(), 4u);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(hostPrivilege(), 1u);
    EXPECT_NE(
        log().find("is refused: " + folder.string() + " belongs to user 65534, neither this user nor root"),
        std::string::npos)
        << log();
}

// User nobody flips a link of its own in a sticky folder (as /tmp) between root's file and its own, as fast
// as it can, while the library reads through the link: not one read may take nobody's file.
class FlippedLink : public TrustedFiles {
protected:
    void SetUp() override {
        TrustedFiles::SetUp();
        if (!canPlayNobodyWithPython()) {
            GTEST_SKIP() << "needs root, setpriv and python3 to act as user nobody";
        }
        shared = home.file("shared");
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        link = shared / "link";
    }

    // Starts the flipper with the link on rootsFile; returns once the link is there.
    std::unique_ptr<vrktest::ChildProcess> flip(const fs::path& rootsFile, const std::string& nobodysText) {
        const fs::path nobodys = shared / "nobodys";
        vrktest::writeText(nobodys, nobodysText);
        EXPECT_EQ(::chown(nobodys.c_str(), 65534, 65534), 0);
        const char* program = "import os, sys, time\n"
                              "link, first, second = sys.argv[1:4]\n"
                              "end = time.time() + 20\n"
                              "while time.time() < end:\n"
                              "    for target in (first, second):\n"
                              "        os.symlink(target, link + '.new')\n"
                              "        os.replace(link + '.new', link)\n";
        auto flipper = std::make_unique<vrktest::ChildProcess>(
            "/usr/bin/setpriv",
            std::vector<std::string>{"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
                                     "-c", program, link.string(), rootsFile.string(), nobodys.string()});
        const auto start = std::chrono::steady_clock::now();
        while (!fs::is_symlink(link) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(fs::is_symlink(link));
        return flipper;
    }

    // How many of a bounded number of reads (at most 2000, at most 4 s) gave the host privilege 4.
    static int readsAtPrivilegeFour() {
        int raised = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int read = 0; read < 2000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(4);
             ++read) {
            raised += hostPrivilege() == 4u;
        }
        return raised;
    }

    fs::path shared;
    fs::path link;
};

TEST_F(FlippedLink, NeverMakesAUsersKeyTrusted) {
    KeyPair grantor, intruder;
    const fs::path rootsKeys = home.file("trusted-keys");
    vrktest::writeText(rootsKeys, grantor.line());
    vrktest::writeText(home.file("vrkprivilege.json"), intruder.grantText(4));
    vrktest::setEnvironment("VRK_TRUSTED_KEYS", link.string());
    auto flipper = flip(rootsKeys, intruder.line());
    EXPECT_EQ(readsAtPrivilegeFour(), 0);
    flipper->kill();
    EXPECT_NE(privilegeReason().find(link.string() + " is a link that belongs to user 65534"),
              std::string::npos)
        << privilegeReason();
}

TEST_F(FlippedLink, NeverReadsAUsersPrivilegeFile) {
    const fs::path rootsPrivilege = home.file("vrkprivilege.json");
    vrktest::writeText(rootsPrivilege, json{{"hostPrivilege", 1}}.dump());
    vrktest::writeText(home.file("vrksettings.json"), json{{"privilegePath", link.string()}}.dump());
    auto flipper = flip(rootsPrivilege, json{{"hostPrivilege", 4}}.dump());
    EXPECT_EQ(readsAtPrivilegeFour(), 0);
    flipper->kill();
    EXPECT_NE(log().find("vrk: the privilege file " + link.string() +
                         " is refused: it is a link that belongs to user 65534"),
              std::string::npos)
        << log();
}

#endif

} // namespace
