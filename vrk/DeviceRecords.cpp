// Filling result records from the inventory's device sections.

#include "DeviceRecords.h"

#include "NamedValues.h"

#include <algorithm>
#include <cstring>

namespace vrk {

namespace {

using K = FieldKind;

// Failure of namedJsonValue isn't passed on: an unknown name, or a value that is neither integer
// nor string, leaves the initial 0. An unsigned number above INT64_MAX comes back as -1 and so
// turns into 0xFFFFFFFF here.
uint32_t namedOrNumber(const Json& value, const NamedValue* table) {
    int64_t result = 0;
    namedJsonValue(value, table, result);
    return uint32_t(result);
}

// Goes through memcpy because the record is untyped bytes at this point; a cast pointer would
// depend on the offset's alignment and on aliasing rules. The template argument fixes the number
// of bytes written, so callers spell it out.
template <typename Value> void writeAt(void* record, uint32_t offset, Value value) {
    std::memcpy(static_cast<char*>(record) + offset, &value, sizeof value);
}

// A null value means the section lacks the key: scalar kinds then take defaultValue, text is
// zeroed and arrays get a count of 0.
void fillField(const Json* value, const Field& field, void* record) {
    char* bytes = static_cast<char*>(record) + field.offset;
    switch (field.kind) {
    case K::U32:
    case K::Bool:
    case K::Named:
        // A JSON boolean is accepted for all three kinds and stored as 1 or 0. Only Named accepts
        // a name; for the other two a string makes the JSON library throw.
        writeAt<uint32_t>(record, field.offset,
                          value ? (value->is_boolean()      ? uint32_t(value->get<bool>())
                                   : field.kind == K::Named ? namedOrNumber(*value, field.table)
                                                            : value->get<uint32_t>())
                                : uint32_t(field.defaultValue));
        break;
    case K::I32:
    case K::NamedSigned:
        // Signed names travel through uint32_t and back without loss: -1 becomes 0xFFFFFFFF and
        // then -1 again.
        writeAt<int32_t>(record, field.offset,
                         value ? int32_t(field.kind == K::NamedSigned ? namedOrNumber(*value, field.table)
                                                                      : uint32_t(value->get<int32_t>()))
                               : int32_t(field.defaultValue));
        break;
    case K::U64:
        writeAt<uint64_t>(record, field.offset,
                          value ? value->get<uint64_t>() : uint64_t(field.defaultValue));
        break;
    case K::Text:
        // Zeroing the whole field first supplies the terminator and clears old bytes. The copy
        // stops at size - 1, so with a size of 8 a ten-character text keeps its first 7
        // characters.
        std::memset(bytes, 0, field.size);
        if (value) {
            const std::string& text = value->get_ref<const std::string&>();
            std::memcpy(bytes, text.data(), text.size() < field.size ? text.size() : field.size - 1);
        }
        break;
    case K::U32Array:
    case K::NamedArray: {
        // For arrays field.size counts 4-byte elements, not bytes as it does for Text. The count
        // tells how many were stored: five values for a size of 3 give 3. Slots past the count are
        // left as they were.
        uint32_t count = 0;
        for (size_t i = 0; value && i < value->size() && i < field.size; ++i, ++count) {
            writeAt<uint32_t>(record, field.offset + uint32_t(4 * i),
                              namedOrNumber((*value)[i], field.table));
        }
        writeAt<uint32_t>(record, field.countOffset, count);
        break;
    }
    case K::DriveMapping:
        std::memset(bytes, 0, field.size);
        for (size_t i = 0; value && i < value->size() && i < QOM_DRIVE_MAPPING_SLOTS; ++i) {
            const std::string& text = (*value)[i].get_ref<const std::string&>();
            std::memcpy(bytes + i * QOM_DRIVE_MAPPING_SLOT_SIZE, text.data(), text.size());
        }
        break;
    // These kinds are not read from the section, and the record's bytes for them stay untouched.
    case K::DeviceRef:
    case K::TextPointer:
    case K::Presence:
        break;
    }
}

// Static, so that section() can return a reference that outlives the call.
const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

} // namespace

uint64_t scaled(uint64_t value, uint64_t multiplier, uint64_t divisor) {
    if (divisor == 0) {
        return 0;
    }
    // The product of two 64-bit values fits in 128 bits, so only the quotient can be too large:
    // 2^63 * 4 / 2 is 2^64 and is cut to UINT64_MAX.
    unsigned __int128 result = static_cast<unsigned __int128>(value) * multiplier / divisor;
    return result > UINT64_MAX ? UINT64_MAX : uint64_t(result);
}

// result is left alone when the value is neither an integer nor a known name, so callers set it
// beforehand. Without a table only numbers are accepted.
bool namedJsonValue(const Json& value, const NamedValue* table, int64_t& result) {
    if (value.is_number_integer()) {
        // The library counts unsigned numbers as integers too, so those that don't fit int64_t are
        // caught here: result becomes -1 and the return is false.
        result = value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)
                     ? -1
                     : value.get<int64_t>();
        return !(value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX));
    }
    if (value.is_string() && table) {
        const NamedValue* entry = findNamedValue(table, value.get_ref<const std::string&>().c_str());
        if (entry) {
            result = entry->value;
            return true;
        }
    }
    return false;
}

