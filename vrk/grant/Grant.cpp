// Grants: their text, their signature and the checks made before one is believed.

#include "grant/Grant.h"

#include "vrk/vrk.h"

#include <algorithm>
#include <stdexcept>

namespace vrk::grant {

namespace {

// Turns JSON into signed grants and back into checked privileges. grantFor builds an unsigned
// grant from a request and signGrant adds the signature; checkGrant goes the other way, proving
// the signature before readGrant takes the values out. Both sides get the signed bytes from
// signedText, so a change to it or to this header line invalidates grants already signed. Failed
// checks are reported as phrases that follow the file's name in a message, and an empty phrase
// from readGrant means success.
const char* const kSignedTextHeader = "vrk privilege grant 1\n";
const size_t kKeyDigits = 2 * sizeof(ed25519::PublicKey);

// Gives -1 for a character that is no hex digit, which fromHex tests for; 'c' and 'C' both give
// 12.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Compares as a 64-bit value before readGrant narrows to uint32_t: 4294967297 would otherwise wrap
// to 1 and pass. A string or a number such as 3.0 is no integer and fails.
bool isPrivilegeLevel(const Json& value) {
    return value.is_number_integer() && value.get<int64_t>() >= QOM_PRIVILEGE_USER &&
           value.get<int64_t>() <= QOM_PRIVILEGE_FACTORY;
}

// contains comes first because operator[] on a const Json must not be given a missing name.
bool isText(const Json& object, const char* name) {
    return object.contains(name) && object[name].is_string() && !object[name].get<std::string>().empty();
}

// The grant's values, or the reason it is malformed.
std::string readGrant(const Json& file, Granted& grant) {
    if (!isText(file, "hostName")) {
        return "names no host";
    }
    grant.hostName = file["hostName"].get<std::string>();
    if (!file.contains("hostPrivilege") || !isPrivilegeLevel(file["hostPrivilege"])) {
        return "grants no host privilege from 1 to 4";
    }
    grant.hostPrivilege = file["hostPrivilege"].get<uint32_t>();
    std::chrono::sys_days day;
    if (!isText(file, "expires") || !parseDate(file["expires"].get<std::string>(), day)) {
        return "has no expiry date (YYYY-MM-DD)";
    }
    grant.expires = file["expires"].get<std::string>();
    // A grant without drives is complete and covers the host alone.
    if (!file.contains("drives")) {
        return "";
    }
    if (!file["drives"].is_array()) {
        return "has a drive list that is not a list";
    }
    for (const Json& drive : file["drives"]) {
        // The serial number must be a string but may be empty, unlike the device reference.
        if (!drive.is_object() || !isText(drive, "deviceReference") || !drive.contains("serialNumber") ||
            !drive["serialNumber"].is_string() || !drive.contains("drivePrivilege") ||
            !isPrivilegeLevel(drive["drivePrivilege"])) {
            return "has a drive without a device reference, serial number and privilege from 1 to 4";
        }
        grant.drives.push_back({drive["deviceReference"].get<std::string>(),
                                drive["serialNumber"].get<std::string>(),
                                drive["drivePrivilege"].get<uint32_t>()});
    }
    return "";
}

} // namespace

std::string toHex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // High half first, so 0xAF gives "af".
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

bool fromHex(const std::string& text, unsigned char* data, size_t size) {
    // This also keeps the index 2 * i + 1 below within the text.
    if (text.size() != 2 * size) {
        return false;
    }
    for (size_t i = 0; i < size; ++i) {
        int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            // Bytes decoded before the bad digit stay in data, so a caller must not use it after
            // false.
            return false;
        }
        data[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

bool parseDate(const std::string& text, std::chrono::sys_days& day) {
    auto digits = [&](size_t from, size_t count) {
        return std::all_of(text.begin() + from, text.begin() + from + count,
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    // The length is tested first, since the indexes and the digit ranges rely on ten characters.
    // With only digits left in the three fields, stoi cannot throw.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(0, 4) || !digits(5, 2) ||
        !digits(8, 2)) {
        return false;
    }
    std::chrono::year_month_day date{std::chrono::year{std::stoi(text.substr(0, 4))},
                                     std::chrono::month{unsigned(std::stoi(text.substr(5, 2)))},
                                     std::chrono::day{unsigned(std::stoi(text.substr(8, 2)))}};
    // Catches days that no calendar has: 2027-02-29 fails, 2028-02-29 passes. day is left
    // untouched on failure.
    if (!date.ok()) {
        return false;
    }
    day = std::chrono::sys_days{date};
    return true;
}

std::chrono::sys_days todayUtc() {
    // system_clock counts from the Unix epoch in UTC, so flooring to days gives the UTC date
    // whatever the local time zone.
    return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
}

bool sameHostName(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string signedText(const Json& grant) {
    // Works on a copy, so the caller's grant keeps its signature.
    Json covered = grant;
    covered.erase("signature");
    // Written from the parsed values, not the file's text, so spacing and member order there don't
    // matter. With replace, invalid UTF-8 becomes U+FFFD where dump would otherwise throw.
    return kSignedTextHeader + covered.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<ed25519::PublicKey> parseTrustedKeys(const std::string& text,
                                                 std::vector<size_t>& rejectedLines) {
    std::vector<ed25519::PublicKey> keys;
    size_t number = 0;
    // A UTF-8 byte-order mark, as some editors put at the start of every file they save.
    const size_t begin = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (size_t start = begin; start < text.size();) {
        // A last line without a newline makes find return npos, which min turns into the end of
        // the text; start then passes the end and the loop stops.
        size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines and comments are skipped, so rejected numbers match the lines
        // an editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        // When nothing follows the key, find_first_of gives npos and the huge count is cut by
        // substr to the rest of the line.
        std::string word = line.substr(first, line.find_first_of(" \t", first) - first);
        ed25519::PublicKey key;
        if (word.size() == kKeyDigits && fromHex(word, key.data(), key.size())) {
            keys.push_back(key);
        } else {
            rejectedLines.push_back(number);
        }
    }
    return keys;
}

Check checkGrant(const std::string& text, const std::vector<ed25519::PublicKey>* trusted,
                 const std::string* hostName, std::chrono::sys_days today) {
    Check check;
    // Without exceptions, a parse error gives a discarded value, which is no object and so fails
    // the next test.
    Json file = Json::parse(text, nullptr, false);
    if (!file.is_object()) {
        check.reason = "is not a JSON object";
        return check;
    }
    if (!file.contains("signature")) {
        check.reason = "is not signed";
        return check;
    }
    const Json& signature = file["signature"];
    ed25519::Signature value;
    if (!signature.is_object() || !isText(signature, "publicKey") || !isText(signature, "value") ||
        !fromHex(signature["publicKey"].get<std::string>(), check.grant.signer.data(),
                 check.grant.signer.size()) ||
        !fromHex(signature["value"].get<std::string>(), value.data(), value.size())) {
        check.reason = "has a signature that is not a public key and a value in hex";
        return check;
    }
    // Anyone can sign with a key of their own, so a valid signature counts only for a listed key.
    // With trusted null, it shows just that the file matches the key it names.
    if (trusted && std::find(trusted->begin(), trusted->end(), check.grant.signer) == trusted->end()) {
        check.reason =
            "is signed by a key that is not trusted (" + signature["publicKey"].get<std::string>() + ")";
        return check;
    }
    if (!ed25519::verify(check.grant.signer, signedText(file), value)) {
        check.reason = "does not match its signature (it was changed after signing)";
        return check;
    }
    // Values are read only after the signature matched. From here on a refused check may still
    // carry a filled grant, so callers must go by granted.
    check.reason = readGrant(file, check.grant);
    if (!check.reason.empty()) {
        return check;
    }
    if (hostName && !sameHostName(check.grant.hostName, *hostName)) {
        check.reason = "is for another host (" + check.grant.hostName + ")";
        return check;
    }
    std::chrono::sys_days expires;
    // The result needs no test: readGrant has already parsed this same text.
    parseDate(check.grant.expires, expires);
    // An expiry of 2027-06-30 holds all that day and fails from 2027-07-01.
    if (today > expires) {
        check.reason = "expired on " + check.grant.expires;
        return check;
    }
    check.granted = true;
    return check;
}

Json grantFor(const Json& request, uint32_t privilege, const std::string& expires) {
    if (!request.is_object() || !isText(request, "hostName")) {
        throw std::invalid_argument("names no host (hostName)");
    }
    // Only the members named here are carried over from the request. privilege and expires are
    // taken as given; checkGrant refuses a level or date that readGrant does not accept.
    Json grant = {{"hostName", request["hostName"]}, {"hostPrivilege", privilege}, {"expires", expires}};
    if (request.contains("drives")) {
        if (!request["drives"].is_array()) {
            throw std::invalid_argument("has a drive list (drives) that is not a list");
        }
        // Set explicitly so that an empty request list stays a list; a null would be refused by
        // readGrant.
        grant["drives"] = Json::array();
        for (const Json& drive : request["drives"]) {
            if (!drive.is_object() || !isText(drive, "deviceReference") || !drive.contains("serialNumber") ||
                !drive["serialNumber"].is_string()) {
                throw std::invalid_argument("has a drive without a device reference and a serial number");
            }
            grant["drives"].push_back({{"deviceReference", drive["deviceReference"]},
                                       {"serialNumber", drive["serialNumber"]},
                                       {"drivePrivilege", privilege}});
        }
    }
    return grant;
}

bool signGrant(Json& grant, const ed25519::SecretKey& secretKey) {
    ed25519::PublicKey publicKey;
    ed25519::Signature signature;
    // Any earlier signature goes first, so on failure the grant is left unsigned.
    grant.erase("signature");
    if (!ed25519::publicKeyOf(secretKey, publicKey) ||
        !ed25519::sign(secretKey, signedText(grant), signature)) {
        return false;
    }
    // Added last, since the signature cannot cover itself; checkGrant decodes these same two
    // members.
    grant["signature"] = {{"publicKey", toHex(publicKey.data(), publicKey.size())},
                          {"value", toHex(signature.data(), signature.size())}};
    return true;
}

} // namespace vrk::grant
