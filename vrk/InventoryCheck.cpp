// The whole-inventory check over simdjson's on-demand parser: the text is indexed once and read forward, so
// checking an inventory costs a few instructions a byte and no more memory than the structural index.

#include "InventoryCheck.h"

#include "Fields.h"
#include "Json.h"
#include "NamedValues.h"
#include "vrk/vrk.h"

#include <cstring>
#include <set>
#include <simdjson.h>
#include <unordered_map>
#include <unordered_set>

namespace vrk {

namespace {

namespace od = simdjson::ondemand;
using od::json_type;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// What went wrong first. A fault in the JSON itself outranks one in what the JSON says, as when the whole
// text is parsed before it is looked at.
class Verdict {
public:
    bool ok() const { return m_kind == Kind::None; }
    bool content() const { return m_kind == Kind::Content; }
    // false, so that a check can end with "return verdict.refuse(...)".
    bool refuse(std::string reason) {
        if (ok()) {
            m_kind = Kind::Content;
            m_reason = std::move(reason);
        }
        return false;
    }
    // A fault in what the JSON says that outranks any such fault found so far.
    bool refuseFirst(std::string reason) {
        if (ok() || content()) {
            m_kind = Kind::Content;
            m_reason = std::move(reason);
        }
        return false;
    }
    bool syntax(simdjson::error_code error) {
        if (!ok() && !content()) {
            return false;
        }
        m_kind = error == simdjson::DEPTH_ERROR ? Kind::Depth : Kind::Syntax;
        return false;
    }
    bool tooDeep() {
        m_kind = Kind::Depth;
        return false;
    }
    // The reason for the log.
    std::string reason() const {
        switch (m_kind) {
        case Kind::None:
            return "";
        case Kind::Syntax:
            return "is not valid JSON";
        case Kind::Depth:
            return "nests deeper than " + std::to_string(kMaximumNesting) + " levels";
        case Kind::Content:
            return "is malformed: " + m_reason;
        }
        return "";
    }
    const std::string& contentReason() const { return m_reason; }
    void prefixContent(const std::string& prefix) {
        if (content()) {
            m_reason = prefix + m_reason;
        }
    }

private:
    enum class Kind { None, Syntax, Depth, Content };
    Kind m_kind = Kind::None;
    std::string m_reason;
};

// The text of a JSON string as written, when it holds no escape (as most do): the text itself is used,
// nothing is copied. token: the string from its opening quote, up to the next token.
bool plainText(std::string_view token, std::string_view& text) {
    const char* afterQuote = token.data() + 1;
    const void* quote = std::memchr(afterQuote, '"', token.size() - 1);
    const size_t size = quote ? size_t(static_cast<const char*>(quote) - afterQuote) : 0;
    if (!quote || std::memchr(afterQuote, '\\', size)) {
        return false;
    }
    text = std::string_view(afterQuote, size);
    return true;
}

// The key as the parser unescapes it (later versions of the library ask whether bad escapes may be replaced:
// never here).
template <typename Field> auto unescapedKey(Field& field) {
    if constexpr (requires { field.unescaped_key(false); }) {
        return field.unescaped_key(false);
    } else {
        return field.unescaped_key();
    }
}

// The key and value of an object's field; false (with the verdict) when its JSON is bad.
bool fieldOf(simdjson::simdjson_result<od::field> result, std::string_view& key, od::value& value,
             Verdict& verdict) {
    od::field field;
    if (auto error = std::move(result).get(field)) {
        return verdict.syntax(error);
    }
    // The key's closing quote is the last one before the colon that precedes its value.
    const char* text = field.key().raw();
    const char* quote = field.value().raw_json_token().data();
    while (*--quote != '"') {
    }
    key = std::string_view(text, size_t(quote - text));
    if (std::memchr(text, '\\', key.size())) {
        if (auto error = unescapedKey(field).get(key)) {
            return verdict.syntax(error);
        }
    }
    value = field.value();
    return true;
}

// The keys of one object seen so far. Most objects have a few keys, compared one by one; a larger one is
// hashed.
class KeySet {
public:
    // false when the key was seen already.
    bool insert(std::string_view key) {
        if (m_many.empty() && m_count < kFew) {
            for (size_t i = 0; i < m_count; ++i) {
                if (m_few[i] == key) {
                    return false;
                }
            }
            m_few[m_count++] = key;
            return true;
        }
        if (m_many.empty()) {
            m_many.insert(m_few, m_few + m_count);
        }
        return m_many.insert(key).second;
    }

private:
    static constexpr size_t kFew = 16;
    std::string_view m_few[kFew];
    size_t m_count = 0;
    std::unordered_set<std::string_view> m_many;
};

// Calls each(key, value) for every member of an object in order; false (with the verdict) when its JSON is
// bad or each returns false. A key given twice (strict readers refuse it; others read one of the two) or
// one holding a NUL is refused, with owner ("section \"info\"", or empty for the device itself) in the
// reason; each still reads it, as it reads what follows any refused value.
template <typename Each>
bool eachMember(od::object object, Verdict& verdict, const Each& each, std::string_view owner = {}) {
    KeySet keys;
    for (auto field : object) {
        std::string_view key;
        od::value value;
        if (!fieldOf(std::move(field), key, value, verdict)) {
            return false;
        }
        const auto by = [&] { return owner.empty() ? std::string() : std::string(owner) + " "; };
        if (key.find('\0') != std::string_view::npos) {
            verdict.refuse(by() + "has a key with a NUL character");
        } else if (!keys.insert(key)) {
            verdict.refuse(by() + "has the key \"" + std::string(key) + "\" twice");
        }
        if (!each(key, value)) {
            return false;
        }
    }
    return true;
}

// The same for a value that is an object.
template <typename Each>
bool eachMember(od::value value, Verdict& verdict, const Each& each, std::string_view owner = {}) {
    od::object object;
    if (auto error = value.get_object().get(object)) {
        return verdict.syntax(error);
    }
    return eachMember(object, verdict, each, owner);
}

// Calls each(value) for every element of an array in order; false as eachMember.
template <typename Each> bool eachElement(od::value value, Verdict& verdict, const Each& each) {
    od::array array;
    if (auto error = value.get_array().get(array)) {
        return verdict.syntax(error);
    }
    for (auto element : array) {
        od::value item;
        if (auto error = element.get(item)) {
            return verdict.syntax(error);
        }
        if (!each(item)) {
            return false;
        }
    }
    return true;
}

// Reads every value below one, which is all the checking a free-form value (a comment) gets: its JSON must
// be valid and nest no deeper than kMaximumNesting. level: the nesting of value when it is an array or
// object.
bool walk(od::value value, size_t level, Verdict& verdict) {
    json_type type;
    if (auto error = value.type().get(type)) {
        return verdict.syntax(error);
    }
    if ((type == json_type::array || type == json_type::object) && level > kMaximumNesting) {
        return verdict.tooDeep();
    }
    switch (type) {
    case json_type::object:
        return eachMember(
            value, verdict,
            [&](std::string_view, od::value child) { return walk(child, level + 1, verdict); }, "an object");
    case json_type::array: {
        return eachElement(value, verdict, [&](od::value child) { return walk(child, level + 1, verdict); });
    }
    case json_type::string: {
        std::string_view text;
        if (plainText(value.raw_json_token(), text)) {
            return true;
        }
        auto error = value.get_string().get(text);
        return !error || verdict.syntax(error);
    }
    case json_type::number: {
        double number = 0;
        auto error = value.get_double().get(number);
        return !error || verdict.syntax(error);
    }
    case json_type::boolean: {
        bool flag = false;
        auto error = value.get_bool().get(flag);
        return !error || verdict.syntax(error);
    }
    case json_type::null: {
        bool null = false;
        auto error = value.is_null().get(null);
        return error ? verdict.syntax(error) : null || verdict.syntax(simdjson::N_ATOM_ERROR);
    }
    }
    return verdict.syntax(simdjson::TAPE_ERROR);
}

// One scalar of a checked field, read once.
struct Scalar {
    json_type type = json_type::null;
    bool isInteger = false;
    bool negative = false;
    uint64_t magnitude = 0; // an integer's value; for a negative one, its absolute value
    bool flag = false;
    std::string_view text;
};

// Reads a value that a check looks at; an array or object (at nesting level) is only walked, for the caller
// to refuse by its type or to read again.
bool readValue(od::value value, Scalar& scalar, size_t level, Verdict& verdict) {
    if (auto error = value.type().get(scalar.type)) {
        return verdict.syntax(error);
    }
    switch (scalar.type) {
    case json_type::number: {
        od::number number;
        if (value.get_number().get(number) != simdjson::SUCCESS) {
            // An integer beyond 64 bits is valid JSON; it is no integer a field can hold.
            double ignored = 0;
            auto asDouble = value.get_double().get(ignored);
            return !asDouble || verdict.syntax(asDouble);
        }
        if (number.is_uint64()) {
            scalar.isInteger = true;
            scalar.magnitude = number.get_uint64();
        } else if (number.is_int64()) {
            scalar.isInteger = true;
            const int64_t signedValue = number.get_int64();
            scalar.negative = signedValue < 0;
            scalar.magnitude = scalar.negative ? uint64_t(0) - uint64_t(signedValue) : uint64_t(signedValue);
        }
        return true;
    }
    case json_type::string: {
        if (plainText(value.raw_json_token(), scalar.text)) {
            return true;
        }
        auto error = value.get_string().get(scalar.text);
        return !error || verdict.syntax(error);
    }
    case json_type::boolean: {
        auto error = value.get_bool().get(scalar.flag);
        return !error || verdict.syntax(error);
    }
    case json_type::null:
        return walk(value, level, verdict);
    case json_type::array:
    case json_type::object:
        return true;
    }
    return true;
}

// readValue for a value whose array or object form is refused by the caller: such a value is walked whole.
bool readScalar(od::value value, Scalar& scalar, size_t level, Verdict& verdict) {
    return readValue(value, scalar, level, verdict) &&
           ((scalar.type != json_type::array && scalar.type != json_type::object) ||
            walk(value, level, verdict));
}

bool isUnsigned(const Scalar& value, uint64_t maximum) {
    return value.isInteger && (!value.negative || value.magnitude == 0) && value.magnitude <= maximum;
}

bool isSigned32(const Scalar& value) {
    return value.isInteger && (value.negative ? value.magnitude <= uint64_t(INT32_MAX) + 1
                                              : value.magnitude <= uint64_t(INT32_MAX));
}

bool isTextOfSize(const Scalar& value, uint32_t size) {
    return value.type == json_type::string && value.text.size() < size &&
           value.text.find('\0') == std::string_view::npos;
}

// A named-value field given as a number or as a name of its table.
bool namedValue(const Scalar& value, const NamedValue* table, int64_t& result) {
    if (value.isInteger) {
        if (!value.negative && value.magnitude > uint64_t(INT64_MAX)) {
            return false;
        }
        result = value.negative ? int64_t(0 - value.magnitude) : int64_t(value.magnitude);
        return true;
    }
    if (value.type == json_type::string && table) {
        // Names are short words; a text too long for the buffer names nothing.
        char name[64];
        if (value.text.size() >= sizeof name) {
            return false;
        }
        std::memcpy(name, value.text.data(), value.text.size());
        name[value.text.size()] = '\0';
        const NamedValue* entry = findNamedValue(table, name);
        if (entry) {
            result = entry->value;
            return true;
        }
    }
    return false;
}

bool validScalar(const Scalar& value, FieldKind kind, uint32_t size, const NamedValue* table) {
    int64_t named = 0;
    switch (kind) {
    case FieldKind::U32:
        return isUnsigned(value, UINT32_MAX);
    case FieldKind::I32:
        return isSigned32(value);
    case FieldKind::U64:
        return isUnsigned(value, UINT64_MAX);
    case FieldKind::Bool:
        return value.type == json_type::boolean || isUnsigned(value, 1);
    case FieldKind::Text:
        return isTextOfSize(value, size);
    case FieldKind::Named:
        return namedValue(value, table, named) && named >= 0 && named <= int64_t(UINT32_MAX);
    case FieldKind::NamedSigned:
        return namedValue(value, table, named) && named >= INT32_MIN && named <= INT32_MAX;
    default:
        return false;
    }
}

// Reads an array (at nesting level) of at most limit scalars, each of which must satisfy valid.
template <typename Valid>
bool validArray(od::value value, size_t level, size_t limit, const Valid& valid, bool& good,
                Verdict& verdict) {
    size_t count = 0;
    good = true;
    return eachElement(value, verdict, [&](od::value item) {
        Scalar scalar;
        if (!readScalar(item, scalar, level + 1, verdict)) {
            return false;
        }
        good = good && ++count <= limit && valid(scalar);
        return true;
    });
}

// Checks the value of a section's field (at nesting level); good is false when the value is valid JSON but
// no value of the field. scalar gets the value when it is no array.
bool checkFieldValue(od::value value, const Field& field, size_t level, Scalar& scalar, bool& good,
                     Verdict& verdict) {
    if (!readValue(value, scalar, level, verdict)) {
        return false;
    }
    const bool array = scalar.type == json_type::array;
    switch (field.kind) {
    case FieldKind::U32Array:
    case FieldKind::NamedArray:
        if (array) {
            return validArray(
                value, level, field.size,
                [&](const Scalar& element) {
                    return validScalar(element, field.table ? FieldKind::Named : FieldKind::U32, 0,
                                       field.table);
                },
                good, verdict);
        }
        break;
    case FieldKind::DriveMapping:
        if (array) {
            return validArray(
                value, level, QOM_DRIVE_MAPPING_SLOTS,
                [](const Scalar& element) { return isTextOfSize(element, QOM_DRIVE_MAPPING_SLOT_SIZE); },
                good, verdict);
        }
        break;
    default:
        if (!array && scalar.type != json_type::object) {
            good = validScalar(scalar, field.kind, field.size, field.table);
            return true;
        }
        break;
    }
    good = false;
    return walk(value, level, verdict);
}

// The fields of a table by name, built once per table.
class FieldIndex {
public:
    explicit FieldIndex(FieldTable fields) : m_fields(fields) {
        m_names.reserve(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            m_names.emplace_back(fields[i].name);
            m_positions.emplace(m_names.back(), i);
        }
    }
    size_t size() const { return m_fields.size(); }
    const Field& field(size_t position) const { return m_fields[position]; }
    bool named(size_t position, std::string_view name) const { return m_names[position] == name; }
    // The position of the field with this name, or npos.
    size_t find(std::string_view name) const {
        auto found = m_positions.find(name);
        return found == m_positions.end() ? std::string_view::npos : found->second;
    }

private:
    FieldTable m_fields;
    std::vector<std::string_view> m_names;
    std::unordered_map<std::string_view, size_t> m_positions;
};

// Finds a section's fields by name. Sections usually list their fields in the table's order, so the field
// after the last one found is tried first.
class FieldFinder {
public:
    explicit FieldFinder(const FieldIndex& index) : m_index(index) {}
    const Field* find(std::string_view name) {
        size_t position =
            m_next < m_index.size() && m_index.named(m_next, name) ? m_next : m_index.find(name);
        if (position == std::string_view::npos) {
            return nullptr;
        }
        m_next = position + 1;
        return &m_index.field(position);
    }

private:
    const FieldIndex& m_index;
    size_t m_next = 0;
};

// Everything the check of one device collects while it reads the device's keys in their order.
class DeviceCheck {
public:
    DeviceCheck(DeviceEntry& entry, Verdict& verdict) : m_entry(entry), m_verdict(verdict) {}

