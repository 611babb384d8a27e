// Name-value vectors and the field formatters that append one named value to them.

#include "NamedValues.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The copy comes from malloc and belongs to the caller; append hands it to the vector, and
// nvvDestruct frees it.
char* copyText(const char* text, size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Returns 1 once the pair is stored and 0 on a null argument or failed allocation, in which case
// the vector keeps its earlier pairs. Every formatter below passes this result on.
int append(NameValueVector* vector, const char* name, const std::string& value) {
    if (!vector || !name) {
        return 0;
    }
    // The array grows by one pair per call. In a new vector pairs is null, and realloc then acts
    // as malloc.
    auto* pairs =
        static_cast<NameValuePair*>(std::realloc(vector->pairs, (vector->count + 1) * sizeof(NameValuePair)));
    if (!pairs) {
        return 0;
    }
    // Stored before anything else can fail, since realloc may have moved the array and freed the
    // old block. If a text copy fails afterwards, the vector merely has one unused slot at its
    // end.
    vector->pairs = pairs;
    char* nameCopy = copyText(name, std::strlen(name));
    char* valueCopy = copyText(value.data(), value.size());
    if (!nameCopy || !valueCopy) {
        // One of the two may have succeeded; free accepts the null one.
        std::free(nameCopy);
        std::free(valueCopy);
        return 0;
    }
    pairs[vector->count].name = nameCopy;
    pairs[vector->count].value = valueCopy;
    // Raised last, so the count covers only pairs whose two pointers are set, which nvvDestruct
    // relies on.
    ++vector->count;
    return 1;
}

// Record text may fill its field without a terminator, so the search stops at size. With a size of
// 4, the bytes "abcd" give all four characters, while "ab", a zero and "d" give "ab".
std::string boundedText(const char* text, uint32_t size) {
    if (!text) {
        return {};
    }
    const void* end = std::memchr(text, '\0', size);
    return std::string(text, end ? static_cast<const char*>(end) - text : size);
}

// A value without a name is printed in decimal. Widening from uint32_t keeps it positive:
// 0xFFFFFFFF is looked up as 4294967295, not as -1.
std::string namedValueText(const NamedValue* table, uint32_t value) {
    const NamedValue* entry = vrk::findNamedValue(table, int64_t(value));
    return entry ? entry->name : std::to_string(value);
}

std::string joinedArray(const NamedValue* table, const uint32_t* values, uint32_t slotCount,
                        uint32_t elementCount) {
    std::string text;
    // elementCount may be larger than the array has room for, so the smaller number wins: 9
    // elements in 4 slots print 4. A null array or a count of 0 gives an empty text.
    uint32_t count = elementCount < slotCount ? elementCount : slotCount;
    for (uint32_t i = 0; values && i < count; ++i) {
        if (i > 0) {
            text += ",";
        }
        text += table ? namedValueText(table, values[i]) : std::to_string(values[i]);
    }
    return text;
}

} // namespace

