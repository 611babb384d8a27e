// The device listing: every device of the inventory with what GetInfo and GetState would give, from one read.
// Each device's values are read straight from the checked text of the inventory, in one forward pass over the
// device's own text, into the records: no device is built as a JSON value.

#include "DeviceOperation.h"
#include "DeviceRecords.h"
#include "Fields.h"
#include "Guard.h"
#include "Inventory.h"
#include "InventoryCheckParts.h"
#include "NamedValues.h"
#include "Privilege.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <simdjson.h>
#include <vector>

namespace {

namespace od = simdjson::ondemand;
using od::json_type;
using K = vrk::FieldKind;

static_assert(vrk::kParserRoom >= simdjson::SIMDJSON_PADDING,
              "the kept inventory leaves the parser its room");

// The operations whose answers a listing gives: GetInfo for the info section, GetState for the state,
// GetStatistics for the statistics.
enum Operation { kGetInfo, kGetState, kGetStatistics, kOperations };
const char* const kOperationNames[kOperations] = {"GetInfo", "GetState", "GetStatistics"};

// The level of the statistics a listing gives: the host's command and block counts.
constexpr uint32_t kListedStatisticsLevel = 2;

// What a device's text says beside its sections about the operations the listing answers.
struct DeviceRules {
    std::optional<int64_t> capability[kOperations]; // the device's own Capability for the operation
    uint32_t failure[kOperations] = {}; // the result the inventory asks the operation to fail with
    uint32_t lastDiagnostic = QOM_DIAGNOSTIC_NONE;
};

// A field's number, a flag as 0 or 1, or a name of its table as its value (the check let only these through).
uint64_t numberOf(od::value value, const NamedValue* table) {
    json_type type = json_type::null;
    if (value.type().get(type)) {
        return 0;
    }
    if (type == json_type::boolean) {
        bool flag = false;
        return value.get_bool().get(flag) ? 0 : uint64_t(flag);
    }
    if (type == json_type::string) {
        std::string_view name;
        char text[64];
        if (!table || value.get_string().get(name) || name.size() >= sizeof text) {
            return 0;
        }
        std::memcpy(text, name.data(), name.size());
        text[name.size()] = '\0';
        const NamedValue* entry = vrk::findNamedValue(table, text);
        return entry ? uint64_t(entry->value) : 0;
    }
    // Most numbers are counts, read by the parser's quicker reading of an unsigned integer.
    uint64_t count = 0;
    if (!value.get_uint64().get(count)) {
        return count;
    }
    od::number number;
    if (value.get_number().get(number)) {
        return 0;
    }
    return number.is_uint64() ? number.get_uint64() : number.is_int64() ? uint64_t(number.get_int64()) : 0;
}

template <typename Value> void writeAt(void* record, uint32_t offset, Value value) {
    std::memcpy(static_cast<char*>(record) + offset, &value, sizeof value);
}

// Writes a given value of a field into the record, as the library's record fillers do.
bool fillField(od::value value, const vrk::Field& field, void* record) {
    char* bytes = static_cast<char*>(record) + field.offset;
    switch (field.kind) {
    case K::U32:
    case K::Bool:
    case K::Named:
    case K::I32:
    case K::NamedSigned:
        writeAt<uint32_t>(record, field.offset, uint32_t(numberOf(value, field.table)));
        return true;
    case K::U64:
        writeAt<uint64_t>(record, field.offset, numberOf(value, field.table));
        return true;
    case K::Text: {
        std::string_view text;
        if (value.get_string().get(text)) {
            return false;
        }
        std::memset(bytes, 0, field.size);
        std::memcpy(bytes, text.data(), std::min<size_t>(text.size(), field.size - 1));
        return true;
    }
    case K::U32Array:
    case K::NamedArray:
    case K::DriveMapping: {
        od::array array;
        if (value.get_array().get(array)) {
            return false;
        }
        const bool mapping = field.kind == K::DriveMapping;
        const size_t slots = mapping ? size_t(QOM_DRIVE_MAPPING_SLOTS) : size_t(field.size);
        uint32_t count = 0;
        for (auto element : array) {
            od::value item;
            if (element.get(item)) {
                return false;
            }
            if (count == slots) {
                continue;
            }
            if (mapping) {
                std::string_view text;
                if (item.get_string().get(text)) {
                    return false;
                }
                std::memcpy(bytes + count * QOM_DRIVE_MAPPING_SLOT_SIZE, text.data(),
                            std::min<size_t>(text.size(), QOM_DRIVE_MAPPING_SLOT_SIZE));
            } else {
                writeAt<uint32_t>(record, field.offset + 4 * count, uint32_t(numberOf(item, field.table)));
            }
            ++count;
        }
        if (!mapping) {
            writeAt<uint32_t>(record, field.countOffset, count);
        }
        return true;
    }
    case K::DeviceRef:
    case K::TextPointer:
    case K::Presence:
        return true;
    }
    return true;
}

// The default values of a record's fields, as sections that give none leave them, and their copy into a
// record that is filled device after device. The large fields (texts of kilobytes, drive mappings) are zero
// by default and rarely given: once a record holds the defaults, only the large fields the last device wrote
// are cleared again, and the rest is copied. Nothing but a reading writes into a large field except zeros.
template <typename Record> class Defaults {
public:
    explicit Defaults(std::initializer_list<vrk::FieldTable> tables) : m_record(std::make_unique<Record>()) {
        std::memset(m_record.get(), 0, sizeof(Record));
        const vrk::Json none = vrk::Json::object();
        for (vrk::FieldTable fields : tables) {
            vrk::fillSection(none, fields, m_record.get());
            for (const vrk::Field& field : fields) {
                const size_t size = largeSize(field);
                if (size != 0 && allZero(field.offset, size)) {
                    m_large.push_back({field.offset, size, false});
                }
            }
        }
        std::sort(m_large.begin(), m_large.end(),
                  [](const Large& a, const Large& b) { return a.offset < b.offset; });
    }

    // Gives record the default values, before a device is read into it.
    void copyTo(Record* record) {
        if (record != m_filled) {
            std::memcpy(record, m_record.get(), sizeof(Record));
            m_filled = record;
            for (Large& large : m_large) {
                large.written = false;
            }
            return;
        }
        size_t copied = 0;
        for (Large& large : m_large) {
            copy(record, copied, large.offset);
            if (large.written) {
                std::memset(reinterpret_cast<char*>(record) + large.offset, 0, large.size);
                large.written = false;
            }
            copied = large.offset + large.size;
        }
        copy(record, copied, sizeof(Record));
    }

    // Notes that a reading wrote the field into the record.
    void wrote(const vrk::Field& field) {
        for (Large& large : m_large) {
            large.written = large.written || large.offset == field.offset;
        }
    }

private:
    struct Large {
        size_t offset;
        size_t size;
        bool written;
    };
    static constexpr size_t kLarge = 1024;

    static size_t largeSize(const vrk::Field& field) {
        const size_t size = field.kind == K::Text           ? size_t(field.size)
                            : field.kind == K::DriveMapping ? sizeof(QomDriveMappingStr)
                                                            : 0;
        return size >= kLarge ? size : 0;
    }
    bool allZero(size_t offset, size_t size) const {
        const char* bytes = reinterpret_cast<const char*>(m_record.get()) + offset;
        return std::all_of(bytes, bytes + size, [](char c) { return c == 0; });
    }
    void copy(Record* record, size_t begin, size_t end) const {
        if (end > begin) {
            std::memcpy(reinterpret_cast<char*>(record) + begin,
                        reinterpret_cast<const char*>(m_record.get()) + begin, end - begin);
        }
    }

    std::unique_ptr<Record> m_record;
    std::vector<Large> m_large; // by offset
    Record* m_filled = nullptr; // the record that holds the defaults but for the large fields written
};

// Calls each(key, value) for every member of an object value; false when it cannot be read.
template <typename Each> bool eachMember(od::value value, const Each& each) {
    od::object object;
    if (value.get_object().get(object)) {
        return false;
    }
    for (auto member : object) {
        od::field field;
        if (std::move(member).get(field)) {
            return false;
        }
        // The key is read in place unless it has an escape: its closing quote is the last one before the
        // colon that precedes its value.
        const char* text = field.key().raw();
        const char* quote = field.value().raw_json_token().data();
        while (*--quote != '"') {
        }
        std::string_view key(text, size_t(quote - text));
        if ((vrk::check::hasBackslash(key) && field.unescaped_key(false).get(key)) ||
            !each(key, field.value())) {
            return false;
        }
    }
    return true;
}

json_type typeOf(od::value value) {
    json_type type = json_type::null;
    return value.type().get(type) ? json_type::null : type;
}

// Reads one device's text in one pass: the sections asked for into their records (the fields it does not
// give hold their defaults), and its rules for the listed operations.
class DeviceReader {
public:
    // The records to fill (null: not asked).
    struct Records {
        QomGetInfoResult* info = nullptr;
        QomGetStateResult* state = nullptr;
        QomGetStatisticsResult* statistics = nullptr;
    };

