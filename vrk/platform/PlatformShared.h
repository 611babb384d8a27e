#pragma once

// What both implementations of the operating-system layer use inside it.

#include <string>

namespace vrk::platform {

// A name for a new file in the folder of path that no other process picks: path, ".new-", the process id and
// a random number. The file is still created exclusively (another file may hold the name).
std::string temporaryNameBeside(const std::string& path);

// Whether no process with this id runs any more (a writer that is gone).
bool processGone(int process);
// Removes the new files that writers which are gone left beside path (path.new-<process>-<number>).
void removeLeftoversBeside(const std::string& path);

// Records why a read failed, for lastFailure.
void setLastFailure(std::string reason);

// How often a file is created under a new name when the name is taken.
constexpr int kTemporaryNameAttempts = 100;

} // namespace vrk::platform
