#pragma once

// Lookups in the named-value tables, for the parsers, the field formatters and the inventory reader.

#include "vrk/vrk.h"

#include <string>

namespace vrk {

// The entry with this value, or null.
const NamedValue* findNamedValue(const NamedValue* table, int64_t value);
// The entry with this name (ignoring case), or null.
const NamedValue* findNamedValue(const NamedValue* table, const char* name);
// The parsers' contract: non-zero and *value set when text names an entry.
int parseNamedValue(const NamedValue* table, const char* text, int* value);
// The zero-based place of the entry with this value in its table, or -1.
int namedValuePosition(const NamedValue* table, int64_t value);

// Field formatting with a table chosen at run time (a null table formats plain numbers).
int formatNamedValue(NameValueVector* vector, const char* name, const NamedValue* table, uint32_t value);
int formatNamedArray(NameValueVector* vector, const char* name, const NamedValue* table,
                     const uint32_t* values, uint32_t slotCount, uint32_t elementCount);
int formatText(NameValueVector* vector, const char* name, const std::string& text);

} // namespace vrk
