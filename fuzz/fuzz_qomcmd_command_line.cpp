// Fuzzes qomcmd's whole command line: the input is the words after the program name, split at line feeds,
// run as one process would run them, against a fresh copy of the fuzz devices. Words that name something
// outside the scratch folders are refused, so a fuzzed file name cannot reach the rest of the machine, and so
// is the Delay subcommand, whose job is to wait as many seconds as it is told.
#include "base/AsciiCase.h"
#include "base/Command.h"
#include "entry/Dispatch.h"
#include "FuzzSupport.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::filesystem::path g_work;
std::filesystem::path g_home;
std::filesystem::path g_pristine;

// Every run starts from the fuzz devices as they are in the tree and an empty work folder.
void resetScratch() {
    std::error_code error;
    std::filesystem::remove_all(g_home, error);
    std::filesystem::copy(g_pristine, g_home, std::filesystem::copy_options::recursive, error);
    fuzz::clearFolder(g_work, {});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_work = fuzz::prepareDeviceHome("fuzz-qomcmd-command-line");
    g_home = g_work.parent_path() / "home";
    g_pristine = g_work.parent_path() / "pristine";
    std::error_code error;
    std::filesystem::copy(g_home, g_pristine, std::filesystem::copy_options::recursive, error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> texts = fuzz::splitWords(data, size, kMaxWordsAfterProgram + 1);
    for (const std::string& text : texts) {
        if (fuzz::leavesScratch(text)) {
            return -1;
        }
    }
    const std::size_t subcommand = !texts.empty() && texts[0] == "-v" ? 1 : 0;
    if (texts.size() > subcommand && equalsIgnoringCase(texts[subcommand].c_str(), "Delay")) {
        return -1;
    }
    resetScratch();
    std::string program = "qomcmd";
    std::vector<char*> words{program.data()};
    for (std::string& text : texts) {
        words.push_back(text.data());
    }
    words.push_back(nullptr);
    const int code = runCommandLine(static_cast<int>(words.size() - 1), words.data());
    std::fflush(stdout);
    if (code < 0 || code > 255) {
        std::fprintf(stderr, "finding: exit code %d outside 0 to 255\n", code);
        std::abort();
    }
    return 0;
}