    bool check(od::object device) {
        const bool read = eachMember(device, m_verdict, [&](std::string_view key, od::value value) {
            if (!m_verdict.ok()) {
                // Refused: the rest is read only for the device's name, which the reason gives.
                return (key != "opsName" && key != "deviceName") || name(key, value);
            }
            return checkKey(key, value) || m_verdict.content();
        });
        return read && m_verdict.ok() && finish();
    }

private:
    using Check = bool (DeviceCheck::*)(std::string_view key, od::value value);
    struct KeyRule {
        std::string_view key;
        Check check;
    };

    bool checkKey(std::string_view key, od::value value) {
        static const KeyRule rules[] = {
            {"opsName", &DeviceCheck::name},
            {"deviceName", &DeviceCheck::name},
            {"members", &DeviceCheck::members},
            {"info", &DeviceCheck::section},
            {"state", &DeviceCheck::section},
            {"sataState", &DeviceCheck::section},
            {"statistics", &DeviceCheck::section},
            {"logPage19", &DeviceCheck::section},
            {"log", &DeviceCheck::text},
            {"defects", &DeviceCheck::text},
            {"trace", &DeviceCheck::text},
            {"fieldData", &DeviceCheck::text},
            {"msid", &DeviceCheck::text},
            {"tracing", &DeviceCheck::flag},
            {"captureWritesFile", &DeviceCheck::flag},
            {"resizeDefaultSupported", &DeviceCheck::flag},
            {"drivePrivilege", &DeviceCheck::drivePrivilege},
            {"cacheLineFlushSize", &DeviceCheck::cacheLineFlushSize},
            {"capabilities", &DeviceCheck::capabilities},
            {"failures", &DeviceCheck::failures},
            {"comment", &DeviceCheck::anything},
            // managed by the library
            {"factoryDefaults", &DeviceCheck::anything},
            {"lastSanitize", &DeviceCheck::anything},
            {"lastDiagnostic", &DeviceCheck::anything},
            {"configImage", &DeviceCheck::anything},
        };
        for (const KeyRule& rule : rules) {
            if (key == rule.key) {
                return (this->*rule.check)(key, value);
            }
        }
        return m_verdict.refuse("has an unknown key \"" + std::string(key) + "\"");
    }