extern "C" {

// Zeroed memory is the valid empty state: no pairs and a count of 0, which append's realloc needs.
// Null when out of memory; release it with nvvDestruct.
NameValueVector* nvvNew(void) {
    return static_cast<NameValueVector*>(std::calloc(1, sizeof(NameValueVector)));
}

// The vector owns its names and values, so pointers taken from its pairs are dead after this call.
// The strings go before the array that holds their addresses.
void nvvDestruct(NameValueVector* vector) {
    if (!vector) {
        return;
    }
    for (uint32_t i = 0; i < vector->count; ++i) {
        std::free(vector->pairs[i].name);
        std::free(vector->pairs[i].value);
    }
    std::free(vector->pairs);
    std::free(vector);
}

int qomFmtU32(NameValueVector* vector, const char* name, uint32_t value) {
    return append(vector, name, std::to_string(value));
}

int qomFmtU64(NameValueVector* vector, const char* name, uint64_t value) {
    return append(vector, name, std::to_string(value));
}

// Any nonzero value counts as true, not just 1.
int qomFmtBool(NameValueVector* vector, const char* name, uint32_t value) {
    return append(vector, name, value ? "true" : "false");
}

// A null text still appends a pair, with an empty value.
int qomFmtString(NameValueVector* vector, const char* name, const char* text, uint32_t size) {
    return append(vector, name, boundedText(text, size));
}

// Takes no size from the caller: the reference must be readable up to its terminator or for
// QOM_DEVICE_REFERENCE_SIZE bytes.
int qomFmtDeviceReference(NameValueVector* vector, const char* name, const char* deviceReference) {
    return append(vector, name, boundedText(deviceReference, QOM_DEVICE_REFERENCE_SIZE));
}

int qomFmtDriveMappingStr(NameValueVector* vector, const char* name, const char* text, uint32_t size) {
    std::string joined;
    // Steps through fixed-width slots and drops an incomplete one at the end: if slots had 32
    // bytes, a size of 70 would visit offsets 0 and 32. Empty slots are skipped without leaving a
    // separator, so the output doesn't show which slot a mapping came from.
    for (uint32_t offset = 0; text && offset + QOM_DRIVE_MAPPING_SLOT_SIZE <= size;
         offset += QOM_DRIVE_MAPPING_SLOT_SIZE) {
        std::string mapping = boundedText(text + offset, QOM_DRIVE_MAPPING_SLOT_SIZE);
        if (!mapping.empty()) {
            joined += joined.empty() ? mapping : ", " + mapping;
        }
    }
    return append(vector, name, joined);
}

// The type is pasted into both the function name and the table name, so a new line in the list
// below needs a matching qom...EnumStrTable and a declaration that agrees.
#define QOM_NAMED_FIELD_FORMATTER(type)                                                                      \
    int qomFmt##type(NameValueVector* vector, const char* name, uint32_t value) {                            \
        return append(vector, name, namedValueText(qom##type##EnumStrTable, value));                         \
    }

QOM_NAMED_FIELD_FORMATTER(OperationResult)
QOM_NAMED_FIELD_FORMATTER(DeviceState)
QOM_NAMED_FIELD_FORMATTER(DifLevel)
QOM_NAMED_FIELD_FORMATTER(SanitizeType)
QOM_NAMED_FIELD_FORMATTER(StatisticsLevel)
QOM_NAMED_FIELD_FORMATTER(Privilege)
QOM_NAMED_FIELD_FORMATTER(Capability)
QOM_NAMED_FIELD_FORMATTER(DiagnosticType)
QOM_NAMED_FIELD_FORMATTER(DriveType)
QOM_NAMED_FIELD_FORMATTER(ConnectType)
QOM_NAMED_FIELD_FORMATTER(BeaconState)
QOM_NAMED_FIELD_FORMATTER(PerformanceMode)
QOM_NAMED_FIELD_FORMATTER(EncryptionMode)

#undef QOM_NAMED_FIELD_FORMATTER

int qomFmtU32Array(NameValueVector* vector, const char* name, const uint32_t* values, uint32_t slotCount,
                   uint32_t elementCount) {
    // The null table makes joinedArray print plain decimals.
    return append(vector, name, joinedArray(nullptr, values, slotCount, elementCount));
}

// Names are joined by a comma without a space; an element the table doesn't know appears as its
// number among them.
int qomFmtDifLevelArray(NameValueVector* vector, const char* name, const uint32_t* values, uint32_t slotCount,
                        uint32_t elementCount) {
    return append(vector, name, joinedArray(qomDifLevelEnumStrTable, values, slotCount, elementCount));
}

int qomFmtDiagnosticTypeArray(NameValueVector* vector, const char* name, const uint32_t* values,
                              uint32_t slotCount, uint32_t elementCount) {
    return append(vector, name, joinedArray(qomDiagnosticTypeEnumStrTable, values, slotCount, elementCount));
}

int qomFmtSanitizeTypeArray(NameValueVector* vector, const char* name, const uint32_t* values,
                            uint32_t slotCount, uint32_t elementCount) {
    return append(vector, name, joinedArray(qomSanitizeTypeEnumStrTable, values, slotCount, elementCount));
}

} // extern "C"

namespace vrk {

// For tables picked at run time; the output is the same as that of the generated formatters.
int formatNamedValue(NameValueVector* vector, const char* name, const NamedValue* table, uint32_t value) {
    return append(vector, name, namedValueText(table, value));
}

int formatNamedArray(NameValueVector* vector, const char* name, const NamedValue* table,
                     const uint32_t* values, uint32_t slotCount, uint32_t elementCount) {
    return append(vector, name, joinedArray(table, values, slotCount, elementCount));
}

// The text is copied, so the caller's string may go away afterwards.
int formatText(NameValueVector* vector, const char* name, const std::string& text) {
    return append(vector, name, text);
}

} // namespace vrk
