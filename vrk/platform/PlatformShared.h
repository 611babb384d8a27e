#pragma once

// What both implementations of the operating-system layer use inside it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vrk::platform {

// Records why a read failed, for lastFailure.
void setLastFailure(std::string reason);

// The system's own forms of appendToFile and readFileInPieces for a name followed as given (a file the caller
// named in a folder of its choice).
bool appendToNamedFile(const std::string& path, const std::string& data);
bool readNamedFileInPieces(const std::string& path, const std::function<void(uint64_t)>& sized,
                           const std::function<bool(std::string_view)>& piece);

} // namespace vrk::platform
