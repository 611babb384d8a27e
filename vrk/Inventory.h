#pragma once

// The device inventory: a JSON file in the default path that describes every simulated device. A session
// reads it (checked whole: a malformed inventory is refused, never half used), lets an operation change its
// devices, and writes them back under the inventory lock.

#include "InventoryCheck.h"
#include "Json.h"
#include "platform/Platform.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

// The room after the kept text of the inventory that a parser reading whole blocks needs.
constexpr size_t kParserRoom = 64;

// One checked version of the inventory file, shared by every session of the process that reads it.
class CheckedInventory;

class InventorySession {
public:
    // Reads the inventory as the last writer left it; no lock is taken (the rename that ends every change
    // makes the last complete file safe to read). operation: an operation asks (it reports a bad inventory
    // in the log; the many queries of one qomcmd run stay quiet).
    // Returns QOM_RESULT_SUCCESS, QOM_RESULT_INVENTORY_MISSING, QOM_RESULT_INVENTORY_MALFORMED, or
    // QOM_RESULT_FILE_ERROR when the default path is refused (see trustedHome).
    uint32_t open(bool operation);

    // Every device in the inventory's order, as the check saw it (none before a successful open).
    const std::vector<DeviceEntry>& devices() const;
    // The check's entry of the device with this reference, or null.
    const DeviceEntry* entry(const std::string& reference) const;
    // The text of a device of devices() as the inventory file holds it (not as this session changed it). The
    // kept text goes on past its end for at least kParserRoom readable bytes.
    std::string_view textOf(const DeviceEntry& device) const;
    // The device with this reference (as this session changed it, if it did), or null.
    const Json* find(const std::string& reference);
    // The device with this reference for the session to change, or null; commit writes it back.
    Json* findForChange(const std::string& reference);

    // Marks the inventory changed; commit writes it back.
    void markChanged() {
        m_changed = true;
        m_devicesChanged = true;
    }
    // Marks the inventory changed by a line of a running trace alone: when the lock cannot be had, the
    // operation's own answer stands and only the line is lost.
    void markTraced() { m_changed = true; }
    bool changed() const { return m_changed; }
    bool onlyTraced() const { return m_changed && !m_devicesChanged; }
    // Pauses the operation (a failure the inventory asks for): at once while the session holds the lock,
    // else when the operation ends, holding the lock when it changes the inventory.
    void pause(uint32_t milliseconds);
    void pauseBeforeRename(uint32_t milliseconds) { m_pauseBeforeRename = milliseconds; }
    // Takes the pauses put off so far.
    void takePause();

    // Takes the inventory lock, waiting at most kLockWaitMilliseconds (saying on standard error which
    // process holds it), and reads the inventory again. sameAsRead: the file is still the one the session
    // read, so its changes stand; otherwise they are dropped and the operation must run again.
    // QOM_RESULT_SUCCESS, QOM_RESULT_INVENTORY_WRITE_FAILED when the lock cannot be had (busy), or what open
    // returns.
    uint32_t lock(bool& sameAsRead);
    // Writes the devices a change touched back (a new file renamed over the old one, the other devices' text
    // as it was). QOM_RESULT_SUCCESS or QOM_RESULT_INVENTORY_WRITE_FAILED; nothing to write is success.
    uint32_t commit();

private:
    std::shared_ptr<const CheckedInventory> m_inventory;
    std::map<size_t, Json> m_changing; // by position in the inventory: the devices this session may change
    platform::FolderLock m_lock;
    bool m_locked = false;
    bool m_changed = false;
    bool m_devicesChanged = false;
    uint32_t m_pause = 0;
    uint32_t m_pauseBeforeRename = 0;
};

// How long a change waits for another writer's lock before it gives up (InventoryWriteFailed).
constexpr uint32_t kLockWaitMilliseconds = 5000;

// Runs an operation as one change of the inventory: body(session) runs on the inventory as the last writer
// left it, without the lock; only when it changed something is the lock taken (body runs again when another
// writer changed the inventory in between) and the change written in one rename. Called while another
// change runs on this thread (a turbo device's members), body joins that change instead. Returns body's code
// or, when body succeeded, the code of reading, locking or writing.
uint32_t changeInventory(const std::function<uint32_t(InventorySession&)>& body);

} // namespace vrk
