#pragma once

// Field tables of the library's records: name, kind, offset and size of every field the library formats or
// fills from the inventory. The per-operation formatters read records through them, and the inventory's
// sections use the same names as keys, so a device is described with the names qomcmd prints.

#include "vrk/vrk.h"

#include <cstdint>
#include <span>

namespace vrk {

enum class FieldKind {
    U32,
    I32,
    U64,
    Bool,
    Text,         // size bytes
    DeviceRef,    // 128 bytes
    Named,        // 32-bit value of table
    NamedSigned,  // 32-bit signed value of table; formatted only when 0 or more
    U32Array,     // size slots, count at countOffset
    NamedArray,   // U32Array of table values
    DriveMapping, // QomDriveMappingStr
    TextPointer,  // const char* at offset
    Presence      // a pointer: formatted as "present" or "none"
};

struct Field {
    const char* name;
    FieldKind kind;
    uint32_t offset;
    uint32_t size = 0;
    const NamedValue* table = nullptr;
    uint32_t countOffset = 0;
    int64_t defaultValue = 0; // what a record holds when the inventory does not give the field
};

using FieldTable = std::span<const Field>;

// Result sections that the inventory describes field by field.
FieldTable infoFields();       // QomGetInfoResult without operationResult, target, vendorId and productId
FieldTable stateFields();      // QomGetStateResult, SAS-style values
FieldTable sataStateFields();  // QomGetStateResult, SATA attributes
FieldTable statisticsFields(); // QomGetStatisticsResult counters
FieldTable logPage19Fields();  // QomGetLogPage19Result counters
FieldTable capabilityFields(); // QomCapabilities: drivePrivilege and the capa fields that subcommands read

// Appends every field of the table read from record; false when memory runs out.
bool formatFields(NameValueVector* vector, FieldTable fields, const void* record);

} // namespace vrk