    bool read(std::string_view text, const Records& records, DeviceRules& rules) {
        QomGetInfoResult* info = records.info;
        QomGetStateResult* state = records.state;
        QomGetStatisticsResult* statistics = records.statistics;
        if (info) {
            m_infoDefaults.copyTo(info);
        }
        if (state) {
            m_stateDefaults.copyTo(state);
        }
        if (statistics) {
            m_statisticsDefaults.copyTo(statistics);
        }
        m_vendorId = {};
        m_eraseCountGiven = false;
        m_productId = {};
        m_capacityGiven = false;
        m_secondAttributeSet = false;
        od::document document;
        od::value device;
        if (m_parser
                .iterate(
                    simdjson::padded_string_view(text.data(), text.size(), text.size() + vrk::kParserRoom))
                .get(document) ||
            document.get_value().get(device)) {
            return false;
        }
        const vrk::check::SectionRule* sections = vrk::check::sectionRules();
        const bool read = eachMember(device, [&](std::string_view key, od::value value) {
            if (key == "info") {
                return !info || section(value, sections[vrk::check::kInfo].fields, info, kInfoSection);
            }
            if (key == "state") {
                return !state || section(value, sections[vrk::check::kState].fields, state, kStateSection);
            }
            if (key == "sataState") {
                return !state ||
                       section(value, sections[vrk::check::kSataState].fields, state, kStateSection);
            }
            if (key == "statistics") {
                return !statistics || section(value, sections[vrk::check::kStatistics].fields, statistics,
                                              kStatisticsSection);
            }
            if (key == "capabilities") {
                return capabilities(value, rules);
            }
            if (key == "failures") {
                return failures(value, rules);
            }
            if (key == "lastDiagnostic") {
                rules.lastDiagnostic = lastDiagnostic(value);
            }
            return true;
        });
        if (!read) {
            return false;
        }
        if (info) {
            finishInfo(*info);
        }
        if (state) {
            state->sataLinkErrorEvents.id = m_secondAttributeSet ? 0xC7u : 0xFFFFFFFFu;
        }
        if (statistics) {
            // A device that does not count its erase commands has none to give below the full level.
            statistics->level = kListedStatisticsLevel;
            if (!m_eraseCountGiven) {
                statistics->eraseCommands = UINT64_MAX;
            }
        }
        return true;
    }

private:
    enum SectionRecord { kInfoSection, kStateSection, kStatisticsSection };

