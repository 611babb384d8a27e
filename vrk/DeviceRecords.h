#pragma once

// Between the inventory's device sections and the result records: a section is a JSON object whose keys are
// the names of a field table (the names qomcmd prints), and its values fill the record's fields.

#include "Fields.h"
#include "Inventory.h"

#include <string>

namespace vrk {

// Fills the table's fields of record from the section; fields the section does not give get their default.
void fillSection(const Json& section, FieldTable fields, void* record);

// The value of a named-value field given as a number or a name; false when it is neither.
bool namedJsonValue(const Json& value, const NamedValue* table, int64_t& result);

// Record fillers of the device's results (the target and the result code are the caller's).
void fillInfo(const Json& device, QomGetInfoResult& info);
void fillState(const Json& device, QomGetStateResult& state);
void fillStatistics(const Json& device, QomGetStatisticsResult& statistics);
void fillLogPage19(const Json& device, QomGetLogPage19Result& page);

// value * multiplier / divisor without overflow in between (divisor 0 gives 0); saturates at all ones.
uint64_t scaled(uint64_t value, uint64_t multiplier, uint64_t divisor);

// A section of the device (an empty object when absent).
const Json& section(const Json& device, const char* name);
// The number of a section's field, or fallback when absent.
uint64_t sectionNumber(const Json& device, const char* sectionName, const char* key, uint64_t fallback);
std::string sectionText(const Json& device, const char* sectionName, const char* key);

} // namespace vrk
