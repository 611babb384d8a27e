// The named-value tables of the library's types, their parsers and lookups.

#include "NamedValues.h"

#include <cstring>

extern "C" {

// Gives the library's numbered values their names and descriptions and converts between the two in
// both directions. Each table is a plain array of number, name and description, closed by a row
// whose name is null. The lookups walk a table from the top and stop at that null name, not at the
// number 0, because 0 is a real value in several tables. A new row therefore belongs before the
// closing one, and the first matching row wins. The string parsers and the result-to-text function
// are thin wrappers that pair one table with the shared lookups at the end.
const NamedValue qomOperationResultEnumStrTable[] = {
    {0, "NotSet", "No result was set"},
    {1, "Success", "The operation completed"},
    {2, "Failure", "The device reported a failure"},
    {3, "DeviceNotFound", "No device has this reference"},
    {4, "NotSupported", "The device does not support this operation or value"},
    {5, "InvalidArgument", "An argument is missing or out of range"},
    {6, "PrivilegeDenied", "The privilege level does not allow this operation"},
    {7, "InventoryMissing", "The device inventory file cannot be read"},
    {8, "InventoryMalformed", "The device inventory file is not a valid inventory"},
    {9, "FileError", "A file cannot be created, read or written"},
    {10, "OutOfMemory", "Memory allocation failed"},
    {11, "InventoryWriteFailed", "The device inventory could not be written back"},
    {12, "ImageInvalid", "The firmware image has no valid header"},
    {13, "ImageTruncated", "The firmware image is shorter than its header says"},
    {14, "ImageCorrupted", "The firmware image checksum does not match"},
    {15, "DataTooLarge", "The device data does not fit the result record"},
    {16, "TraceNotStarted", "FinishTrace without a StartTrace"},
    {17, "NotTurbo", "The references do not form a turbo device"},
    {18, "LogNotOpen", "The log file cannot be opened"},
    {0, nullptr, nullptr}};

const NamedValue qomDeviceStateEnumStrTable[] = {
    {0, "Unknown", "The device state is not known"},
    {1, "Ready", "The device is ready for commands"},
    {2, "Busy", "The device is busy with an earlier command"},
    {3, "Formatting", "A format is in progress"},
    {4, "Sanitizing", "A sanitize is in progress"},
    {5, "Failed", "The device has failed"},
    {6, "Offline", "The device does not answer"},
    {7, "PowerCycleRequired", "New firmware waits for a power cycle"},
    {0, nullptr, nullptr}};

// Level 0 is a real level here, so a caller of the parser tells success from its return value and
// not from the number written.
const NamedValue qomDifLevelEnumStrTable[] = {
    {0, "dif0", "No protection information"},
    {1, "dif1", "Type 1 protection: guard and reference tags"},
    {2, "dif2", "Type 2 protection: guard and application-chosen reference tags"},
    {3, "dif3", "Type 3 protection: guard tag only"},
    {0, nullptr, nullptr}};

// The first eight entries are offered to every host; from the ninth on ("plus") they need privilege 3 or 4.
const NamedValue qomSanitizeTypeEnumStrTable[] = {
    {1, "block", "Block erase of every flash block"},
    {2, "crypto", "Cryptographic erase: the media key is replaced"},
    {3, "secure", "Security erase of user data"},
    {4, "enhanced", "Enhanced security erase, including reallocated areas"},
    {5, "overwrite", "OVERWRITE with a pattern (pattern, count, invert)"},
    {6, "trim", "Deallocate every block"},
    {7, "quick", "Erase the mapping tables only"},
    {8, "exitFailure", "Leave the sanitize failure mode"},
    {9, "plus", "Block erase plus every spare and retired block"},
    {0, nullptr, nullptr}};

// No row has the value 0, so looking up 0 finds nothing, and positions run one behind the values:
// "summary" is value 1 at position 0.
const NamedValue qomStatisticsLevelEnumStrTable[] = {{1, "summary", "Command counts only"},
                                                     {2, "host", "Host command and block counts"},
                                                     {3, "cache", "Host counts and cache hits"},
                                                     {4, "nand", "Host, cache and flash counts"},
                                                     {5, "full", "Everything, erase commands included"},
                                                     {0, nullptr, nullptr}};

// The numbers are ordered: the listing compares a privilege with an operation's minimum by >=, so
// a stronger level needs a larger number. A drive whose own level is 0 falls back to the host's
// level there.
const NamedValue qomPrivilegeEnumStrTable[] = {
    {0, "none", "No privilege of its own (the host privilege applies)"},
    {1, "user", "Monitoring and the common maintenance operations"},
    {2, "admin", "Adds capacity, configuration and trace operations"},
    {3, "fae", "Field engineer: adds identity changes and every sanitize type"},
    {4, "factory", "Factory: everything"},
    {0, nullptr, nullptr}};

// The listing reads a device's own "capabilities" entries through this table. A name that is in no
// row comes out there as 0, the same number as "unknown".
const NamedValue qomCapabilityEnumStrTable[] = {
    {0, "unknown", "The capability is not known"},
    {1, "notSupported", "The device does not support the operation"},
    {2, "notPrivileged", "The privilege level does not allow the operation"},
    {3, "available", "The operation is available"},
    {0, nullptr, nullptr}};

const NamedValue qomDiagnosticTypeEnumStrTable[] = {{1, "short", "Short self test"},
                                                    {2, "extended", "Extended self test of the whole media"},
                                                    {3, "conveyance", "Test for damage in transport"},
                                                    {4, "selective", "Self test of selected ranges"},
                                                    {5, "offline", "Offline data collection"},
                                                    {0, nullptr, nullptr}};

// The values have gaps, so a row's index is not its value: "pcieSsd" is 10 at position 5 and
// "nvmeSsd" is 22 at position 6. Search by value instead of indexing the array.
const NamedValue qomDriveTypeEnumStrTable[] = {{0, "unknown", "The drive type is not known"},
                                               {1, "other", "A drive of no supported family"},
                                               {2, "sataHdd", "SATA hard disk"},
                                               {3, "sasSsd", "SAS solid state drive"},
                                               {4, "sataSsd", "SATA solid state drive"},
                                               {10, "pcieSsd", "PCIe solid state drive"},
                                               {22, "nvmeSsd", "NVMe solid state drive"},
                                               {25, "hostVolume", "Host volume on a supported drive"},
                                               {26, "hostRaidVolume", "Host RAID volume on supported drives"},
                                               {0, nullptr, nullptr}};

const NamedValue qomConnectTypeEnumStrTable[] = {{0, "unknown", "The connection is not known"},
                                                 {1, "sata", "Serial ATA"},
                                                 {2, "sas", "Serial Attached SCSI"},
                                                 {3, "pcie", "PCI Express"},
                                                 {4, "usb", "USB bridge"},
                                                 {5, "virtual", "A volume of the host"},
                                                 {0, nullptr, nullptr}};

// Here 0 means on and 1 means off, the reverse of a usual flag, so the value must not be tested as
// a boolean.
const NamedValue qomBeaconStateEnumStrTable[] = {
    {0, "on", "The locator light is on"}, {1, "off", "The locator light is off"}, {0, nullptr, nullptr}};

const NamedValue qomPerformanceModeEnumStrTable[] = {
    {0, "maxcap", "Largest capacity"}, {1, "maxperf", "Highest performance"}, {0, nullptr, nullptr}};

const NamedValue qomEncryptionModeEnumStrTable[] = {{0, "none", "No encryption"},
                                                    {1, "selfEncrypting", "Self-encrypting drive, always on"},
                                                    {2, "opal", "TCG Opal locking"},
                                                    {3, "enterprise", "TCG Enterprise locking"},
                                                    {0, nullptr, nullptr}};

// Returns 1 and writes the level when the name is known in any letter case: "DIF2" gives 2.
// Otherwise it returns 0 and leaves the target as it was.
int qomDifLevelFromString(const char* text, int* value) {
    return vrk::parseNamedValue(qomDifLevelEnumStrTable, text, value);
}

// Only the name is looked up; no privilege is checked here, so "plus" gives 9 for every caller.
int qomSanitizeTypeFromString(const char* text, int* value) {
    return vrk::parseNamedValue(qomSanitizeTypeEnumStrTable, text, value);
}

int qomStatisticsLevelFromString(const char* text, int* value) {
    return vrk::parseNamedValue(qomStatisticsLevelEnumStrTable, text, value);
}

int qomDiagnosticTypeFromString(const char* text, int* value) {
    return vrk::parseNamedValue(qomDiagnosticTypeEnumStrTable, text, value);
}

// The text returned is a constant of the program, so the caller must not free it. A number without
// a row, such as 19, gives "Unknown" and never null.
const char* qomOperationResultToString(uint32_t operationResult) {
    const NamedValue* entry = vrk::findNamedValue(qomOperationResultEnumStrTable, operationResult);
    return entry ? entry->name : "Unknown";
}

} // extern "C"

