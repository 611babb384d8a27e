#pragma once

#include "platform/Memory.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class Properties;
class PropertyFileEntry;

// The keys of the .lap file: one table of name, value kind and effect, read by processEntry.

// How a key's value is read before its effect sees it.
enum class ValueKind {
    text,         // as written
    yesNo,        // parseBoolean
    percentage,   // parseNumber, clamped to 0..100 (unreadable gives 0)
    kibInteger,   // a signed 32-bit decimal integer from the start; no digits give 0
    word,         // the letters A to Z lowered, then widened by the key's effect
    existingPath, // kept only when fileExists; otherwise the entry is ignored
    directory,    // handed at once to a folder scan (which ignores an empty value)
    seconds,      // a whole number of seconds, 0 to 86400; anything else fails naming the key
};

// A value as its kind reads it; the effect uses the member that its kind fills.
struct KeyValue {
    std::wstring text; // text, word, existing path, directory
    bool yes = false;
    double percent = 0;
    std::int32_t kib = 0;
    std::uint32_t seconds = 0;
};

// Queries the computer's memory status; false (and zeros) when it cannot be read.
using MemoryStatusQuery = bool (*)(platform::MemoryStatus& status);

// What a key's effect works on.
struct KeyTarget {
    Properties& properties;
    PropertyFileEntry& entry;
    MemoryStatusQuery memoryStatus;
};

struct PropertyKey {
    std::wstring_view name;
    ValueKind kind;
    void (*apply)(KeyTarget& target, const KeyValue& value);
};

// The keys, in the order the documentation lists them.
std::span<const PropertyKey> propertyKeys();

// The key of that exact name (case-sensitive), or null.
const PropertyKey* findPropertyKey(std::wstring_view name);

// The key whose name lies closest to name, at most two edits (a character added, removed or changed) away;
// null when none does. For the hint that follows a misspelt key.
const PropertyKey* nearestPropertyKey(std::wstring_view name);

// Reads value (already trimmed) by kind; nullopt when the entry is to be ignored (an existing path that names
// nothing).
std::optional<KeyValue> readKeyValue(ValueKind kind, const std::wstring& value);

// Reads value by the key's kind and applies the key's effect.
void applyPropertyKey(const PropertyKey& key, KeyTarget& target, const std::wstring& value);

// The readings behind the kinds, offered for their own tests.
std::int32_t parseKibInteger(const std::wstring& text);
// Digits alone, 0 to 86400 (a day); nullopt for anything else.
std::optional<std::uint32_t> parseSeconds(const std::wstring& text);
// p of bytes in KiB: bytes / 1024 * p / 100, truncated toward zero, at most 2147483647.
std::int32_t percentOfBytesInKib(std::uint64_t bytes, double percent);
