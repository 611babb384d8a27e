// What output files and temporary names share on every OS.

#include "platform/Platform.h"
#include "platform/PlatformShared.h"

#include <filesystem>
#include <random>

namespace vrk::platform {

std::string temporaryNameBeside(const std::string& path) {
    static thread_local std::mt19937_64 numbers{std::random_device{}()};
    return path + ".new-" + std::to_string(processId()) + "-" + std::to_string(numbers() % 1000000000u);
}

namespace {

// The process of a name that temporaryNameBeside made for path, or 0 when the name is no such name.
int leftoverProcess(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    const size_t dash = name.find('-', prefix.size());
    const auto digits = [&](size_t from, size_t to) {
        return to > from && to - from <= 10 && name.find_first_not_of("0123456789", from) >= to;
    };
    if (dash == std::string::npos || !digits(prefix.size(), dash) || !digits(dash + 1, name.size())) {
        return 0;
    }
    const long long process = std::stoll(name.substr(prefix.size(), dash - prefix.size()));
    return process <= INT32_MAX ? int(process) : 0;
}

} // namespace

void removeLeftoversBeside(const std::string& path) {
    namespace fs = std::filesystem;
    // Cleaning is a courtesy to the disk: a name this system cannot convert, or a folder that cannot be
    // listed, ends it and never the write.
    try {
        std::error_code error;
        const fs::path target(path);
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        const std::string prefix = target.filename().string() + ".new-";
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            const int process = leftoverProcess(name, prefix);
            // Only regular files (never a link planted there), and only a writer's that is gone.
            if (process && processGone(process) &&
                entry->symlink_status(error).type() == fs::file_type::regular) {
                fs::remove(entry->path(), error);
                error.clear();
            }
        }
    } catch (const std::exception&) {
    }
}

bool writeOutputFile(const std::string& path, const std::string& data) {
    OutputFile file;
    return file.open(path) && file.write(data) && file.commit();
}

OutputFile::~OutputFile() {
    abandon();
}

} // namespace vrk::platform