    // A device's own values are at nesting level 4 (the inventory, its devices array, the device).
    bool read(od::value value, Scalar& scalar, size_t level = 4) {
        return readScalar(value, scalar, level, m_verdict);
    }

    bool name(std::string_view key, od::value value) {
        Scalar scalar;
        if (!read(value, scalar)) {
            return false;
        }
        std::string& target = key == "opsName" ? m_entry.opsName : m_entry.deviceName;
        bool& given = key == "opsName" ? m_opsGiven : m_nameGiven;
        given = scalar.type == json_type::string;
        target = given ? std::string(scalar.text) : std::string();
        if (target.find('\0') == std::string::npos) {
            return true;
        }
        // The reason names the device as written.
        for (size_t at = target.find('\0'); at != std::string::npos; at = target.find('\0', at)) {
            target.replace(at, 1, "\\u0000");
        }
        return m_verdict.refuse("\"" + std::string(key) + "\" holds a NUL character");
    }

    bool members(std::string_view, od::value value) {
        m_entry.membersGiven = true;
        m_entry.members.clear();
        json_type type;
        if (auto error = value.type().get(type)) {
            return m_verdict.syntax(error);
        }
        if (type != json_type::array) {
            m_entry.membersValid = false;
            return walk(value, 4, m_verdict);
        }
        bool good = true;
        const bool read = eachElement(value, m_verdict, [&](od::value item) {
            Scalar scalar;
            if (!this->read(item, scalar, 5)) {
                return false;
            }
            m_entry.members.push_back(scalar.type == json_type::string ? std::string(scalar.text) : "?");
            good =
                good && scalar.type == json_type::string && scalar.text.find('\0') == std::string_view::npos;
            return true;
        });
        m_entry.membersValid =
            good && !m_entry.members.empty() && m_entry.members.size() <= QOM_MAX_TURBO_MEMBERS;
        return read;
    }

