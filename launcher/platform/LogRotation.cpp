// The names of a rotated log, alike on every system.
#include "platform/LogRotation.h"

namespace platform {

std::size_t bytesBeforeRotation(std::uint64_t size, std::uint64_t maxBytes, std::string_view data) {
    // A file already past the limit has no room; a plain subtraction would wrap to a huge number.
    const std::uint64_t room = size >= maxBytes ? 0 : maxBytes - size;
    if (data.size() <= room) {
        return data.size();
    }
    // The search starts at the last byte that fits. With room 10 and "abc\ndefghijk\n" it finds
    // index 3, so 4 bytes go in. For room 0, room - 1 would wrap and search all of data.
    const std::size_t lineEnd = room == 0 ? std::string_view::npos : data.rfind('\n', room - 1);
    if (lineEnd != std::string_view::npos) {
        return lineEnd + 1;
    }
    return size == 0 ? static_cast<std::size_t>(room) : 0;
}

std::wstring rotatedLogName(const std::wstring& path, std::uint32_t index) {
    return path + L"." + std::to_wstring(index);
}

void rotateLogFiles(const std::wstring& path, std::uint32_t keep,
                    const std::function<void(const std::wstring&, const std::wstring&)>& renameOver,
                    const std::function<void(const std::wstring&)>& remove) {
    if (keep == 0) {
        remove(path);
        return;
    }
    // Runs from the oldest down, so each name is moved on before a newer file takes it.
    for (std::uint32_t index = keep; index > 1; --index) {
        renameOver(rotatedLogName(path, index - 1), rotatedLogName(path, index));
    }
    renameOver(path, rotatedLogName(path, 1));
}

} // namespace platform
