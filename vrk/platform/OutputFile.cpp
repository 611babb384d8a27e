// What output files and temporary names share on every OS.

#include "platform/Platform.h"
#include "platform/PlatformShared.h"

#include <random>

namespace vrk::platform {

std::string temporaryNameBeside(const std::string& path) {
    static thread_local std::mt19937_64 numbers{std::random_device{}()};
    return path + ".new-" + std::to_string(processId()) + "-" + std::to_string(numbers() % 1000000000u);
}

bool writeOutputFile(const std::string& path, const std::string& data) {
    OutputFile file;
    return file.open(path) && file.write(data) && file.commit();
}

OutputFile::~OutputFile() {
    abandon();
}

} // namespace vrk::platform
