// The JSON form of the output (--json): one document per run on standard output, built from the same
// vectors the text form prints. Its layout is described by docs/qomcmd-output.schema.json.
//
// A value's text becomes a typed value: "N/A" is null, "true" and "false" are booleans, a decimal number is a
// number, every other text (named values included) a string; the fields listed as texts (identity, versions,
// paths) stay strings whatever they hold, list fields become arrays and ScanLocal's devices become objects.
// A name that a block repeats (GetInfo's 32-bit userMin and userMax) is given once, with its first value.
// What the handlers print beyond the result blocks (errors, warnings, help) becomes the document's messages.
#pragma once

#include "output/Output.h"

#include <memory>
#include <nlohmann/json.hpp>

std::unique_ptr<OutputForm> makeJsonOutput(CommandContext* context);

// The JSON value of one field as a formatter printed it.
nlohmann::ordered_json jsonFieldValue(const char* name, const char* text);