    bool text(std::string_view key, od::value value) {
        Scalar scalar;
        return read(value, scalar) && (scalar.type == json_type::string ||
                                       m_verdict.refuse("\"" + std::string(key) + "\" is not a text"));
    }

    bool flag(std::string_view key, od::value value) {
        Scalar scalar;
        return read(value, scalar) && (scalar.type == json_type::boolean ||
                                       m_verdict.refuse("\"" + std::string(key) + "\" is not true or false"));
    }

    bool drivePrivilege(std::string_view, od::value value) {
        Scalar scalar;
        if (!read(value, scalar)) {
            return false;
        }
        if (!isUnsigned(scalar, 4)) {
            return m_verdict.refuse("\"drivePrivilege\" is not 0 to 4");
        }
        m_entry.drivePrivilege = uint32_t(scalar.magnitude);
        return true;
    }

    bool cacheLineFlushSize(std::string_view, od::value value) {
        Scalar scalar;
        return read(value, scalar) && (isUnsigned(scalar, UINT32_MAX) ||
                                       m_verdict.refuse("\"cacheLineFlushSize\" is not a 32-bit number"));
    }

    bool anything(std::string_view, od::value value) { return walk(value, 4, m_verdict); }

    // Whether a value (at nesting level) is an object; the reason when it is none.
    bool isObject(od::value value, const std::string& reason, size_t level = 4) {
        json_type type;
        if (auto error = value.type().get(type)) {
            return m_verdict.syntax(error);
        }
        if (type != json_type::object) {
            Scalar ignored;
            return read(value, ignored, level) && m_verdict.refuse(reason);
        }
        return true;
    }

