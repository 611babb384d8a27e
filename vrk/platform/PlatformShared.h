#pragma once

// What both implementations of the operating-system layer use inside it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vrk::platform {

// Records why a read failed, for lastFailure.
void setLastFailure(std::string reason);

// Asks the system to back a large buffer not yet written with large pages where it can (one page fault per
// 2 MiB instead of per 4 KiB); nothing where it cannot.
void preferLargePages(void* data, size_t size);

// The system's own forms of appendToFile and readFileInPieces for a name followed as given (a file the caller
// named in a folder of its choice).
bool appendToNamedFile(const std::string& path, const std::string& data);
bool readNamedFileInPieces(const std::string& path, const std::function<void(uint64_t)>& sized,
                           const std::function<bool(std::string_view)>& piece);

} // namespace vrk::platform
