// Fuzzes qomcmd over varied inventories: the input's first line is the command line (words split at spaces),
// the rest is the whole vrkinventory.json of a fresh home (beside the fuzz devices' privilege file, a host of
// privilege 4). The command runs in-process as one qomcmd run would. Checks: the exit code lies in 0 to 255,
// an inventory the library refuses is left byte for byte, and standard output stays bounded by the input.
// Words that name something outside the scratch folders are refused, so is Delay (it waits as told).
#include "base/AsciiCase.h"
#include "base/Command.h"
#include "entry/Dispatch.h"
#include "FuzzSupport.h"
#include "vrk/vrk.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path g_work;
std::filesystem::path g_inventory;
std::filesystem::path g_output;

// Output a run may print: a fixed part (help, messages) and a share per input byte (a device listed or
// queried prints some lines for the few bytes it takes in the inventory).
constexpr std::uintmax_t kFixedOutput = 64 * 1024;
constexpr std::uintmax_t kOutputPerInputByte = 256;

std::vector<std::string> commandWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= line.size() && words.size() < std::size_t(kMaxWordsAfterProgram)) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) {
            words.emplace_back(line.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

void writeInventory(std::string_view text) {
    std::ofstream(g_inventory, std::ios::binary | std::ios::trunc)
        .write(text.data(), std::streamsize(text.size()));
}

std::string readInventory() {
    std::ifstream in(g_inventory, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool inventoryRefused() {
    auto scan = std::make_unique<QomScanLocalResult>();
    const std::uint32_t code = qomApiScanLocalTurbo(nullptr, scan.get());
    return code == QOM_RESULT_INVENTORY_MALFORMED || code == QOM_RESULT_INVENTORY_MISSING;
}

// Runs the command line with standard output sent to a file; returns the exit code and the output's size.
int runCapturingOutput(std::vector<std::string>& texts, std::uintmax_t& outputSize) {
    std::string program = "qomcmd";
    std::vector<char*> words{program.data()};
    for (std::string& text : texts) {
        words.push_back(text.data());
    }
    words.push_back(nullptr);
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int file = ::open(g_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || file < 0) {
        std::abort();
    }
    ::dup2(file, 1);
    ::close(file);
    const int code = runCommandLine(static_cast<int>(words.size() - 1), words.data());
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::error_code error;
    outputSize = std::filesystem::file_size(g_output, error);
    return code;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_work = fuzz::prepareDeviceHome("fuzz-qomcmd-inventory");
    g_inventory = g_work.parent_path() / "home" / "vrkinventory.json";
    g_output = g_work.parent_path() / "output.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    std::vector<std::string> texts = commandWords(input.substr(0, lineEnd));
    for (const std::string& text : texts) {
        if (fuzz::leavesScratch(text)) {
            return -1;
        }
    }
    const std::size_t subcommand = !texts.empty() && texts[0] == "-v" ? 1 : 0;
    if (texts.size() > subcommand && equalsIgnoringCase(texts[subcommand].c_str(), "Delay")) {
        return -1;
    }
    const std::string_view inventory = input.substr(std::min(lineEnd + 1, input.size()));
    fuzz::clearFolder(g_work, {});
    fuzz::clearFolder(g_inventory.parent_path(), {"vrkprivilege.json"});
    writeInventory(inventory);
    const bool refused = inventoryRefused();
    std::uintmax_t outputSize = 0;
    const int code = runCapturingOutput(texts, outputSize);
    if (code < 0 || code > 255) {
        std::fprintf(stderr, "finding: exit code %d outside 0 to 255\n", code);
        std::abort();
    }
    if (refused && readInventory() != inventory) {
        std::fprintf(stderr, "finding: a refused inventory was changed\n");
        std::abort();
    }
    if (outputSize > kFixedOutput + kOutputPerInputByte * size) {
        std::fprintf(stderr, "finding: %ju bytes of output for %zu bytes of input\n", outputSize, size);
        std::abort();
    }
    return 0;
}