    bool capabilities(std::string_view, od::value value) {
        if (!isObject(value, "\"capabilities\" is not an object")) {
            return false;
        }
        return eachMember(
            value, m_verdict,
            [&](std::string_view key, od::value capability) {
                Scalar scalar;
                int64_t named = 0;
                return read(capability, scalar, 5) &&
                       ((namedValue(scalar, qomCapabilityEnumStrTable, named) && named >= 0 && named <= 3) ||
                        m_verdict.refuse("capability \"" + std::string(key) + "\" is not a Capability"));
            },
            "\"capabilities\"");
    }

    bool failures(std::string_view, od::value value) {
        if (!isObject(value, "\"failures\" is not an object")) {
            return false;
        }
        return eachMember(
            value, m_verdict,
            [&](std::string_view operation, od::value rule) { return failure(operation, rule); },
            "\"failures\"");
    }

    bool failure(std::string_view operation, od::value rule) {
        if (!isObject(rule, "failure \"" + std::string(operation) + "\" is not an object", 5)) {
            return false;
        }
        const std::string owner = "failure \"" + std::string(operation) + "\"";
        return eachMember(
            rule, m_verdict,
            [&](std::string_view key, od::value setting) {
                Scalar scalar;
                if (!read(setting, scalar, 6)) {
                    return false;
                }
                bool ok = (key == "result" && isUnsigned(scalar, 255)) ||
                          (key == "delayMs" && isUnsigned(scalar, 600000)) ||
                          (key == "delayBeforeRename" && scalar.type == json_type::boolean);
                return ok || m_verdict.refuse("failure \"" + std::string(operation) + "\" has a bad \"" +
                                              std::string(key) + "\"");
            },
            owner);
    }

