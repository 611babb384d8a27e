// What the fuzz targets share: turning the input into command-line words, and a scratch folder that serves
// as the current directory (and, for qomcmd, as the device library's home) so that nothing a run writes
// lands outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fuzz {

// The input split at line feeds into at most maxWords words (the rest of the input joins the last one).
inline std::vector<std::string> splitWords(const std::uint8_t* data, std::size_t size, std::size_t maxWords) {
    std::vector<std::string> words;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty() && words.size() + 1 < maxWords) {
        const std::size_t end = rest.find('\n');
        words.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    if (!rest.empty()) {
        words.emplace_back(rest);
    }
    return words;
}

// A word that names something outside the scratch folder (an absolute path, a parent folder, a device):
// the command-line targets refuse such inputs, so a fuzzed file name never reaches the rest of the machine.
inline bool leavesScratch(std::string_view word) {
    return word.find('/') != std::string_view::npos || word.find('\\') != std::string_view::npos ||
           word.find("..") != std::string_view::npos;
}

// A new empty folder below the temporary folder, made the current directory and removed when the process
// exits normally (after a finding it stays for a look); returns its path. Paths given to the fuzzing program
// must therefore be absolute.
inline std::filesystem::path enterScratchFolder(const char* name) {
    static std::filesystem::path scratch;
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + ".XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
        std::abort();
    }
    scratch = made;
    std::filesystem::current_path(scratch);
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(scratch, error);
    });
    return scratch;
}

// Removes everything in folder except the names in keep.
inline void clearFolder(const std::filesystem::path& folder, const std::vector<std::string>& keep) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        bool kept = false;
        for (const std::string& k : keep) {
            kept = kept || k == name;
        }
        if (!kept) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }
}

} // namespace fuzz

namespace fuzz {

// The device library's home for one fuzzing process: a scratch folder holding a copy of fuzz/devices (small,
// so a run is quick; a host of privilege 4, so every subcommand is offered), named by VRK_HOME, and a work
// folder beside it as the current directory. Returns the work folder.
inline std::filesystem::path prepareDeviceHome(const char* name) {
    const std::filesystem::path scratch = enterScratchFolder(name);
    const std::filesystem::path home = scratch / "home";
    const std::filesystem::path work = scratch / "work";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(work);
    std::error_code error;
    std::filesystem::copy(std::filesystem::path(MOVRA_SOURCE_DIR) / "fuzz" / "devices", home,
                          std::filesystem::copy_options::recursive, error);
    ::setenv("VRK_HOME", home.c_str(), 1);
    std::filesystem::current_path(work);
    return work;
}

} // namespace fuzz