namespace vrk {

namespace {

// Folds only the letters A to Z, independent of the locale; every other byte must match exactly.
bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
        if (x != y) {
            return false;
        }
    }
    // The loop ends when either text does, so the two are equal only if both stand at their
    // terminator. "dif" against "dif1" compares the terminator with '1' and fails.
    return *a == *b;
}

} // namespace

// The table must not be null and must end with the null-name row, which is the only thing that
// stops the walk. The result points into the table itself.
const NamedValue* findNamedValue(const NamedValue* table, int64_t value) {
    for (; table->name; ++table) {
        if (table->value == value) {
            return table;
        }
    }
    return nullptr;
}

const NamedValue* findNamedValue(const NamedValue* table, const char* name) {
    // The comparison reads the text at once, so a null name has to be turned away first.
    if (!name) {
        return nullptr;
    }
    for (; table->name; ++table) {
        if (equalsIgnoringCase(table->name, name)) {
            return table;
        }
    }
    return nullptr;
}

// A null text is handled by the lookup, which then finds no entry.
int parseNamedValue(const NamedValue* table, const char* text, int* value) {
    const NamedValue* entry = findNamedValue(table, text);
    // Without a place for the number even a known name counts as a failure, and nothing is
    // written.
    if (!entry || !value) {
        return 0;
    }
    *value = int(entry->value);
    return 1;
}

// Gives the index of a value's row for rules that depend on table order. In the sanitize table
// "plus", value 9, is at position 8, just past the eight entries offered to every host.
int namedValuePosition(const NamedValue* table, int64_t value) {
    for (int position = 0; table[position].name; ++position) {
        if (table[position].value == value) {
            return position;
        }
    }
    // Position 0 is a valid answer, so a missing value needs a negative one.
    return -1;
}

} // namespace vrk
