// The inventory check runs on the best kernel of its JSON parser that the processor has, chosen at run time,
// and on the portable one elsewhere: every kernel gives the same verdict on the same text. Each text (the
// fuzz corpus of the inventory, the sample, texts near the limits of the check) is read by a listing in a
// process of its own, once on each kernel this processor has and once on the kernel chosen for it; what the
// listing reads of each device, or the reason the inventory is refused, must be the same every time.

#include "ChildProcess.h"
#include "TestHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <simdjson.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The variable by which simdjson, and so the check, takes the kernel it is given instead of its own pick.
const char* const kForceKernel = "SIMDJSON_FORCE_IMPLEMENTATION";

struct Input {
    std::string name;
    std::string text;
};

// The texts: every file of the two inventory corpora (the command-line corpus gives a command line first),
// the sample inventory, and objects of many keys, with and without a key given twice.
std::vector<Input> inputs() {
    std::vector<Input> all;
    const fs::path source = fs::path(MOVRA_TEST_SOURCE_DIR) / ".." / ".." / "..";
    for (const char* corpus : {"fuzz_inventory", "fuzz_qomcmd_inventory"}) {
        for (const auto& file : fs::directory_iterator(source / "fuzz" / "corpus" / corpus)) {
            std::string text = vrktest::readText(file.path());
            if (std::string(corpus) == "fuzz_qomcmd_inventory") {
                const size_t line = text.find('\n');
                text = line == std::string::npos ? std::string() : text.substr(line + 1);
            }
            all.push_back({std::string(corpus) + "/" + file.path().filename().string(), text});
        }
    }
    all.push_back({"the sample", vrktest::readText(source / "examples" / "devices" / "vrkinventory.json")});
    std::string keys;
    for (int i = 0; i < 40; ++i) {
        keys += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    }
    const std::string device = R"({"opsName": "gen4sas", "deviceName": "drive0", "comment": {)";
    all.push_back({"forty keys", "{\"devices\": [" + device + keys + "\"end\": 0}}]}"});
    all.push_back({"forty keys and a repeat", "{\"devices\": [" + device + keys + "\"k3\": 0}}]}"});
    return all;
}

// The kernels this processor can run, by the names the variable takes.
std::vector<std::string> kernels() {
    std::vector<std::string> names;
    for (const char* name : {"fallback", "haswell", "icelake"}) {
        const simdjson::implementation* kernel = simdjson::get_available_implementations()[name];
        if (kernel && kernel->supported_by_runtime_system()) {
            names.push_back(name);
        }
    }
    return names;
}

// What a listing in a process of its own reads of the home's inventory; kernel: the one it is given, or
// empty for the one chosen at run time.
std::string listing(const vrktest::TestHome& home, const std::string& kernel) {
    if (kernel.empty()) {
        vrktest::unsetEnvironment(kForceKernel);
    } else {
        vrktest::setEnvironment(kForceKernel, kernel);
    }
    const fs::path output = home.file("listing.txt");
    vrktest::ChildProcess client(vrktest::programPath("vrk_client"), {"List"}, output);
    const int code = client.wait();
    vrktest::unsetEnvironment(kForceKernel);
    return "exit " + std::to_string(code) + "\n" + vrktest::readText(output);
}

TEST(InventoryKernels, EveryKernelGivesTheSameVerdict) {
    const std::vector<std::string> names = kernels();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "fallback") << "the portable kernel runs everywhere";
    size_t accepted = 0;
    for (const Input& input : inputs()) {
        vrktest::TestHome home;
        home.writePrivilege(4);
        home.writeInventoryText(input.text);
        const std::string portable = listing(home, "fallback");
        accepted += portable.rfind("exit 0\n", 0) == 0 ? 1 : 0;
        for (const std::string& kernel : names) {
            EXPECT_EQ(listing(home, kernel), portable) << input.name << " on " << kernel;
        }
        EXPECT_EQ(listing(home, ""), portable) << input.name << " on the kernel chosen at run time";
        EXPECT_EQ(vrktest::readText(home.file("vrkinventory.json")), input.text) << input.name;
    }
    // Both verdicts are among them: texts accepted and texts refused.
    EXPECT_GE(accepted, 3u);
    EXPECT_LT(accepted, inputs().size() - 3);
}

} // namespace
