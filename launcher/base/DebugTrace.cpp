#include "base/DebugTrace.h"

#include "platform/FileSystem.h"

void writeDebugLine(const std::wstring& path, const std::wstring& text) {
    platform::appendLineToFile(path, text);
}
