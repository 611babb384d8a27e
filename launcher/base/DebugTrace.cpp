#include "base/DebugTrace.h"

#include "base/Messages.h"
#include "config/PropertyKeys.h"
#include "platform/FileSystem.h"

#include <algorithm>

void writeDebugLine(const std::wstring& path, const std::wstring& text) {
    platform::appendLineToFile(path, text);
}

void writeUnknownKeyLines(const std::wstring& path, const std::vector<UnknownKey>& keys) {
    // Entries are applied in passes; the trace lists them as the file does.
    std::vector<UnknownKey> inFileOrder = keys;
    std::stable_sort(inFileOrder.begin(), inFileOrder.end(),
                     [](const UnknownKey& a, const UnknownKey& b) { return a.lineNumber < b.lineNumber; });
    for (const UnknownKey& key : inFileOrder) {
        std::wstring line = coremsg::kTraceUnknownKeyStart + std::to_wstring(key.lineNumber) +
                            coremsg::kTraceUnknownKeyMiddle + key.name;
        if (const PropertyKey* nearest = nearestPropertyKey(key.name)) {
            line += coremsg::kTraceUnknownKeyHintStart + std::wstring(nearest->name) +
                    coremsg::kTraceUnknownKeyHintEnd;
        }
        writeDebugLine(path, line);
    }
}