    // The fields are found as the inventory's check finds them (a section lists them in the table's order).
    bool section(od::value value, const vrk::check::FieldIndex& fields, void* record, SectionRecord kind) {
        vrk::check::FieldFinder finder(fields);
        const bool info = kind == kInfoSection;
        return eachMember(value, [&](std::string_view key, od::value item) {
            if (info && (key == "vendorId" || key == "productId")) {
                std::string_view word;
                if (item.get_string().get(word)) {
                    return false;
                }
                (key == "vendorId" ? m_vendorId : m_productId) = std::string(word);
                return true;
            }
            if (kind == kStateSection && key == "secondAttributeSet") {
                return !item.get_bool().get(m_secondAttributeSet);
            }
            m_capacityGiven = m_capacityGiven || (info && key == "capacityInGB");
            m_eraseCountGiven = m_eraseCountGiven || (kind == kStatisticsSection && key == "eraseCommands");
            const size_t position = finder.find(key);
            if (position == std::string_view::npos) {
                return true;
            }
            const vrk::Field* field = &finder.field(position);
            if (kind == kInfoSection) {
                m_infoDefaults.wrote(*field);
            } else if (kind == kStateSection) {
                m_stateDefaults.wrote(*field);
            }
            return fillField(item, *field, record);
        });
    }

