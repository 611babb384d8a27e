#pragma once

// The whole-inventory check: one pass over the inventory's text refuses anything malformed and learns, of
// every device, where it lies in the text and what the listings ask of it, so that a question about one
// device reads only that device, and a change rewrites only the devices it changed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrk {

enum class Family { SasStyle, Sata, Zuln, Turbo };

// SATA for ops names that begin with "orca", "v417" or "hbxsata" (ignoring case), ZULN for those that begin
// with "ZULN", turbo for devices with members, else SAS-style.
Family familyOf(std::string_view opsName, bool hasMembers);

// The values of a device that the listing reads, each read alone from where it lies in the device's text.
enum ListedPart {
    kInfoPart,
    kStatePart,
    kSataStatePart,
    kStatisticsPart,
    kCapabilitiesPart,
    kFailuresPart,
    kLastDiagnosticPart,
    kListedParts
};
// Where a value lies in its device's text; size 0 when the device does not give it (past the device's end when
// the numbers cannot hold where it lies).
struct TextExtent {
    uint32_t begin = 0;
    uint32_t size = 0;
};

// What the check learns of one device.
struct DeviceEntry {
    size_t begin = 0; // the device's object in the text
    size_t size = 0;
    std::string opsName;
    std::string deviceName;
    Family family = Family::SasStyle;
    std::vector<std::string> members; // a member that is not a text is "?"
    bool membersGiven = false;        // the device has a "members" key (a turbo device)
    bool membersValid = false;        // an array of 1 to 32 texts
    uint32_t drivePrivilege = 0;
    std::string serialNumber; // of the "info" section
    std::string productId;
    TextExtent parts[kListedParts]; // by ListedPart

    std::string reference() const { return opsName + ":" + deviceName; }
};

// Checks a whole inventory and lists its devices in order; false with the reason for the log ("is not valid
// JSON", "nests deeper than 64 levels", or "is malformed: " and what is wrong, naming the device and key).
// The text's capacity is grown when it leaves too little room after the text for the parser.
bool checkInventory(std::string& text, std::vector<DeviceEntry>& devices, std::string& reason);

// Checks one device given as its own JSON text (a change about to be written); entry gets what it holds (its
// place in the text is left to the caller).
bool checkDeviceText(std::string_view text, DeviceEntry& entry, std::string& reason);

// The rules between devices: no reference listed twice, and every turbo device's members are single devices
// of the inventory. Part of checkInventory; also run on the entries a change leaves.
bool checkDeviceReferences(const std::vector<DeviceEntry>& devices, std::string& reason);

} // namespace vrk
