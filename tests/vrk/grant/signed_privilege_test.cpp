// The library with trusted keys configured: only a grant signed by a trusted key, for this host and not
// expired, raises the host and the drives it names; everything else gives the lowest privilege, says why in
// the log and to qomcmd, and the library itself refuses what that privilege does not allow.

#include "grant/Grant.h"
#include "TestHome.h"
#include "TrustFixtures.h"
#include "vrk/vrk.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

using nlohmann::json;
using namespace vrk;
using vrktest::hostPrivilege;
using vrktest::privilegeReason;
using vrktest::setField;

// Asks the library through its public API what is allowed while the tests change the files it
// decides by. Before each test the fixture writes an inventory and a key file and points
// VRK_TRUSTED_KEYS at the latter; a test then builds a grant, signs it, writes it as
// vrkprivilege.json and checks host privilege, drive privilege, reason, log and Format. A grant
// must be complete before it is signed, since a later change breaks the signature. Files are
// rewritten between questions in one process, so the answers must follow the files as they are
// now.
std::string thisHost() {
    char hostName[QOM_HOST_NAME_SIZE] = {};
    uint32_t major = 0, minor = 0;
    uint64_t build = 0;
    qomGetSystemName(&major, &minor, &build, hostName);
    return hostName;
}

// A failed call is reported by EXPECT but does not stop the test, so the caller's own comparison
// may fail as well.
uint32_t drivePrivilege(const char* target) {
    QomGetDrivePrivilegeArgs args{};
    setField(args.target, target);
    QomGetDrivePrivilegeResult result{};
    EXPECT_EQ(qomApiGetDrivePrivilege(&args, &result), QOM_RESULT_SUCCESS);
    return result.drivePrivilege;
}

// Hands the result code back unchecked, because the tests expect a refusal as often as a success.
uint32_t format(const char* target) {
    QomFormatArgs args{};
    setField(args.target, target);
    args.sectorSize = 512;
    QomFormatResult result{};
    return qomApiFormat(&args, &result);
}