    // The model number is the vendor's and product's words; a capacity in GB not given comes from the
    // sectors.
    void finishInfo(QomGetInfoResult& info) const {
        const std::string model = m_vendorId + " " + m_productId;
        std::memset(info.modelNumber, 0, sizeof info.modelNumber);
        std::memcpy(info.modelNumber, model.data(), std::min(model.size(), sizeof info.modelNumber - 1));
        if (!m_capacityGiven) {
            info.capacityInGB = uint32_t(std::min<uint64_t>(
                vrk::scaled(info.usableCapacityInSectors, info.sectorSize, 1000000000u), UINT32_MAX));
        }
    }

    static int operationOf(std::string_view name) {
        for (int operation = 0; operation < kOperations; ++operation) {
            if (name == kOperationNames[operation]) {
                return operation;
            }
        }
        return -1;
    }

    static bool capabilities(od::value value, DeviceRules& rules) {
        return eachMember(value, [&](std::string_view name, od::value capability) {
            const int operation = operationOf(name);
            if (operation >= 0) {
                rules.capability[operation] = int64_t(numberOf(capability, qomCapabilityEnumStrTable));
            }
            return true;
        });
    }

    static bool failures(od::value value, DeviceRules& rules) {
        return eachMember(value, [&](std::string_view name, od::value failure) {
            const int operation = operationOf(name);
            return operation < 0 || eachMember(failure, [&](std::string_view key, od::value setting) {
                       if (key == "result") {
                           rules.failure[operation] = uint32_t(numberOf(setting, nullptr));
                       }
                       return true;
                   });
        });
    }

    // A free-form value: a diagnostic recorded (anything but null) passed only when its "result" is "passed".
    static uint32_t lastDiagnostic(od::value value) {
        const json_type type = typeOf(value);
        uint32_t outcome = type == json_type::null ? QOM_DIAGNOSTIC_NONE : QOM_DIAGNOSTIC_FAILED;
        if (type != json_type::object) {
            return outcome;
        }
        eachMember(value, [&](std::string_view key, od::value result) {
            std::string_view text;
            if (key == "result" && typeOf(result) == json_type::string && !result.get_string().get(text)) {
                outcome = text == "passed" ? QOM_DIAGNOSTIC_PASSED : QOM_DIAGNOSTIC_FAILED;
            }
            return true;
        });
        return outcome;
    }

