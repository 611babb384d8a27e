// Ed25519 in both builds (a published test vector, so libsodium and libgcrypt are seen to agree), and the
// pieces of a grant's text: hex, dates, trusted-key lines.

#include "grant/Grant.h"

#include <gtest/gtest.h>

namespace {

using namespace vrk;

// Turns hex text into a fixed array, two digits a byte, so 64 digits fill bytes<32>. A bad string
// is recorded as a failure and the test goes on, since the fatal ASSERT form cannot be used in a
// function that returns a value.
template <size_t Size> std::array<unsigned char, Size> bytes(const std::string& hex) {
    std::array<unsigned char, Size> value{};
    EXPECT_TRUE(grant::fromHex(hex, value.data(), value.size())) << hex;
    return value;
}

TEST(Signing, Rfc8032FirstVectorInThisBuild) {
    auto secretKey = bytes<32>("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f");
    auto expectedPublic = bytes<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    auto expectedSignature =
        bytes<64>("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a3"
                  "3bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    ed25519::PublicKey publicKey{};
    ASSERT_TRUE(ed25519::publicKeyOf(secretKey, publicKey));
    EXPECT_EQ(publicKey, expectedPublic);
    ed25519::Signature signature{};
    // Ed25519 signing uses no random input, so the same key and message give the same 64 bytes in
    // each build and can be compared whole.
    ASSERT_TRUE(ed25519::sign(secretKey, "", signature));
    EXPECT_EQ(signature, expectedSignature);
    EXPECT_TRUE(ed25519::verify(publicKey, "", signature));
    EXPECT_FALSE(ed25519::verify(publicKey, "x", signature));
    // Flips the lowest bit of the last byte, 0x0b to 0x0a. The same key and message verified just
    // above, so this one bit alone accounts for the refusal.
    signature[63] ^= 1;
    EXPECT_FALSE(ed25519::verify(publicKey, "", signature));
}

TEST(Signing, FreshKeysSignAndVerify) {
    ed25519::SecretKey secretKey{}, otherSecret{};
    ed25519::PublicKey publicKey{}, otherPublic{};
    ASSERT_TRUE(ed25519::generate(secretKey, publicKey));
    ASSERT_TRUE(ed25519::generate(otherSecret, otherPublic));
    EXPECT_NE(publicKey, otherPublic);
    ed25519::Signature signature{};
    ASSERT_TRUE(ed25519::sign(secretKey, "grant", signature));
    EXPECT_TRUE(ed25519::verify(publicKey, "grant", signature));
    // Message and signature are unchanged; only the public key differs.
    EXPECT_FALSE(ed25519::verify(otherPublic, "grant", signature));
}

TEST(Signing, DatesAreRealDaysWrittenYyyyMmDd) {
    // 2028 is a leap year and 2027 is not, which separates the two 29 February cases. "+027-06-30"
    // has the right length and dashes, so only a check that each place holds a digit rejects it.
    const std::pair<const char*, bool> cases[] = {
        {"2027-06-30", true},  {"2028-02-29", true},  {"2027-02-29", false}, {"2027-13-01", false},
        {"2027-6-30", false},  {"2027/06/30", false}, {"27-06-30", false},   {"2027-06-30 ", false},
        {"+027-06-30", false}, {"", false},
    };
    for (const auto& [text, valid] : cases) {
        std::chrono::sys_days day;
        EXPECT_EQ(grant::parseDate(text, day), valid) << text;
    }
}

TEST(Signing, TrustedKeyLines) {
    const std::string key = std::string(64, 'a');
    const std::string text = "# keys of the grantors\n\n" + key + " grantor@example\r\n  " +
                             std::string(64, 'B') + "\n" + std::string(63, 'c') + "\nnot a key\n";
    std::vector<size_t> rejected;
    std::vector<ed25519::PublicKey> keys = grant::parseTrustedKeys(text, rejected);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0][0], 0xaa);
    EXPECT_EQ(keys[1][31], 0xbb);
    EXPECT_EQ(rejected, (std::vector<size_t>{5, 6}));
}

TEST(Signing, TheSignatureCoversEveryValueButNotTheLayout) {
    ed25519::SecretKey secretKey{};
    ed25519::PublicKey publicKey{};
    ASSERT_TRUE(ed25519::generate(secretKey, publicKey));
    grant::Json request = {{"hostName", "build7"},
                           {"drives", {{{"deviceReference", "gen4sas:drive0"}, {"serialNumber", "S1"}}}}};
    grant::Json signedGrant = grant::grantFor(request, 3, "2099-12-31");
    ASSERT_TRUE(grant::signGrant(signedGrant, secretKey));
    // Differs from the request's "build7" in case only, so a granted result also shows that host
    // names match regardless of case.
    std::string host = "BUILD7";
    auto check = [&](const std::string& text) {
        return grant::checkGrant(text, nullptr, &host, grant::todayUtc());
    };
    grant::Check good = check(signedGrant.dump(4));
    ASSERT_TRUE(good.granted) << good.reason;
    EXPECT_EQ(good.grant.hostPrivilege, 3u);
    ASSERT_EQ(good.grant.drives.size(), 1u);
    EXPECT_EQ(good.grant.drives[0].serialNumber, "S1");
    // The request gave this drive no privilege; the 3 passed to grantFor reaches the drives as
    // well as the host.
    EXPECT_EQ(good.grant.drives[0].privilege, 3u);
    // Indented and compact text of the same values both pass, so line breaks and spaces are
    // outside the signature.
    EXPECT_TRUE(check(signedGrant.dump()).granted);

    // Each change leaves a well-formed grant. The last pointer names a member that does not exist
    // yet, so assigning through it adds one, and an addition must break the signature too.
    const std::pair<const char*, grant::Json> changes[] = {
        {"/hostPrivilege", 4},           {"/expires", "2099-12-30"}, {"/drives/0/serialNumber", "S2"},
        {"/drives/0/drivePrivilege", 4}, {"/comment", "added"},
    };
    for (const auto& [pointer, value] : changes) {
        // A fresh copy for each case, so that one change cannot hide behind an earlier one.
        grant::Json changed = signedGrant;
        changed[grant::Json::json_pointer(pointer)] = value;
        grant::Check refused = check(changed.dump());
        EXPECT_FALSE(refused.granted) << pointer;
        // The exact reason is compared so that a refusal for another cause, such as the date, does
        // not pass.
        EXPECT_EQ(refused.reason, "does not match its signature (it was changed after signing)") << pointer;
    }
    EXPECT_THROW(grant::grantFor(grant::Json{{"drives", grant::Json::array()}}, 3, "2099-12-31"),
                 std::invalid_argument);
}

} // namespace
