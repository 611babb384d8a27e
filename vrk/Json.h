#pragma once

// The JSON documents of the library (the inventory, the settings, the privilege file) and how they are read.

#include <nlohmann/json.hpp>
#include <string>

namespace vrk {

using Json = nlohmann::ordered_json;

// Deeper than any real document nests; a deeper one is refused before it is parsed, since parsing, copying
// and writing a value go down one level of the stack per level of nesting.
constexpr size_t kMaximumNesting = 64;

// Parses a whole document; a discarded value with the reason (for the log) when the text is not valid JSON
// or nests deeper than kMaximumNesting.
Json parseDocument(const std::string& text, std::string& reason);

} // namespace vrk
