#pragma once

#include <string>

namespace vrk {

// Appends one line to the library log (as qomLog does).
void writeLog(const std::string& message);

} // namespace vrk
