// What the operating-system layer builds from its own calls, the same on every OS.

#include "platform/Platform.h"

#include "platform/PlatformShared.h"

#include <cstring>

namespace vrk::platform {

namespace {

// Builds whole-file helpers on the per-system piecewise read and write, and keeps one failure text
// per thread. The per-system code sets that text, and a later success does not clear it, so read
// it right after a failure.
thread_local std::string t_lastFailure;

} // namespace

void setLastFailure(std::string reason) {
    t_lastFailure = std::move(reason);
}

std::string lastFailure() {
    return t_lastFailure;
}

bool replaceFile(const std::string& path, const std::string& data, uint32_t pauseBeforeRename) {
    const std::string_view whole[] = {data};
    return replaceFile(path, whole, pauseBeforeRename);
}

bool readFile(const std::string& path, std::string& data, bool followLink, size_t room) {
    data.clear();
    return readFileInPieces(
        path, followLink, [&](uint64_t size) { data.reserve(size_t(size) + room); },
        [&](std::string_view piece) {
            data.append(piece);
            return true;
        });
}

bool fileHolds(const std::string& path, std::string_view expected) {
    size_t compared = 0;
    const bool read = readFileInPieces(
        path, false, [](uint64_t) {},
        [&](std::string_view piece) {
            // The length test must come before memcmp: with 10 bytes expected and 8 compared, a
            // piece of 3 fails 3 <= 2 instead of reading past the end.
            const bool same = piece.size() <= expected.size() - compared &&
                              std::memcmp(piece.data(), expected.data() + compared, piece.size()) == 0;
            compared += piece.size();
            return same;
        });
    // A file that ends early passes each piece, so the total decides.
    return read && compared == expected.size();
}

} // namespace vrk::platform
