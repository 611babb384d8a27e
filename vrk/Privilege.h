#pragma once

// Privilege levels and capabilities: the host privilege from the privilege file, drive privileges from the
// inventory, and which operation each level and device family allows. The operations ask these rules before
// they act, so what qomcmd hides is also refused here.

#include "grant/Grant.h"
#include "Inventory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vrk {

// What the privilege file grants now. Without trusted keys: hostPrivilege (1 to 4) of the file, when it
// exists, is valid and names no other host, else 1; drives keep the privilege the inventory gives them. With
// trusted keys (TrustedKeys.h): only a grant signed by one of them, for this host and not expired, raises the
// host and the drives it names (by device reference and serial number); anything else gives the host 1 and
// the drives none, and reason says why (it is also written to the log, once per process); no privilege file
// at all gives 1 without a reason.
struct Privileges {
    uint32_t host = 1;
    bool signedOnly = false; // trusted keys are configured
    std::vector<grant::DrivePrivilege> drives;
    std::string reason;
};
Privileges currentPrivileges();

uint32_t hostPrivilege();

// The device's own privilege (0 when it has none), under the privileges in force.
uint32_t drivePrivilegeOf(const Json& device, const Privileges& privileges);
uint32_t drivePrivilegeOf(const DeviceEntry& device, const Privileges& privileges);
uint32_t drivePrivilegeOf(const Json& device);
// The privilege that decides for the device: its own when it has one, else the host's.
uint32_t effectivePrivilege(const Json& device);

struct OperationRule {
    const char* name;          // the operation, as in the inventory's "failures" and "capabilities"
    size_t capabilityOffset;   // its field in QomCapabilities, or 0 when it has none
    uint32_t minimumPrivilege; // lowest privilege that may run it
    bool sasStyle, sata, zuln; // device families that support it
};

// The rule of an operation, or null.
const OperationRule* operationRule(const char* name);

// The Capability of the operation for a device at a privilege: 1 when the device (every member of a turbo
// device) does not support it, 2 when the privilege is too low, else 3. A null device gives the privilege
// rule alone.
uint32_t capabilityOf(const OperationRule& rule, uint32_t privilege, const Json* device,
                      InventorySession& inventory);

} // namespace vrk
