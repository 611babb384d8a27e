// What the operating-system layer builds from its own calls, the same on every OS.

#include "platform/Platform.h"

namespace vrk::platform {

bool replaceFile(const std::string& path, const std::string& data) {
    std::string temporary = path + ".new";
    if (!writeFileDurably(temporary, data) || !renameReplacing(temporary, path)) {
        removeFile(temporary);
        return false;
    }
    return true;
}

} // namespace vrk::platform
