#pragma once

#include "config/Properties.h"

#include <string>
#include <vector>

// Appends one line per configuration line that begins with "movra" but names no key, in file order: "Unknown
// key on line 3, ignored: movra.main.clas (did you mean movra.main.class?)"; the hint only when a key lies
// within two edits.
void writeUnknownKeyLines(const std::wstring& path, const std::vector<UnknownKey>& keys);
