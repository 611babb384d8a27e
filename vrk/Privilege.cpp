// The privilege rules, the capabilities they give, and the privilege calls of the interface.

#include "Privilege.h"

#include "DeviceOperation.h"
#include "DeviceRecords.h"
#include "Guard.h"
#include "Home.h"
#include "Log.h"
#include "platform/Platform.h"
#include "TrustedKeys.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace vrk {

namespace {

// Works out which privilege the host and its drives have, and turns a level into a capability for
// an operation. currentPrivileges builds a fresh snapshot from the trusted keys and the privilege
// file at each call, and the drive, effective and host lookups take their level from such a
// snapshot. g_rules is the constant table that operationRule searches and that capabilityOf
// applies, one rule at a time, to a level and an optional device record. The C functions at the
// end wrap these steps for callers outside the namespace.
#define CAPA(member) offsetof(QomCapabilities, member)

// One row per operation: capability field, lowest privilege, and the families that support it.
const OperationRule g_rules[] = {
    {"GetInfo", CAPA(capaGetInfo), 1, true, true, true},
    {"GetState", CAPA(capaGetState), 1, true, true, true},
    {"FirmwareUpgrade", CAPA(capaFirmwareUpgrade), 2, true, true, true},
    {"Format", CAPA(capaFormat), 2, true, true, true},
    {"Sanitize", CAPA(capaSanitize), 2, true, true, true},
    {"GetStatistics", CAPA(capaGetStatistics), 1, true, true, true},
    {"CaptureFieldData", CAPA(capaCaptureFieldData), 1, true, true, true},
    {"RunDiagnostic", CAPA(capaRunDiagnostic), 1, true, true, true},
    {"SetFactoryDefaults", CAPA(capaSetFactoryDefaults), 2, true, true, true},
    {"SetSmartThresholds", CAPA(capaSetSmartThresholds), 2, true, true, true},
    {"Resize", CAPA(capaResize), 3, true, true, true},
    {"GetLog", CAPA(capaGetLog), 1, true, true, true},
    {"GetDefects", CAPA(capaGetDefects), 1, true, true, true},
    {"StartTrace", CAPA(capaStartTrace), 2, true, true, true},
    {"FinishTrace", CAPA(capaFinishTrace), 2, true, true, true},
    {"WriteConfig", CAPA(capaWriteConfig), 3, true, true, false},
    {"SetSerial", CAPA(capaSetSerial), 3, true, true, true},
    {"SetWwnn", CAPA(capaSetWwnn), 3, true, true, true},
    {"SetModel", CAPA(capaSetModel), 3, true, true, true},
    {"GetDriveSize", CAPA(capaGetDriveSize), 1, true, true, true},
    {"ResizeGb", CAPA(capaResizeGb), 3, true, true, true},
    {"TestUnit", CAPA(capaTestUnit), 1, true, true, true},
    {"SetCacheLineFlushSize", CAPA(capaSetCacheLineFlushSize), 2, true, false, true},
    {"ClearSmartAlerts", CAPA(capaClearSmartAlerts), 2, true, true, true},
    {"SetMsid", CAPA(capaSetMsid), 3, true, true, true},
    {"CreateSmartCsv", CAPA(capaCreateSmartCsv), 1, true, true, true},
    {"GetLogPage", CAPA(capaGetLogPage), 1, true, false, false},
    {"GetHostPrivilege", CAPA(capaGetHostPrivilege), 1, true, true, true},
    {"GetDrivePrivilege", CAPA(capaGetDrivePrivilege), 1, true, true, true},
    {"GetDeviceCapabilities", CAPA(capaGetDeviceCapabilities), 1, true, true, true},
    {"SetBeaconState", 0, 1, true, true, true},
    {"SetPerformanceMode", 0, 2, true, true, true},
};

// Sata and Zuln have a support column of their own, and every other family uses sasStyle. Support
// is decided before privilege, so "not privileged" means that a higher level would help.
uint32_t singleDeviceCapability(const OperationRule& rule, uint32_t privilege, const Json& device) {
    Family family = familyOf(device);
    bool supported = family == Family::Sata ? rule.sata : family == Family::Zuln ? rule.zuln : rule.sasStyle;
    auto overrides = device.find("capabilities");
    // The device's own entry goes before the family column. A value other than available is
    // returned whatever the privilege; available lifts only the family limit. WriteConfig is false
    // for Zuln, but with such an entry it gives 3 at privilege 3 and 2 at privilege 2.
    if (overrides != device.end() && overrides->contains(rule.name)) {
        int64_t value = 0;
        namedJsonValue((*overrides)[rule.name], qomCapabilityEnumStrTable, value);
        if (value != QOM_CAPABILITY_AVAILABLE) {
            return uint32_t(value);
        }
        supported = true;
    }
    if (!supported) {
        return QOM_CAPABILITY_NOT_SUPPORTED;
    }
    return privilege >= rule.minimumPrivilege ? QOM_CAPABILITY_AVAILABLE : QOM_CAPABILITY_NOT_PRIVILEGED;
}

// The privilege file as the library has always read it: no signature asked for.
uint32_t unsignedHostPrivilege(const std::string& text) {
    std::string reason;
    Json file = parseDocument(text, reason);
    if (!file.is_object() || !file.contains("hostPrivilege") || !file["hostPrivilege"].is_number_integer()) {
        return QOM_PRIVILEGE_USER;
    }
    int64_t level = file["hostPrivilege"].get<int64_t>();
    // The range is tested on the 64-bit number, before the cast, so a large value cannot wrap into
    // a valid level: 4294967298 gives 1 here, while a bare cast would make it 2.
    if (level < QOM_PRIVILEGE_USER || level > QOM_PRIVILEGE_FACTORY) {
        return QOM_PRIVILEGE_USER;
    }
    // A file without hostName holds on any host. The type is tested first because get on a value
    // that is no string would throw.
    if (file.contains("hostName") &&
        (!file["hostName"].is_string() ||
         !grant::sameHostName(file["hostName"].get<std::string>(), platform::hostName()))) {
        return QOM_PRIVILEGE_USER;
    }
    return uint32_t(level);
}

// Why a signed-only host has the lowest privilege, or "" when the grant holds.
std::string checkSignedGrant(const Trust& trust, const std::string& path, platform::TrustedOutcome read,
                             const std::string& text, Privileges& privileges) {
    // privileges is changed only after every test has passed, so a refusal leaves the caller's
    // defaults: host 1 and no drives. An empty return covers two cases, a missing file and a grant
    // that holds, and only the second changes privileges.
    if (!trust.problem.empty()) {
        return trust.problem;
    }
    if (read == platform::TrustedOutcome::Missing) {
        return ""; // no file claims nothing: the lowest privilege needs no reason
    }
    if (read != platform::TrustedOutcome::Read) {
        return "the privilege file " + path + " cannot be read";
    }
    std::string host = platform::hostName();
    grant::Check check = grant::checkGrant(text, &trust.keys, &host, grant::todayUtc());
    if (!check.granted) {
        return "the privilege file " + path + " " + check.reason;
    }
    privileges.host = check.grant.hostPrivilege;
    privileges.drives = check.grant.drives;
    return "";
}

// Each reason once per process: the privilege is asked many times in one run.
void logOnce(const std::string& message) {
    static std::mutex mutex;
    static std::set<std::string> written;
    std::lock_guard<std::mutex> guard(mutex);
    // insert tests and records the message in one step. The mutex is still held during writeLog,
    // so writeLog must not lead back into logOnce.
    if (written.insert(message).second) {
        writeLog(message);
    }
}

} // namespace

