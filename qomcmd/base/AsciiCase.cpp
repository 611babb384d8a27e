#include "base/AsciiCase.h"

namespace {

unsigned char foldAscii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

} // namespace

int compareIgnoringCase(const char* a, const char* b) {
    while (*a != '\0' && foldAscii(*a) == foldAscii(*b)) {
        ++a;
        ++b;
    }
    return foldAscii(*a) - foldAscii(*b);
}

bool equalsIgnoringCase(const char* a, const char* b) {
    return compareIgnoringCase(a, b) == 0;
}

bool startsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (foldAscii(*text) != foldAscii(*prefix)) {
            return false;
        }
    }
    return true;
}
