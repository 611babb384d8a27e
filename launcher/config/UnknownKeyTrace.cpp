#include "config/UnknownKeyTrace.h"

#include "base/DebugTrace.h"
#include "config/ConfigMessages.h"
#include "config/PropertyKeys.h"

#include <algorithm>

void writeUnknownKeyLines(const std::wstring& path, const std::vector<UnknownKey>& keys) {
    // Entries are applied in passes; the trace lists them as the file does.
    std::vector<UnknownKey> inFileOrder = keys;
    std::stable_sort(inFileOrder.begin(), inFileOrder.end(),
                     [](const UnknownKey& a, const UnknownKey& b) { return a.lineNumber < b.lineNumber; });
    for (const UnknownKey& key : inFileOrder) {
        std::wstring line = configmsg::kTraceUnknownKeyStart + std::to_wstring(key.lineNumber) +
                            configmsg::kTraceUnknownKeyMiddle + key.name;
        if (const PropertyKey* nearest = nearestPropertyKey(key.name)) {
            line += configmsg::kTraceUnknownKeyHintStart + std::wstring(nearest->name) +
                    configmsg::kTraceUnknownKeyHintEnd;
        }
        writeDebugLine(path, line);
    }
}
