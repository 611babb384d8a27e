#pragma once

// The JSON documents of the library (the inventory, the settings, the privilege file) and how they are read.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vrk {

using Json = nlohmann::ordered_json;

// Deeper than any real document nests; a deeper one is refused before it is parsed, since parsing, copying
// and writing a value go down one level of the stack per level of nesting.
constexpr size_t kMaximumNesting = 64;

// Parses a whole document; a discarded value with the reason (for the log) when the text is not valid JSON
// or nests deeper than kMaximumNesting.
Json parseDocument(const std::string& text, std::string& reason);

// Writes value as value.dump(2) does, except that a scalar which original (a valid JSON text without repeated
// keys) holds at the same place with the same value is written as it is written there: a change keeps the
// text of what it does not change (a number beyond 64 bits, 1e-400, an escaped letter). Throws as dump does
// for a text that is not UTF-8.
std::string dumpKeepingText(const Json& value, std::string_view original);

} // namespace vrk
