#pragma once

#include <string>

namespace vrk {

// Appends one line to the library log (as qomLog does). False when the line was not written: the log was
// closed, or its file could not take the line.
bool writeLog(const std::string& message);

} // namespace vrk
