#pragma once

// The library's default path and the files in it: the device inventory, its lock, the privilege file, the
// saved privilege path and the log.

#include <string>

namespace vrk {

// VRK_HOME (with a separator added when it has none), else the per-OS default; always ends in a separator.
std::string homeDirectory();
std::string inventoryPath();
std::string inventoryLockPath();
std::string defaultPrivilegePath();
// The privilege file in use: the one SetPrivPath saved, else the default one.
std::string privilegePath();
// Saves the privilege path for later runs; an empty path goes back to the default. False when it cannot be
// saved.
bool savePrivilegePath(const std::string& path);
// A file name without a folder inside the default path; a path with a folder as given.
std::string pathInHome(const std::string& name);

} // namespace vrk
