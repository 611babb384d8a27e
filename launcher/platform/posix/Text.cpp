// Linux: the Java VM, the configuration file and the debug trace all use UTF-8.
#include "platform/Text.h"

namespace platform {

std::optional<std::string> toJvmBytes(std::wstring_view text) {
    return encodeUtf8(text);
}

std::wstring decodeSystemText(std::string_view bytes) {
    return decodeUtf8(bytes);
}

std::string toTraceBytes(std::wstring_view text) {
    return *encodeUtf8(text, '?');
}

} // namespace platform
