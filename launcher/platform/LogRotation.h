#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The rotation of the log file, the same on every system; each system gives its own renaming and removal
// (neither follows a link: a link is renamed or removed itself).
namespace platform {

// How many bytes of data the current file, of size bytes, takes before it is rotated at maxBytes: all of them
// when they fit, else those up to the last line end that fits; 0 when none does (rotate first); a line longer
// than a whole file is cut where the file is full.
std::size_t bytesBeforeRotation(std::uint64_t size, std::uint64_t maxBytes, std::string_view data);

// name.<index>
std::wstring rotatedLogName(const std::wstring& path, std::uint32_t index);

// Moves each old file one place on (name.<keep-1> over name.<keep>, ..., name over name.1); with keep 0 the
// file is removed instead. A name that is missing is passed over.
void rotateLogFiles(const std::wstring& path, std::uint32_t keep,
                    const std::function<void(const std::wstring&, const std::wstring&)>& renameOver,
                    const std::function<void(const std::wstring&)>& remove);

} // namespace platform