// Counts in calendar days from the UTC day, so month and year ends come out right: -1 on 1 March
// gives the last day of February. The text has the form YYYY-MM-DD.
std::string dayFromToday(int days) {
    auto date = std::chrono::year_month_day{grant::todayUtc() + std::chrono::days{days}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    return text;
}

// Each construction generates a new pair, so a KeyPair() made inside a test is a signer whose key
// is not in the trusted file.
struct KeyPair {
    ed25519::SecretKey secretKey{};
    ed25519::PublicKey publicKey{};
    KeyPair() { EXPECT_TRUE(ed25519::generate(secretKey, publicKey)); }
    std::string publicHex() const { return grant::toHex(publicKey.data(), publicKey.size()); }
};

class SignedPrivilege : public testing::Test {
protected:
    void SetUp() override {
        json elevated = vrktest::sasDevice("drive1");
        elevated["drivePrivilege"] = 4; // the inventory's word: not believed once keys are trusted
        home.writeInventory(vrktest::inventoryOf({vrktest::sasDevice("drive0"), elevated}));
        // The keys get a folder of their own, so a test can open that folder to others without
        // touching the home folder, where the privilege file lies.
        std::filesystem::create_directory(home.file("trust"));
        trustedKeys = home.file("trust") / "trusted-keys";
        // Holds a comment line and one key line: the public key in hex, then a name.
        vrktest::writeText(trustedKeys, "# the grantor\n" + grantor.publicHex() + " grantor\n");
        vrktest::setEnvironment("VRK_TRUSTED_KEYS", trustedKeys.string());
    }
    // The environment belongs to the whole process; left set, the variable would carry over into
    // the next test run in it.
    void TearDown() override { vrktest::unsetEnvironment("VRK_TRUSTED_KEYS"); }

    json grantFor(const std::string& host, uint32_t privilege, const std::string& expires,
                  const KeyPair& signer) const {
        // The extra braces make "drives" an array of one object. The serial number must equal the
        // one the inventory gives drive0, or the grant would not raise that drive.
        json request = {{"hostName", host},
                        {"drives", {{{"deviceReference", "gen4sas:drive0"}, {"serialNumber", "S-drive0"}}}}};
        json signedGrant = grant::grantFor(request, privilege, expires);
        EXPECT_TRUE(grant::signGrant(signedGrant, signer.secretKey));
        return signedGrant;
    }
    // Takes text, not JSON, so that a test can also write a grant with changed bytes or a file
    // that is no JSON at all.
    void writeGrant(const std::string& text) const {
        vrktest::writeText(home.file("vrkprivilege.json"), text);
    }
    std::string log() const { return vrktest::readText(home.file("vrklogfile.txt")); }

    vrktest::TestHome home;
    KeyPair grantor;
    std::filesystem::path trustedKeys;
};

TEST_F(SignedPrivilege, ATrustedGrantRaisesTheHostAndTheDrivesItNames) {
    // Expires today: the last day still counts.
    writeGrant(grantFor(thisHost(), 3, dayFromToday(0), grantor).dump(2));
    EXPECT_EQ(hostPrivilege(), 3u);
    EXPECT_EQ(privilegeReason(), "");
    EXPECT_EQ(drivePrivilege("gen4sas:drive0"), 3u);
    EXPECT_EQ(drivePrivilege("gen4sas:drive1"), 0u); // the inventory's 4 counts for nothing
    EXPECT_EQ(findHighestDrivePrivilege(), 3);
    // drive1 itself has privilege 0, so it is the host's 3 that lets Format through.
    EXPECT_EQ(format("gen4sas:drive1"), QOM_RESULT_SUCCESS);
}

// A drive grant binds the device reference and the serial number: once another drive (another serial number)
// sits at that reference, the grant gives it nothing, and the host's privilege 1 refuses Format.
TEST_F(SignedPrivilege, ADriveGrantHoldsOnlyForItsSerialNumber) {
    json request = {{"hostName", thisHost()},
                    {"drives", {{{"deviceReference", "gen4sas:drive0"}, {"serialNumber", "SN0"}}}}};
    json drivesOnly = grant::grantFor(request, 1, dayFromToday(30));
    // Raises only the drive, leaving the host at 1. This has to come before signing, as the
    // signature covers it.
    drivesOnly["drives"][0]["drivePrivilege"] = 3;
    ASSERT_TRUE(grant::signGrant(drivesOnly, grantor.secretKey));
    writeGrant(drivesOnly.dump());
    // Replaces the whole inventory and leaves the grant file alone, so between the two halves of
    // the test only the serial number differs.
    auto inventoryWithSerial = [&](const std::string& serial) {
        json drive = vrktest::sasDevice("drive0");
        drive["info"]["serialNumber"] = serial;
        home.writeInventory(vrktest::inventoryOf({drive}));
    };
    inventoryWithSerial("SN0");
    EXPECT_EQ(hostPrivilege(), 1u) << privilegeReason();
    EXPECT_EQ(drivePrivilege("gen4sas:drive0"), 3u);
    EXPECT_EQ(format("gen4sas:drive0"), QOM_RESULT_SUCCESS);

    inventoryWithSerial("SN0-REPLACED");
    EXPECT_EQ(drivePrivilege("gen4sas:drive0"), 0u);
    EXPECT_EQ(findHighestDrivePrivilege(), 0);
    EXPECT_EQ(format("gen4sas:drive0"), QOM_RESULT_PRIVILEGE_DENIED);
}

TEST_F(SignedPrivilege, EveryOtherFileGivesTheLowestPrivilegeAndSaysWhy) {
    std::string host = thisHost();
    // Indented output puts a space after each colon, which the search texts below count on; a
    // compact dump would not contain them.
    std::string good = grantFor(host, 4, dayFromToday(30), grantor).dump(2);
    // Changes the first match in a copy of the good grant. If the text is missing, EXPECT names it
    // and replace then throws, as npos lies past the end.
    auto changedByte = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The 10 is the length of the searched text, so this is the first character of the signature.
    // The case below swaps 0 for 1 and anything else for 0, so the byte really changes.
    std::string signatureStart = good.substr(good.find("\"value\": \"") + 10, 1);
    struct Case {
        const char* what;
        std::string file;
        std::string reason; // the end of the reason
    };
    // Any change to the number breaks the signature, even 4 to 3, which asks for less. The last
    // cases need no signature to fail: one has none, the other cannot be parsed.
    const Case cases[] = {
        {"privilege raised", changedByte("\"hostPrivilege\": 4", "\"hostPrivilege\": 3"),
         "does not match its signature (it was changed after signing)"},
        {"expiry moved", changedByte(dayFromToday(30), dayFromToday(31)),
         "does not match its signature (it was changed after signing)"},
        {"signature byte",
         changedByte("\"value\": \"" + signatureStart,
                     std::string("\"value\": \"") + (signatureStart == "0" ? "1" : "0")),
         "does not match its signature (it was changed after signing)"},
        {"another host", grantFor("elsewhere.example", 4, dayFromToday(30), grantor).dump(),
         "is for another host (elsewhere.example)"},
        {"expired", grantFor(host, 4, dayFromToday(-1), grantor).dump(), "expired on " + dayFromToday(-1)},
        {"untrusted key", grantFor(host, 4, dayFromToday(30), KeyPair()).dump(),
         "is signed by a key that is not trusted"},
        {"unsigned", json{{"hostPrivilege", 4}, {"hostName", host}}.dump(), "is not signed"},
        {"not JSON", "hostPrivilege=4", "is not a JSON object"},
    };
    for (const Case& test : cases) {
        writeGrant(test.file);
        EXPECT_EQ(hostPrivilege(), 1u) << test.what;
        EXPECT_EQ(drivePrivilege("gen4sas:drive0"), 0u) << test.what;
        EXPECT_EQ(format("gen4sas:drive0"), QOM_RESULT_PRIVILEGE_DENIED) << test.what;
        std::string reason = privilegeReason();
        EXPECT_NE(reason.find(home.file("vrkprivilege.json").string()), std::string::npos) << reason;
        EXPECT_NE(reason.find(test.reason), std::string::npos) << test.what << ": " << reason;
        // The log must carry the same words that qomcmd is given, after the privilege they led to.
        EXPECT_NE(log().find("vrk: host privilege 1: " + reason), std::string::npos) << test.what;
    }
    std::filesystem::remove(home.file("vrkprivilege.json"));
    EXPECT_EQ(hostPrivilege(), 1u);
    EXPECT_EQ(privilegeReason(), ""); // no file claims nothing
    // A folder under the file's name exists but cannot be read as a file, so unlike a missing file
    // it gives a reason.
    std::filesystem::create_directory(home.file("vrkprivilege.json"));
    EXPECT_EQ(hostPrivilege(), 1u);
    EXPECT_NE(privilegeReason().find("vrkprivilege.json cannot be read"), std::string::npos);
}

// Once means once for each reason: the test before this one expects several different reasons in
// the log of a single process.
TEST_F(SignedPrivilege, TheReasonIsLoggedOncePerProcess) {
    writeGrant(json{{"hostPrivilege", 4}}.dump());
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(hostPrivilege(), 1u);
    }
    std::string text = log();
    size_t first = text.find("is not signed");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("is not signed", first + 1), std::string::npos);
}