Privileges currentPrivileges() {
    Privileges privileges;
    Trust trust = trustedKeys();
    // Set before the early returns because drivePrivilege depends on it: with trusted keys and no
    // privilege path, a drive must get 0 and not the level from the inventory.
    privileges.signedOnly = trust.configured;
    const std::optional<std::string> path = privilegePath();
    if (!path) {
        return privileges;
    }
    std::string text, refusal;
    const platform::TrustedOutcome read =
        readFileThatDecides("privilege file", *path, platform::FinalLink::FollowTrusted, text, refusal);
    if (read == platform::TrustedOutcome::Refused) {
        if (trust.configured) {
            privileges.reason = refusal; // already in the log
        }
        return privileges;
    }
    if (!trust.configured) {
        privileges.host = read == platform::TrustedOutcome::Read ? unsignedHostPrivilege(text)
                                                                 : uint32_t(QOM_PRIVILEGE_USER);
        return privileges;
    }
    privileges.reason = checkSignedGrant(trust, *path, read, text, privileges);
    if (!privileges.reason.empty()) {
        logOnce("vrk: host privilege 1: " + privileges.reason);
    }
    return privileges;
}

uint32_t hostPrivilege() {
    return currentPrivileges().host;
}

namespace {

// A device's own privilege: what the inventory gives it, or with signed privileges only, what the grant
// gives the device of this reference and serial number.
uint32_t drivePrivilege(const std::string& reference, const std::string& serial, uint32_t own,
                        const Privileges& privileges) {
    if (!privileges.signedOnly) {
        return own;
    }
    // Both the reference and the serial number must match, so another drive under a granted
    // reference gets 0. The first match wins.
    for (const grant::DrivePrivilege& drive : privileges.drives) {
        if (drive.deviceReference == reference && drive.serialNumber == serial) {
            return drive.privilege;
        }
    }
    return 0;
}

} // namespace

uint32_t drivePrivilegeOf(const Json& device, const Privileges& privileges) {
    return drivePrivilege(referenceOf(device), sectionText(device, "info", "serialNumber"),
                          device.value("drivePrivilege", 0u), privileges);
}

uint32_t drivePrivilegeOf(const DeviceEntry& device, const Privileges& privileges) {
    return drivePrivilege(device.reference(), device.serialNumber, device.drivePrivilege, privileges);
}

uint32_t drivePrivilegeOf(const Json& device) {
    return drivePrivilegeOf(device, currentPrivileges());
}