    bool section(std::string_view name, od::value value) {
        struct SectionRule {
            std::string_view name;
            FieldIndex fields;
        };
        static const SectionRule rules[] = {{"info", FieldIndex(infoFields())},
                                            {"state", FieldIndex(stateFields())},
                                            {"sataState", FieldIndex(sataStateFields())},
                                            {"statistics", FieldIndex(statisticsFields())},
                                            {"logPage19", FieldIndex(logPage19Fields())}};
        const SectionRule* rule = &rules[0];
        for (const SectionRule& candidate : rules) {
            rule = name == candidate.name ? &candidate : rule;
        }
        auto refuse = [&](const std::string& what) {
            return m_verdict.refuse("section \"" + std::string(name) + "\" " + what);
        };
        json_type type;
        if (auto error = value.type().get(type)) {
            return m_verdict.syntax(error);
        }
        if (type != json_type::object) {
            Scalar ignored;
            return read(value, ignored) && refuse("is not an object");
        }
        const bool info = rule == &rules[0];
        const bool sata = rule == &rules[2];
        FieldFinder finder(rule->fields);
        const std::string owner = "section \"" + std::string(name) + "\"";
        return eachMember(
            value, m_verdict,
            [&](std::string_view key, od::value item) {
                if (info && (key == "vendorId" || key == "productId")) {
                    return modelWord(key, item, name);
                }
                if (sata && key == "secondAttributeSet") {
                    Scalar scalar;
                    return read(item, scalar, 5) && (scalar.type == json_type::boolean ||
                                                     refuse("has a bad value for \"secondAttributeSet\""));
                }
                const Field* field = finder.find(key);
                if (!field) {
                    return refuse("has an unknown key \"" + std::string(key) + "\"");
                }
                Scalar scalar;
                bool good = true;
                if (!checkFieldValue(item, *field, 5, scalar, good, m_verdict)) {
                    return false;
                }
                if (good && info && key == "serialNumber") {
                    m_entry.serialNumber = std::string(scalar.text);
                }
                return good || refuse("has a bad value for \"" + std::string(key) + "\"");
            },
            owner);
    }

    // vendorId and productId: one word each, together the model number.
    bool modelWord(std::string_view key, od::value value, std::string_view section) {
        Scalar scalar;
        if (!read(value, scalar, 5)) {
            return false;
        }
        if (scalar.type != json_type::string || scalar.text.find(' ') != std::string_view::npos) {
            return m_verdict.refuse("section \"" + std::string(section) + "\" has a bad value for \"" +
                                    std::string(key) + "\" (one word)");
        }
        (key == "vendorId" ? m_vendorId : m_entry.productId) = std::string(scalar.text);
        return true;
    }