TEST_F(SignedPrivilege, TrustedKeysThatCannotBeBelievedTrustNothing) {
    // The grant is good throughout, so a refusal can only come from the key file.
    writeGrant(grantFor(thisHost(), 4, dayFromToday(30), grantor).dump());
    // An empty text stands for no file. In the last case a valid key is followed by one that lacks
    // its first digit: a single bad line makes the valid key count for nothing too.
    const std::pair<const char*, std::string> cases[] = {
        {"no file", ""},
        {"no key", "# none yet\n"},
        {"a line that is not a key", grantor.publicHex() + "\n" + grantor.publicHex().substr(1) + "\n"},
    };
    for (const auto& [what, text] : cases) {
        // The variable still names the path after this. A key file that is named but missing must
        // refuse, not count as having no trusted keys configured.
        std::filesystem::remove(trustedKeys);
        if (!text.empty()) {
            vrktest::writeText(trustedKeys, text);
        }
        EXPECT_EQ(hostPrivilege(), 1u) << what;
        EXPECT_NE(privilegeReason().find("the trusted keys " + trustedKeys.string()), std::string::npos)
            << what;
    }
}

#if !defined(_WIN32)
// Under Wine a file's access list follows its Unix mode, which a Windows program cannot change; these cases
// run natively, where root and user nobody are real.
TEST_F(SignedPrivilege, TrustedKeysOthersCanWriteAreRefused) {
    writeGrant(grantFor(thisHost(), 4, dayFromToday(30), grantor).dump());
    // Shows that the grant holds with the permissions as created, so the refusals below come from
    // the changed mode.
    ASSERT_EQ(hostPrivilege(), 4u) << privilegeReason();
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        fs::path path;
        fs::perms permissions;
        const char* reason;
    };
    const Case cases[] = {
        {"keys writable by all", trustedKeys, fs::perms(0666), "can be written by every user"},
        {"keys writable by the group", trustedKeys, fs::perms(0664), "can be written by group"},
        {"folder writable by all", trustedKeys.parent_path(), fs::perms(0777),
         "can be written by every user"},
    };
    for (const Case& test : cases) {
        fs::perms before = fs::status(test.path).permissions();
        fs::permissions(test.path, test.permissions);
        EXPECT_EQ(hostPrivilege(), 1u) << test.what;
        std::string reason = privilegeReason();
        // The reason must name the path at fault, which is the folder, not the key file, in the
        // last case.
        EXPECT_NE(reason.find(test.path.string() + " " + test.reason), std::string::npos) << reason;
        // Put back so that the next case meets only its own change.
        fs::permissions(test.path, before);
    }
    // Only root may give a file away, so other users skip this step. It comes last because the
    // owner is not restored.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(trustedKeys.c_str(), 65534, 65534), 0);
        EXPECT_EQ(hostPrivilege(), 1u);
        EXPECT_NE(privilegeReason().find("belongs to user 65534, not to root"), std::string::npos);
    }
}
#endif

TEST_F(SignedPrivilege, WithoutTrustedKeysAGrantIsReadAsBefore) {
    vrktest::unsetEnvironment("VRK_TRUSTED_KEYS");
    // Expired yesterday and signed by a key listed nowhere, so either check would refuse it if it
    // were made.
    writeGrant(grantFor(thisHost(), 3, dayFromToday(-1), KeyPair()).dump());
    EXPECT_EQ(hostPrivilege(), 3u); // expiry and signature unchecked: nothing is protected
    // With no trusted keys the inventory's own value for drive1 counts again.
    EXPECT_EQ(drivePrivilege("gen4sas:drive1"), 4u);
    EXPECT_EQ(privilegeReason(), "");
}

} // namespace
