#pragma once

// The device inventory: a JSON file in the default path that describes every simulated device. A session
// reads it (checked whole: a malformed inventory is refused, never half used), lets an operation change it,
// and writes it back whole under the inventory lock.

#include "Json.h"
#include "platform/Platform.h"

#include <string>
#include <vector>

namespace vrk {

enum class Family { SasStyle, Sata, Zuln, Turbo };

// The family of a device: SATA for ops names that begin with "orca", "v417" or "hbxsata" (ignoring case),
// ZULN for references that begin with "ZULN", turbo for devices with members, else SAS-style.
Family familyOf(const Json& device);
std::string referenceOf(const Json& device);

// Checks a whole inventory document; false with a reason naming the device and key when it is not valid.
bool validateInventory(const Json& document, std::string& reason);

// A failure the inventory asks for: a result code for an operation, and a pause.
struct InjectedFailure {
    uint32_t result = 0; // 0: none
    uint32_t delayMilliseconds = 0;
    bool delayBeforeRename =
        false; // pause after the new inventory is written, before it replaces the old one
};
InjectedFailure injectedFailure(const Json& device, const char* operation);

class InventorySession {
public:
    // Reads the inventory; forChange takes the inventory lock first (held until the session ends).
    // Returns QOM_RESULT_SUCCESS, QOM_RESULT_INVENTORY_MISSING, QOM_RESULT_INVENTORY_MALFORMED, or
    // QOM_RESULT_FILE_ERROR when the default path is refused (see trustedHome).
    uint32_t open(bool forChange);

    // The device with this reference, or null.
    Json* find(const std::string& reference);
    const Json& document() const { return m_document; }
    Json& devices() { return m_document["devices"]; }

    // Marks the inventory changed; commit writes it back.
    void markChanged() { m_changed = true; }
    void pauseBeforeRename(uint32_t milliseconds) { m_pauseBeforeRename = milliseconds; }
    // Writes a changed inventory back (whole: a new file renamed over the old one). QOM_RESULT_SUCCESS or
    // QOM_RESULT_INVENTORY_WRITE_FAILED.
    uint32_t commit();

private:
    Json m_document;
    platform::FolderLock m_lock;
    bool m_locked = false;
    bool m_changed = false;
    uint32_t m_pauseBeforeRename = 0;
};

} // namespace vrk