// Driven by the table, not by the JSON: keys the table doesn't know are ignored.
void fillSection(const Json& section, FieldTable fields, void* record) {
    for (const Field& field : fields) {
        auto item = section.find(field.name);
        fillField(item != section.end() ? &*item : nullptr, field, record);
    }
}

// Returns a reference into device, or to the shared empty object if the entry is missing or not an
// object. Callers can thus call find() on it without a check, but must keep device alive.
const Json& section(const Json& device, const char* name) {
    auto item = device.find(name);
    return item != device.end() && item->is_object() ? *item : emptyObject();
}

// The fallback also covers a value of another type, such as a string or a fraction.
uint64_t sectionNumber(const Json& device, const char* sectionName, const char* key, uint64_t fallback) {
    const Json& values = section(device, sectionName);
    auto item = values.find(key);
    return item != values.end() && item->is_number_integer() ? item->get<uint64_t>() : fallback;
}

std::string sectionText(const Json& device, const char* sectionName, const char* key) {
    const Json& values = section(device, sectionName);
    auto item = values.find(key);
    return item != values.end() && item->is_string() ? item->get<std::string>() : std::string();
}

void fillInfo(const Json& device, QomGetInfoResult& info) {
    const Json& values = section(device, "info");
    fillSection(values, infoFields(), &info);
    // Built after fillSection, so it replaces whatever the table put in modelNumber. The space
    // stays even if one or both parts are missing.
    std::string model =
        sectionText(device, "info", "vendorId") + " " + sectionText(device, "info", "productId");
    std::memset(info.modelNumber, 0, sizeof info.modelNumber);
    std::memcpy(info.modelNumber, model.data(), model.size() < sizeof info.modelNumber ? model.size() : 63);
    // Derived only if the section gives no capacity. It reads sectors and sector size back from
    // the record, so it must follow fillSection: 1953525168 sectors of 512 bytes give 1000.
    if (values.find("capacityInGB") == values.end()) {
        info.capacityInGB = uint32_t(std::min<uint64_t>(
            scaled(info.usableCapacityInSectors, info.sectorSize, 1000000000u), UINT32_MAX));
    }
}

void fillState(const Json& device, QomGetStateResult& state) {
    fillSection(section(device, "state"), stateFields(), &state);
    const Json& sata = section(device, "sataState");
    // Runs even without a sataState section, so these fields still get their defaults. It comes
    // second and wins if both tables name the same bytes.
    fillSection(sata, sataStateFields(), &state);
    auto second = sata.find("secondAttributeSet");
    bool secondSet = second != sata.end() && second->is_boolean() && second->get<bool>();
    // Set after both tables so that they can't overwrite it. A missing or non-boolean
    // secondAttributeSet counts as false.
    state.sataLinkErrorEvents.id = secondSet ? 0xC7u : 0xFFFFFFFFu;
}

void fillStatistics(const Json& device, QomGetStatisticsResult& statistics) {
    const Json& values = section(device, "statistics");
    fillSection(values, statisticsFields(), &statistics);
}

void fillLogPage19(const Json& device, QomGetLogPage19Result& page) {
    fillSection(section(device, "logPage19"), logPage19Fields(), &page);
}

} // namespace vrk