    od::parser m_parser;
    Defaults<QomGetInfoResult> m_infoDefaults{vrk::infoFields()};
    Defaults<QomGetStateResult> m_stateDefaults{vrk::stateFields(), vrk::sataStateFields()};
    Defaults<QomGetStatisticsResult> m_statisticsDefaults{vrk::statisticsFields()};
    std::string m_vendorId;
    std::string m_productId;
    bool m_capacityGiven = false;
    bool m_secondAttributeSet = false;
    bool m_eraseCountGiven = false;
};

// The Capability of an operation for a single device: its family's support, the device's own Capability when
// it gives one, then the privilege.
uint32_t capabilityOf(const vrk::OperationRule& rule, uint32_t privilege, vrk::Family family,
                      const std::optional<int64_t>& own) {
    bool supported = family == vrk::Family::Sata   ? rule.sata
                     : family == vrk::Family::Zuln ? rule.zuln
                                                   : rule.sasStyle;
    if (own) {
        if (*own != QOM_CAPABILITY_AVAILABLE) {
            return uint32_t(*own);
        }
        supported = true;
    }
    if (!supported) {
        return QOM_CAPABILITY_NOT_SUPPORTED;
    }
    return privilege >= rule.minimumPrivilege ? QOM_CAPABILITY_AVAILABLE : QOM_CAPABILITY_NOT_PRIVILEGED;
}

// What a read-only operation would answer before its step runs: the privilege and capability refusal, then
// the failure the inventory asks for (its delay is left out: a listing does not wait on a device). Success to
// go on.
uint32_t readRefusal(Operation operation, vrk::Family family, const DeviceRules& rules, uint32_t privilege) {
    if (const vrk::OperationRule* rule = vrk::operationRule(kOperationNames[operation])) {
        const uint32_t capability = capabilityOf(*rule, privilege, family, rules.capability[operation]);
        if (capability == QOM_CAPABILITY_NOT_PRIVILEGED) {
            return QOM_RESULT_PRIVILEGE_DENIED;
        }
        if (capability != QOM_CAPABILITY_AVAILABLE) {
            return QOM_RESULT_NOT_SUPPORTED;
        }
    }
    const uint32_t failure = rules.failure[operation];
    return failure != 0 ? failure : uint32_t(QOM_RESULT_SUCCESS);
}

class Lister {
public:
    Lister(vrk::InventorySession& inventory, uint32_t sections)
        : m_inventory(inventory), m_sections(sections), m_privileges(vrk::currentPrivileges()) {}

    // Fills the record of one device (DeviceNotFound in both results when its text cannot be read).
    void fill(const vrk::DeviceEntry& entry, QomListedDevice& listed) {
        // The large info and state records are cleared only where no reading of the device fills them whole.
        const bool info = (m_sections & QOM_LIST_INFO) != 0;
        const bool state = (m_sections & QOM_LIST_STATE) != 0 && !entry.membersGiven;
        const bool statistics = (m_sections & QOM_LIST_STATISTICS) != 0 && !entry.membersGiven;
        std::memset(&listed, 0, offsetof(QomListedDevice, info));
        if (!info) {
            std::memset(&listed.info, 0, sizeof listed.info);
        }
        if (!state) {
            std::memset(&listed.state, 0, sizeof listed.state);
        }
        if (!statistics) {
            std::memset(&listed.statistics, 0, sizeof listed.statistics);
        }
        vrk::copyText(listed.deviceReference, sizeof listed.deviceReference, entry.reference());
        listed.drivePrivilege = vrk::drivePrivilegeOf(entry, m_privileges);
        if (entry.membersGiven) {
            fillTurbo(entry, listed);
        } else if (m_sections != 0 && !fillSingle(entry, listed)) {
            // The device's own text is read only for the sections asked for: a listing of references reads
            // none.
            return;
        }
        copyTargets(listed);
    }

private:
    bool fillSingle(const vrk::DeviceEntry& entry, QomListedDevice& listed) {
        const bool info = (m_sections & QOM_LIST_INFO) != 0;
        const bool state = (m_sections & QOM_LIST_STATE) != 0;
        const bool statistics = (m_sections & QOM_LIST_STATISTICS) != 0;
        DeviceRules rules;
        const DeviceReader::Records records{info ? &listed.info : nullptr, state ? &listed.state : nullptr,
                                            statistics ? &listed.statistics : nullptr};
        if (!m_reader.read(m_inventory.textOf(entry), records, rules)) {
            std::memset(&listed.info, 0, sizeof listed.info);
            std::memset(&listed.state, 0, sizeof listed.state);
            std::memset(&listed.statistics, 0, sizeof listed.statistics);
            listed.info.operationResult = QOM_RESULT_DEVICE_NOT_FOUND;
            listed.state.operationResult = QOM_RESULT_DEVICE_NOT_FOUND;
            listed.statistics.operationResult = QOM_RESULT_DEVICE_NOT_FOUND;
            return false;
        }
        const uint32_t privilege = privilegeOf(entry);
        if (info) {
            answer(readRefusal(kGetInfo, entry.family, rules, privilege), listed.info);
        }
        if (state) {
            answer(readRefusal(kGetState, entry.family, rules, privilege), listed.state);
            listed.lastDiagnostic = rules.lastDiagnostic;
        }
        if (statistics) {
            answer(readRefusal(kGetStatistics, entry.family, rules, privilege), listed.statistics);
        }
        return true;
    }

