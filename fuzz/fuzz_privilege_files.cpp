// Fuzzes the files that decide the host's privilege. The first byte picks the file, the rest is its text:
//   0  the privilege file, no trusted keys: the host privilege lies in 1 to 4;
//   1  the settings file (vrksettings.json) beside a privilege file of level 2: GetPrivPath and the host
//      privilege answer, and a privilege path that names no readable file gives 1 (names with a folder are
//      skipped, so nothing outside the scratch folder is read);
//   2  a grant under trusted keys: a JSON object is made this host's and signed with the trusted key (so the
//      checks behind the signature are reached), anything else is written as it is; the host privilege is the
//      grant's when the grant module accepts the text, else 1, and no drive is raised above 4;
//   3  the trusted-keys file, with a grant of level 3 signed by one key: the host has 3 exactly when every
//   line
//      of the text is accepted and one of them is that key, else 1.
#include "FuzzSupport.h"
#include "grant/Grant.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vrk;

fs::path g_home;
fs::path g_trustedKeys;
std::string g_host;
ed25519::SecretKey g_secretKey{};
ed25519::PublicKey g_publicKey{};

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

uint32_t hostPrivilege() {
    QomEmptyArgs args{};
    QomGetHostPrivilegeResult result{};
    if (qomApiGetHostPrivilege(&args, &result) != QOM_RESULT_SUCCESS || result.hostPrivilege < 1 ||
        result.hostPrivilege > 4) {
        std::abort();
    }
    char reason[1024];
    qomGetHostPrivilegeReason(reason, sizeof reason);
    return result.hostPrivilege;
}

std::string signedForThisHost(grant::Json grant) {
    grant["hostName"] = g_host;
    grant.erase("signature");
    if (!grant::signGrant(grant, g_secretKey)) {
        std::abort();
    }
    return grant.dump();
}

void privilegeFile(const std::string& text) {
    ::unsetenv("VRK_TRUSTED_KEYS");
    writeFile(g_home / "vrkprivilege.json", text);
    hostPrivilege();
}

void settingsFile(const std::string& text) {
    if (fuzz::leavesScratch(text)) {
        return;
    }
    ::unsetenv("VRK_TRUSTED_KEYS");
    writeFile(g_home / "vrkprivilege.json", R"({"hostPrivilege": 2})");
    writeFile(g_home / "vrksettings.json", text);
    QomGetPrivPathArgs args{};
    QomGetPrivPathResult path{};
    qomApiGetPrivPath(&args, &path);
    hostPrivilege();
    fs::remove(g_home / "vrksettings.json");
}

void grantFile(const std::string& text) {
    ::setenv("VRK_TRUSTED_KEYS", g_trustedKeys.c_str(), 1);
    writeFile(g_trustedKeys, grant::toHex(g_publicKey.data(), g_publicKey.size()) + "\n");
    grant::Json parsed = grant::Json::parse(text, nullptr, false);
    const std::string written = parsed.is_object() ? signedForThisHost(parsed) : text;
    writeFile(g_home / "vrkprivilege.json", written);
    const std::vector<ed25519::PublicKey> trusted = {g_publicKey};
    const grant::Check check = grant::checkGrant(written, &trusted, &g_host, grant::todayUtc());
    if (hostPrivilege() != (check.granted ? check.grant.hostPrivilege : 1u)) {
        std::abort(); // the library and the grant module disagree about what the file grants
    }
    if (findHighestDrivePrivilege() > 4) {
        std::abort();
    }
}

void trustedKeysFile(const std::string& text) {
    ::setenv("VRK_TRUSTED_KEYS", g_trustedKeys.c_str(), 1);
    writeFile(g_trustedKeys, text);
    writeFile(g_home / "vrkprivilege.json",
              signedForThisHost({{"hostPrivilege", 3}, {"expires", "2099-12-31"}}));
    std::vector<size_t> rejected;
    const std::vector<ed25519::PublicKey> keys = grant::parseTrustedKeys(text, rejected);
    const bool trusted = rejected.empty() && std::find(keys.begin(), keys.end(), g_publicKey) != keys.end();
    if (hostPrivilege() != (trusted ? 3u : 1u)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_home = fuzz::prepareDeviceHome("fuzz-privilege-files").parent_path() / "home";
    g_trustedKeys = g_home.parent_path() / "trusted-keys";
    char name[QOM_HOST_NAME_SIZE] = {};
    uint32_t major = 0, minor = 0;
    uint64_t build = 0;
    qomGetSystemName(&major, &minor, &build, name);
    g_host = name;
    // A fixed key, so that the seeds that are trusted-keys files can name it.
    g_secretKey.fill(0x5a);
    if (!ed25519::publicKeyOf(g_secretKey, g_publicKey)) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        privilegeFile(text);
        break;
    case 1:
        settingsFile(text);
        break;
    case 2:
        grantFile(text);
        break;
    case 3:
        trustedKeysFile(text);
        break;
    }
    return 0;
}
