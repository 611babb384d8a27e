#pragma once

// The pieces of the inventory check that do not depend on the parser's kernel: the verdict, the keys an
// object has given, the field tables by name, and the entry points of each kernel's check. Everything here is
// built for the baseline processor; each kernel's check (InventoryCheckKernel.inc) and the listing's reader
// (ListingReaderKernel.inc) are compiled once per kernel.

#include "Fields.h"
#include "InventoryCheck.h"
#include "Json.h"
#include "ListingReader.h"
#include "NamedValues.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <simdjson.h>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vrk::check {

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

// Whether two texts are equal.
inline bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// Whether a text holds a backslash (an escape).
inline bool hasBackslash(std::string_view text) {
    return std::memchr(text.data(), '\\', text.size()) != nullptr;
}

// A key in quotes, as a reason names it.
inline std::string quoted(std::string_view key) {
    std::string text;
    text.reserve(key.size() + 2);
    return text.append(1, '"').append(key).append(1, '"');
}

// Who owns an object's keys, as a refusal names it ("section \"info\"", "an object", or nothing for the
// device itself): put together only when a refusal needs it.
struct Owner {
    Owner() = default;
    explicit Owner(std::string_view whole) : before(whole) {}
    Owner(std::string_view before, std::string_view name, std::string_view after)
        : before(before), name(name), after(after) {}

    std::string_view before;
    std::string_view name;
    std::string_view after;

    // The owner and a space, or nothing.
    std::string by() const {
        if (before.empty() && name.empty()) {
            return std::string();
        }
        std::string text;
        text.reserve(before.size() + name.size() + after.size() + 1);
        return text.append(before).append(name).append(after).append(" ");
    }
};

// The keys of one object given so far, to refuse a key given twice; nothing is allocated for the objects an
// inventory holds. A key that the object's rules know (a field of a section, a device key) comes with its
// position there and is one bit. Other keys are few: compared one by one; past kFew of them, hashed.
class SeenKeys {
public:
    static constexpr size_t kNoPosition = size_t(-1);

    // false when the key was given already.
    bool insert(std::string_view key, size_t position = kNoPosition) {
        if (position < kPositions) {
            const uint64_t bit = uint64_t(1) << (position % 64);
            uint64_t& word = m_positions[position / 64];
            const bool fresh = (word & bit) == 0;
            word |= bit;
            return fresh;
        }
        if (m_count < kFew) {
            for (size_t i = 0; i < m_count; ++i) {
                if (same(m_few[i], key)) {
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
    static constexpr size_t kPositions = 128;
    static constexpr size_t kFew = 16;
    uint64_t m_positions[kPositions / 64] = {};
    std::string_view m_few[kFew];
    size_t m_count = 0;
    std::unordered_set<std::string_view> m_many;
};

// The text of a JSON string as written, when it holds no escape (as most do): the text itself is used,
// nothing is copied. token: the string from its opening quote up to the next token; its closing quote is the
// last quote in it, since only blanks follow a string.
inline bool plainText(std::string_view token, std::string_view& text) {
    size_t end = token.size();
    while (end > 1 && token[end - 1] != '"') {
        --end;
    }
    if (end < 2) {
        return false;
    }
    const std::string_view inside = token.substr(1, end - 2);
    if (hasBackslash(inside)) {
        return false;
    }
    text = inside;
    return true;
}

// The entries of a table of named values by name, ignoring case as findNamedValue does (the first of two
// names that differ only in case wins, as there), the names kept by their length.
class NameIndex {
public:
    explicit NameIndex(const NamedValue* table);
    // The entry with this name, or null.
    const NamedValue* find(std::string_view name) const;

private:
    struct Name {
        std::string lower; // the name in lower case
        const NamedValue* entry;
    };
    static constexpr size_t kLongest = 63; // a longer text names nothing
    std::vector<Name> m_bySize[kLongest + 1];
};

// The fields of a table by name, built once per table.
class FieldIndex {
public:
    explicit FieldIndex(FieldTable fields) : m_fields(fields) {
        m_names.reserve(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            m_names.emplace_back(fields[i].name);
            m_positions.emplace(m_names.back(), i);
            m_tables.push_back(fields[i].table ? std::make_unique<NameIndex>(fields[i].table) : nullptr);
        }
    }
    size_t size() const { return m_fields.size(); }
    const Field& field(size_t position) const { return m_fields[position]; }
    bool named(size_t position, std::string_view name) const { return same(m_names[position], name); }
    // The names of the field's table, or null.
    const NameIndex* names(size_t position) const { return m_tables[position].get(); }
    // The position of the field with this name, or npos.
    size_t find(std::string_view name) const {
        auto found = m_positions.find(name);
        return found == m_positions.end() ? std::string_view::npos : found->second;
    }

private:
    FieldTable m_fields;
    std::vector<std::string_view> m_names;
    std::unordered_map<std::string_view, size_t> m_positions;
    std::vector<std::unique_ptr<NameIndex>> m_tables;
};

// Finds a section's fields by name. Sections usually list their fields in the table's order, so the field
// after the last one found is tried first.
class FieldFinder {
public:
    explicit FieldFinder(const FieldIndex& index) : m_index(index) {}
    // The position of the field, or npos.
    size_t find(std::string_view name) {
        const size_t position =
            m_next < m_index.size() && m_index.named(m_next, name) ? m_next : m_index.find(name);
        if (position != std::string_view::npos) {
            m_next = position + 1;
        }
        return position;
    }
    const Field& field(size_t position) const { return m_index.field(position); }
    const NameIndex* names(size_t position) const { return m_index.names(position); }

private:
    const FieldIndex& m_index;
    size_t m_next = 0;
};

// The sections of a device and their fields.
struct SectionRule {
    std::string_view name;
    FieldIndex fields;
};
enum SectionKind { kInfo, kState, kSataState, kStatistics, kLogPage19, kSections };
const SectionRule* sectionRules(); // kSections of them, in SectionKind's order
// The names of a device's Capability values.
const NameIndex& capabilityNames();

// The check on one kernel: the whole inventory (text holds the parser's room after it; start: the first
// byte of the document) or one device's text (padded likewise), as checkInventory and checkDeviceText; and
// The listing's reader of the devices' texts on the same kernel.
struct Kernel {
    const char* name;
    bool (*checkInventory)(std::string& text, size_t start, std::vector<DeviceEntry>& devices,
                           Verdict& verdict);
    bool (*checkDevice)(const std::string& padded, DeviceEntry& entry, Verdict& verdict);
    std::unique_ptr<listing::DeviceReader> (*newListingReader)();
};

// The kernel simdjson picks for this processor, as the check has it (the portable one when it has not).
const Kernel& activeKernel();

#define VRK_DECLARE_KERNEL(kernel)                                                                           \
    namespace kernel {                                                                                       \
    bool checkInventory(std::string& text, size_t start, std::vector<DeviceEntry>& devices,                  \
                        Verdict& verdict);                                                                   \
    bool checkDevice(const std::string& padded, DeviceEntry& entry, Verdict& verdict);                       \
    }
VRK_DECLARE_KERNEL(fallback)
#if SIMDJSON_IMPLEMENTATION_HASWELL
VRK_DECLARE_KERNEL(haswell)
#endif
#if SIMDJSON_IMPLEMENTATION_ICELAKE
VRK_DECLARE_KERNEL(icelake)
#endif
#undef VRK_DECLARE_KERNEL

} // namespace vrk::check