    // The rules that need the whole device.
    bool finish() {
        if (!m_opsGiven || m_entry.opsName.empty() || m_entry.opsName.find(':') != std::string::npos ||
            !m_nameGiven || m_entry.deviceName.empty()) {
            return m_verdict.refuse(
                "needs a non-empty \"opsName\" without \":\" and a non-empty \"deviceName\"");
        }
        if (m_entry.reference().size() >= QOM_DEVICE_REFERENCE_SIZE) {
            return m_verdict.refuse("has a reference longer than 127 characters");
        }
        if (m_vendorId.size() + m_entry.productId.size() >= 63) {
            return m_verdict.refuse("has a vendorId and productId longer than 62 characters together");
        }
        m_entry.family = familyOf(m_entry.opsName, m_entry.membersGiven);
        return true;
    }

    DeviceEntry& m_entry;
    Verdict& m_verdict;
    bool m_opsGiven = false;
    bool m_nameGiven = false;
    std::string m_vendorId;
};

} // namespace

// The device at element of the devices array (of document, held in text): its place in the text and what
// it holds.
bool checkDevice(od::document& document, od::value element, size_t index, const char* text,
                 DeviceEntry& entry, Verdict& verdict) {
    json_type type;
    if (auto error = element.type().get(type)) {
        return verdict.syntax(error);
    }
    if (type != json_type::object) {
        Scalar ignored;
        return readScalar(element, ignored, 3, verdict) &&
               verdict.refuse("device #" + std::to_string(index) + " is not an object");
    }
    const char* begin = nullptr;
    od::object object;
    if (auto error = element.current_location().get(begin)) {
        return verdict.syntax(error);
    }
    if (auto error = element.get_object().get(object)) {
        return verdict.syntax(error);
    }
    if (!DeviceCheck(entry, verdict).check(object)) {
        verdict.prefixContent("device " + entry.reference() + " ");
        return false;
    }
    // The device ends at the "}" before the token that follows it (a "," or the array's "]").
    const char* after = nullptr;
    if (auto error = document.current_location().get(after)) {
        return verdict.syntax(error);
    }
    while (after > begin && after[-1] != '}') {
        --after;
    }
    entry.begin = size_t(begin - text);
    entry.size = size_t(after - begin);
    return true;
}

// Makes room after the text for the parser, which reads whole blocks, and fills it with zeros: bytes the
// parser looks at are never left unwritten.
void fillPadding(std::string& text) {
    const size_t size = text.size();
    text.append(simdjson::SIMDJSON_PADDING, '\0');
    text.resize(size);
}

// The bytes before the document: a UTF-8 byte-order mark is skipped, as JSON readers do.
size_t documentStart(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

// Whether the document has been read to its end, with nothing after it.
bool atEnd(od::document& document) {
    const char* rest = nullptr;
    return document.current_location().get(rest) == simdjson::OUT_OF_BOUNDS;
}

// The whole inventory in one pass, device by device, into devices; the verdict says why not. Faults in what
// it holds rank as a reader of the whole document finds them: no "devices" array first, then another key
// beside it than "comment", then the first device at fault.
bool checkDocument(od::document& document, const std::string& text, std::vector<DeviceEntry>& devices,
                   Verdict& verdict) {
    const std::string shape = "the inventory must be an object with a \"devices\" array";
    json_type type;
    if (auto error = document.type().get(type)) {
        return verdict.syntax(error);
    }
    od::object top;
    if (type != json_type::object) {
        return verdict.refuse(shape);
    }
    if (auto error = document.get_object().get(top)) {
        return verdict.syntax(error);
    }
    bool devicesArray = false;
    std::string unknown;
    const bool read = eachMember(
        top, verdict,
        [&](std::string_view key, od::value value) {
            if (key == "comment") {
                return walk(value, 2, verdict);
            }
            if (key != "devices") {
                unknown = unknown.empty() ? std::string(key) : unknown;
                return true;
            }
            if (auto error = value.type().get(type)) {
                return verdict.syntax(error);
            }
            devicesArray = type == json_type::array;
            if (!devicesArray || !verdict.ok()) {
                return true;
            }
            devices.clear();
            return eachElement(value, verdict,
                               [&](od::value device) {
                                   devices.emplace_back();
                                   return checkDevice(document, device, devices.size() - 1, text.data(),
                                                      devices.back(), verdict);
                               }) ||
                   verdict.content();
        },
        "the inventory");
    if (!read) {
        return false;
    }
    if (!devicesArray) {
        return verdict.refuseFirst(shape);
    }
    if (!unknown.empty()) {
        return verdict.refuseFirst("the inventory has an unknown key \"" + unknown + "\"");
    }
    return verdict.ok() && (atEnd(document) || verdict.syntax(simdjson::TRAILING_CONTENT));
}

Family familyOf(std::string_view opsName, bool hasMembers) {
    if (hasMembers) {
        return Family::Turbo;
    }
    if (startsWithIgnoringCase(opsName, "orca") || startsWithIgnoringCase(opsName, "v417") ||
        startsWithIgnoringCase(opsName, "hbxsata")) {
        return Family::Sata;
    }
    if (opsName.substr(0, 4) == "ZULN") {
        return Family::Zuln;
    }
    return Family::SasStyle;
}

bool checkDeviceReferences(const std::vector<DeviceEntry>& devices, std::string& reason) {
    std::unordered_map<std::string, const DeviceEntry*> byReference;
    byReference.reserve(devices.size());
    for (const DeviceEntry& device : devices) {
        if (!byReference.emplace(device.reference(), &device).second) {
            reason = "device " + device.reference() + " is listed twice";
            return false;
        }
    }
    for (const DeviceEntry& device : devices) {
        if (!device.membersGiven) {
            continue;
        }
        if (!device.membersValid) {
            reason = "device " + device.reference() + ": \"members\" must list 1 to 32 device references";
            return false;
        }
        for (const std::string& member : device.members) {
            auto found = byReference.find(member);
            if (found == byReference.end() || found->second->membersGiven) {
                reason = "device " + device.reference() + ": member " + member +
                         " is not a single device of the inventory";
                return false;
            }
        }
    }
    return true;
}

bool checkInventory(std::string& text, std::vector<DeviceEntry>& devices, std::string& reason) {
    static_assert(simdjson::SIMDJSON_PADDING <= 64);
    fillPadding(text);
    const size_t start = documentStart(text);
    if (start != 0 && documentStart(text.substr(start, 3)) != 0) {
        // One mark may precede the text; readers differ about a second one.
        reason = "is not valid JSON (a second byte-order mark follows the first)";
        return false;
    }
    Verdict verdict;
    od::parser parser;
    od::document document;
    if (auto error =
            parser.iterate(text.data() + start, text.size() - start, text.capacity() - start).get(document)) {
        verdict.syntax(error);
    } else if (!checkDocument(document, text, devices, verdict) && verdict.content()) {
        // What the JSON says is wrong; the JSON itself may be too, and that is the reason then.
        document.rewind();
        od::value whole;
        if (auto error = document.get_value().get(whole)) {
            verdict.syntax(error);
        } else if (walk(whole, 1, verdict) && !atEnd(document)) {
            verdict.syntax(simdjson::TRAILING_CONTENT);
        }
    } else if (verdict.ok()) {
        std::string betweenDevices;
        if (!checkDeviceReferences(devices, betweenDevices)) {
            verdict.refuse(betweenDevices);
        }
    }
    reason = verdict.reason();
    return verdict.ok();
}

bool checkDeviceText(std::string_view text, DeviceEntry& entry, std::string& reason) {
    std::string padded(text);
    fillPadding(padded);
    Verdict verdict;
    od::parser parser;
    od::document device;
    od::object fields;
    if (auto error = parser.iterate(padded.data(), padded.size(), padded.capacity()).get(device)) {
        verdict.syntax(error);
    } else if (auto notObject = device.get_object().get(fields)) {
        verdict.syntax(notObject);
    } else if (DeviceCheck(entry, verdict).check(fields) && !atEnd(device)) {
        verdict.syntax(simdjson::TRAILING_CONTENT);
    }
    reason = verdict.ok() ? "" : verdict.content() ? verdict.contentReason() : verdict.reason();
    return verdict.ok();
}

} // namespace vrk
