#pragma once

// The device inventory: a JSON file in the default path that describes every simulated device. A session
// reads it (checked whole: a malformed inventory is refused, never half used), lets an operation change its
// devices, and writes them back under the inventory lock.

#include "InventoryCheck.h"
#include "Json.h"
#include "platform/Platform.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vrk {

// The family and the reference of a device read from the inventory.
Family familyOf(const Json& device);
std::string referenceOf(const Json& device);
// Why this process's last look at the inventory refused it ("the device inventory <path> <why>"), or "".
std::string lastInventoryRefusal();

// A failure the inventory asks for: a result code for an operation, and a pause.
struct InjectedFailure {
    uint32_t result = 0; // 0: none
    uint32_t delayMilliseconds = 0;
    bool delayBeforeRename =
        false; // pause after the new inventory is written, before it replaces the old one
};
InjectedFailure injectedFailure(const Json& device, const char* operation);

// One checked version of the inventory file, shared by every session of the process that reads it.
class CheckedInventory;

class InventorySession {
public:
    // Reads the inventory; forChange takes the inventory lock first (held until the session ends).
    // Returns QOM_RESULT_SUCCESS, QOM_RESULT_INVENTORY_MISSING, QOM_RESULT_INVENTORY_MALFORMED, or
    // QOM_RESULT_FILE_ERROR when the default path is refused (see trustedHome).
    uint32_t open(bool forChange);

    // Every device in the inventory's order, as the check saw it (none before a successful open).
    const std::vector<DeviceEntry>& devices() const;
    // The device with this reference (as this session changed it, if it did), or null.
    const Json* find(const std::string& reference);
    // The device with this reference for the session to change, or null; commit writes it back.
    Json* findForChange(const std::string& reference);

    // Marks the inventory changed; commit writes it back.
    void markChanged() { m_changed = true; }
    void pauseBeforeRename(uint32_t milliseconds) { m_pauseBeforeRename = milliseconds; }
    // Writes the devices a change touched back (a new file renamed over the old one, the other devices' text
    // as it was). QOM_RESULT_SUCCESS or QOM_RESULT_INVENTORY_WRITE_FAILED.
    uint32_t commit();

private:
    std::shared_ptr<const CheckedInventory> m_inventory;
    std::map<size_t, Json> m_changing; // by position in the inventory: the devices this session may change
    platform::FolderLock m_lock;
    bool m_locked = false;
    bool m_changed = false;
    uint32_t m_pauseBeforeRename = 0;
};

} // namespace vrk
