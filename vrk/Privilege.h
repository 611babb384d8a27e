#pragma once

// Privilege levels and capabilities: the host privilege from the privilege file, drive privileges from the
// inventory, and which operation each level and device family allows. The operations ask these rules before
// they act, so what qomcmd hides is also refused here.

#include "Inventory.h"

#include <cstddef>
#include <cstdint>

namespace vrk {

// The host privilege: hostPrivilege (1 to 4) of the privilege file, when the file exists, is valid and names
// no other host; else 1.
uint32_t hostPrivilege();

// The device's own privilege (0 when it has none).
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