// Both levels come from one snapshot, so they belong to the same state of the file. A drive's own
// level wins even when it is lower: own 2 with host 4 gives 2, own 0 gives 4.
uint32_t effectivePrivilege(const Json& device) {
    Privileges privileges = currentPrivileges();
    uint32_t own = drivePrivilegeOf(device, privileges);
    return own ? own : privileges.host;
}

const OperationRule* operationRule(const char* name) {
    for (const OperationRule& rule : g_rules) {
        if (std::strcmp(rule.name, name) == 0) {
            return &rule;
        }
    }
    return nullptr;
}

uint32_t capabilityOf(const OperationRule& rule, uint32_t privilege, const Json* device,
                      InventorySession& inventory) {
    if (!device) {
        return privilege >= rule.minimumPrivilege ? QOM_CAPABILITY_AVAILABLE : QOM_CAPABILITY_NOT_PRIVILEGED;
    }
    if (familyOf(*device) != Family::Turbo) {
        return singleDeviceCapability(rule, privilege, *device);
    }
    // The codes rise from not supported (1) through not privileged (2) to available (3), so the
    // minimum is the weakest member's answer: members with 3, 2 and 3 give 2.
    uint32_t capability = QOM_CAPABILITY_AVAILABLE;
    for (const Json& member : (*device)["members"]) {
        const Json* memberDevice = inventory.find(member.get<std::string>());
        if (memberDevice) {
            capability = std::min(capability, singleDeviceCapability(rule, privilege, *memberDevice));
        }
    }
    return capability;
}

} // namespace vrk

extern "C" {

// Gives 0 when the inventory does not open or no drive has a level of its own; the host level
// plays no part. One snapshot serves the whole loop.
int findHighestDrivePrivilege(void) {
    return vrk::guardedValue(
        [&]() -> int {
            vrk::InventorySession inventory;
            if (inventory.open(false) != QOM_RESULT_SUCCESS) {
                return 0;
            }
            vrk::Privileges privileges = vrk::currentPrivileges();
            uint32_t highest = 0;
            for (const vrk::DeviceEntry& device : inventory.devices()) {
                highest = std::max(highest, vrk::drivePrivilegeOf(device, privileges));
            }
            return int(highest);
        },
        int(0));
}

uint32_t qomGetDeviceCapabilities(int privilege, const char* target, QomCapabilities* capabilities) {
    return vrk::guardedCode([&]() -> uint32_t {
        if (!capabilities) {
            return QOM_RESULT_INVALID_ARGUMENT;
        }
        // Clearing first keeps target terminated, since at most one byte less than the reference
        // size is copied below.
        std::memset(capabilities, 0, sizeof *capabilities);
        std::string reference =
            target ? std::string(target, strnlen(target, QOM_DEVICE_REFERENCE_SIZE - 1)) : "";
        std::memcpy(capabilities->target, reference.data(), reference.size());
        vrk::InventorySession inventory;
        const vrk::Json* device = nullptr;
        // With an empty target, or one that is not found, device stays null. The call still
        // succeeds and reports what the privilege alone allows.
        if (!reference.empty() && inventory.open(false) == QOM_RESULT_SUCCESS) {
            device = inventory.find(reference);
        }
        // The capabilities follow the caller's level, not the one in force. A negative number
        // becomes 0, below every minimum in g_rules, instead of wrapping to a huge level.
        uint32_t level = privilege < 0 ? 0u : uint32_t(privilege);
        capabilities->drivePrivilege = device ? vrk::drivePrivilegeOf(*device) : 0;
        for (const vrk::OperationRule& rule : vrk::g_rules) {
            // Offset 0 marks a rule without a field, such as SetBeaconState; storing its value
            // would overwrite the start of the struct. The other fields are written as 32-bit
            // values at their offset, so a new capability field must have that width.
            if (rule.capabilityOffset) {
                uint32_t value = vrk::capabilityOf(rule, level, device, inventory);
                std::memcpy(reinterpret_cast<char*>(capabilities) + rule.capabilityOffset, &value,
                            sizeof value);
            }
        }
        capabilities->operationResult = QOM_RESULT_SUCCESS;
        return QOM_RESULT_SUCCESS;
    });
}

uint32_t qomApiGetHostPrivilege(const QomGetHostPrivilegeArgs* args, QomGetHostPrivilegeResult* result) {
    (void)args;
    if (!result) {
        return QOM_RESULT_INVALID_ARGUMENT;
    }
    return vrk::guardedCode([&]() -> uint32_t {
        result->hostPrivilege = vrk::hostPrivilege();
        result->operationResult = QOM_RESULT_SUCCESS;
        return QOM_RESULT_SUCCESS;
    });
}

// Returns 1 only when a reason was copied; otherwise the buffer is left as it was. Without trusted
// keys the reason is always empty.
int qomGetHostPrivilegeReason(char* reason, uint32_t size) {
    return vrk::guardedValue(
        [&]() -> int {
            std::string text = vrk::currentPrivileges().reason;
            if (!reason || size == 0 || text.empty()) {
                return 0;
            }
            vrk::copyText(reason, size, text);
            return 1;
        },
        int(0));
}

} // extern "C"