    // A refused operation's record holds its result alone.
    template <typename Record> static void answer(uint32_t result, Record& record) {
        if (result != QOM_RESULT_SUCCESS) {
            std::memset(&record, 0, sizeof record);
        }
        record.operationResult = result;
    }

    uint32_t privilegeOf(const vrk::DeviceEntry& entry) const {
        const uint32_t own = vrk::drivePrivilegeOf(entry, m_privileges);
        return own != 0 ? own : m_privileges.host;
    }

    void fillTurbo(const vrk::DeviceEntry& entry, QomListedDevice& listed) {
        listed.memberCount = uint32_t(std::min<size_t>(entry.members.size(), QOM_MAX_TURBO_MEMBERS));
        for (uint32_t i = 0; i < listed.memberCount; ++i) {
            vrk::copyText(listed.members[i], sizeof listed.members[i], entry.members[i]);
        }
        listed.state.operationResult = QOM_RESULT_NOT_SET;
        listed.statistics.operationResult = QOM_RESULT_NOT_SET;
        if ((m_sections & QOM_LIST_INFO) == 0) {
            return;
        }
        const vrk::DeviceEntry* first =
            listed.memberCount > 0 ? m_inventory.entry(entry.members[0]) : nullptr;
        DeviceRules rules;
        if (first == nullptr || !m_reader.read(m_inventory.textOf(*first), {&listed.info}, rules)) {
            std::memset(&listed.info, 0, sizeof listed.info);
            listed.info.operationResult = QOM_RESULT_DEVICE_NOT_FOUND;
            return;
        }
        answer(readRefusal(kGetInfo, first->family, rules, privilegeOf(*first)), listed.info);
    }

    static void copyTargets(QomListedDevice& listed) {
        std::memcpy(listed.info.target, listed.deviceReference, sizeof listed.info.target);
        std::memcpy(listed.state.target, listed.deviceReference, sizeof listed.state.target);
        std::memcpy(listed.statistics.target, listed.deviceReference, sizeof listed.statistics.target);
    }

    vrk::InventorySession& m_inventory;
    uint32_t m_sections;
    vrk::Privileges m_privileges;
    DeviceReader m_reader;
};

} // namespace

extern "C" uint32_t qomListDevices(uint32_t sections, QomListVisitor visit, void* context) {
    return vrk::guardedCode([&]() -> uint32_t {
        if (visit == nullptr) {
            return QOM_RESULT_INVALID_ARGUMENT;
        }
        vrk::InventorySession inventory;
        const uint32_t code = inventory.open(false);
        if (code != QOM_RESULT_SUCCESS) {
            return code;
        }
        Lister lister(inventory, sections);
        // One record serves every device: it is large (GetInfo's record alone is 22 KB).
        const auto listed = std::make_unique<QomListedDevice>();
        for (const vrk::DeviceEntry& entry : inventory.devices()) {
            lister.fill(entry, *listed);
            if (visit(listed.get(), context) != 0) {
                break;
            }
        }
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

extern "C" uint32_t qomListSections(void) {
    return QOM_LIST_INFO | QOM_LIST_STATE | QOM_LIST_STATISTICS;
}
