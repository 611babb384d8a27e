#pragma once

// Signed privilege files (grants): what they hold, the text their signature covers, and the checks a host
// makes before it believes one. Shared by the library, which reads grants, and vrkgrant, which writes them.
//
// A grant is a JSON object:
//   {"hostName": "build7", "hostPrivilege": 3, "expires": "2027-06-30",
//    "drives": [{"deviceReference": "gen4sas:drive0", "serialNumber": "S1", "drivePrivilege": 3}],
//    "signature": {"publicKey": "<64 hex digits>", "value": "<128 hex digits>"}}
// "drives" is optional. The signature covers signedText(grant): every member but "signature", so a change to
// any value (not to the layout) breaks it.

#include "grant/Ed25519.h"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vrk::grant {

using Json = nlohmann::json;

std::string toHex(const unsigned char* data, size_t size);
// Exactly size bytes from 2 * size hex digits (either case); false for anything else.
bool fromHex(const std::string& text, unsigned char* data, size_t size);

// A date written YYYY-MM-DD; false when the text is not one or names no real day.
bool parseDate(const std::string& text, std::chrono::sys_days& day);
std::chrono::sys_days todayUtc();

// Host names compare ignoring ASCII case, as the system's resolvers do.
bool sameHostName(const std::string& a, const std::string& b);

// The bytes the signature covers: a line naming the format, then the grant without "signature" as compact
// JSON with its members in name order.
std::string signedText(const Json& grant);

// Trusted keys: one public key (64 hex digits) at the start of a line, optionally followed by blanks and a
// comment naming it; blank lines and lines starting with # are ignored, and so is a UTF-8 byte-order mark at
// the start of the text. Other lines are reported in
// rejectedLines (1-based) and trust nothing.
std::vector<ed25519::PublicKey> parseTrustedKeys(const std::string& text, std::vector<size_t>& rejectedLines);

struct DrivePrivilege {
    std::string deviceReference;
    std::string serialNumber;
    uint32_t privilege = 0;
};

// What a grant gives once every check passed.
struct Granted {
    std::string hostName;
    uint32_t hostPrivilege = 0;
    std::vector<DrivePrivilege> drives;
    std::string expires;
    ed25519::PublicKey signer{};
};

struct Check {
    bool granted = false;
    std::string reason; // why not, for the log: "is not signed", "expired on 2026-01-31", ...
    Granted grant;
};

// Checks a privilege file's text: well formed, signed, signed by one of trusted (any key when trusted is
// null), matching its signature, for hostName (any host when hostName is null), and not expired on today
// (the grant holds through its expiry date, in UTC).
Check checkGrant(const std::string& text, const std::vector<ed25519::PublicKey>* trusted,
                 const std::string* hostName, std::chrono::sys_days today);

// The unsigned grant answering a request that GenerateClearPrivilegeFile (host name and drives) or
// GenerateFaeClearPrivilegeFile (host name) wrote: the host gets privilege, and so does every drive the
// request lists. Throws std::invalid_argument naming what the request lacks.
Json grantFor(const Json& request, uint32_t privilege, const std::string& expires);
// The grant with its signature member set.
bool signGrant(Json& grant, const ed25519::SecretKey& secretKey);

} // namespace vrk::grant
