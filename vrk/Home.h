#pragma once

// The library's default path and the files in it: the device inventory, its lock, the privilege file, the
// saved privilege path and the log.

#include "platform/Platform.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vrk {

// The lock file's name in the default path, where the system locks a file rather than the folder.
inline constexpr const char* kInventoryLockName = "vrkinventory.json.lock";

// VRK_HOME (with a separator added when it has none), else the per-OS default; always ends in a separator.
std::string homeDirectory();
// Whether the default path may be used: not when anyone but its owner and the administrators can write in it
// (they could plant files and links there, or replace the library's). A refusal is written to the log once
// per process, with the reason.
bool trustedHome();
std::string inventoryPath();
std::string defaultPrivilegePath();
// The privilege file in use: the one SetPrivPath saved, else the default one. Nothing (and the reason in the
// log) when the default path or the saved settings are refused.
std::optional<std::string> privilegePath();
// Saves the privilege path for later runs; an empty path goes back to the default. False when it cannot be
// saved.
bool savePrivilegePath(const std::string& path);
// A file name without a folder inside the default path; a path with a folder as given.
std::string pathInHome(const std::string& name);
bool hasFolder(const std::string& name);
// Reads a file that decides what is allowed (the settings, the privilege file) when only the user running
// and the administrators can change or replace it and the folders above it (platform::readTrustedFile); a
// refusal, or a file that is there but cannot be used, is logged once with the reason ("vrk: the privilege
// file P is refused: it can be written by every user"), which refusal also holds (else it is empty).
platform::TrustedOutcome readFileThatDecides(const char* what, const std::string& path,
                                             platform::FinalLink finalLink, std::string& text,
                                             std::string& refusal);
// The reason of a problem for a message about path: "it ..." when the problem is path itself, else the
// folder or link at fault and what is wrong with it.
std::string refusalOf(const std::string& path, const platform::TrustProblem& problem);
// Logs a refusal once per process (the many queries of one run would repeat it).
void logRefusalOnce(const std::string& message);
// The library's own files whose write failures are kept for qomGetFileFailureReason (QOM_OWN_FILE_*).
enum class OwnFile : uint32_t { Log = 0, Inventory = 1 };
// Remembers why one of the library's own files (what: "device inventory", "library log") could not be
// written: "cannot write the device inventory P: <error>", with the folder's owner or mode when the process
// may not write in that folder.
void rememberFileFailure(OwnFile file, const std::string& what, const std::string& path,
                         const std::string& error);
// After a write that worked, an earlier failure no longer explains anything.
void forgetFileFailure(OwnFile file);
// The last reason kept for file, else empty.
std::string lastFileFailure(OwnFile file);

} // namespace vrk
