// What the operating-system layer builds from its own calls, the same on every OS.

#include "platform/Platform.h"

#include "platform/PlatformShared.h"

#include <random>

namespace vrk::platform {

std::string temporaryNameBeside(const std::string& path) {
    static thread_local std::mt19937_64 numbers{std::random_device{}()};
    return path + ".new-" + std::to_string(processId()) + "-" + std::to_string(numbers() % 1000000000u);
}

} // namespace vrk::platform
