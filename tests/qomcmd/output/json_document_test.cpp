// What the JSON form adds to the text: ScanLocal's total and the devices its record could not hold (a partial
// list ends with exit code 1), and each member's result behind a file-producing subcommand's status line.
#include "../testing/VrkHome.h"
#include "entry/Dispatch.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// Writes an inventory of count devices named d0 to d(count-1), all with the opsName gen4sas.
// Opening the stream truncates any inventory already in the home folder. The comma goes in front
// of every entry but the first, so the list stays valid JSON, and a count of 0 gives an empty
// list.
void writeDevices(const VrkHome& home, int count) {
    std::ofstream inventory(home.folder() / "vrkinventory.json", std::ios::binary);
    inventory << "{\"devices\": [";
    for (int i = 0; i < count; ++i) {
        inventory << (i == 0 ? "" : ",") << "{\"opsName\": \"gen4sas\", \"deviceName\": \"d" << i << "\"}";
    }
    inventory << "]}\n";
}

// Runs a command line inside the test process and parses what it wrote to stdout. The words come
// by value because the argument pointers need mutable characters; the vector must not change once
// those pointers are taken. Text on stdout beside the JSON document makes the parse throw, which
// fails the test.
nlohmann::json jsonDocument(std::vector<std::string> words, int& exitCode) {
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    // The closing null follows the argv convention and is not part of the count passed on, which
    // is words.size().
    pointers.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    exitCode = runCommandLine(static_cast<int>(words.size()), pointers.data());
    const std::string text = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    // The log is closed before the parse, so an exception from unparsable output cannot skip it.
    QomCloseLogArgs arguments{};
    QomCloseLogResult result{};
    qomApiCloseLog(&arguments, &result);
    return nlohmann::json::parse(text);
}

nlohmann::json scanDocument(int& exitCode) {
    return jsonDocument({"qomcmd", "--json", "ScanLocal"}, exitCode);
}

// Gives a reference into the caller's document, which must outlive it. A missing key or an empty
// results list throws.
const nlohmann::json& scanValues(const nlohmann::json& document) {
    return document.at("results").at(0).at("values");
}

const nlohmann::json& scanTotals(const nlohmann::json& document) {
    return document.at("scan");
}

// With 130 devices written and 128 listed, 2 are left out. The exit code is checked both as
// returned and as the document states it; it starts at 0 so that a run that never sets it fails.
TEST(ScanLocalTotal, ALongerListThanTheRecordGivesTheCountLeftOut) {
    VrkHome home(1);
    writeDevices(home, 130);
    int exitCode = 0;
    const nlohmann::json document = scanDocument(exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(document.at("exitCode"), 1);
    EXPECT_EQ(scanValues(document).at("devices").size(), 128u);
    EXPECT_EQ(scanTotals(document).at("devicesTotal"), 130);
    EXPECT_EQ(scanTotals(document).at("devicesLeftOut"), 2);
    ASSERT_EQ(document.at("diagnostics").size(), 1u);
    EXPECT_NE(document.at("diagnostics").at(0).get<std::string>().find("2 left out"), std::string::npos);
}

// The boundary case: exactly 128 devices fill the list, and that alone must not count as a partial
// one.
TEST(ScanLocalTotal, AFullRecordWithNothingLeftOutIsComplete) {
    VrkHome home(1);
    writeDevices(home, 128);
    int exitCode = 1;
    const nlohmann::json document = scanDocument(exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(scanTotals(document).at("devicesTotal"), 128);
    EXPECT_EQ(scanTotals(document).at("devicesLeftOut"), 0);
    EXPECT_TRUE(document.at("diagnostics").empty());
}

TEST(FileMembers, ATurboDevicesFileCommandListsEachMembersResult) {
    VrkHome home(1);
    {
        // The inner scope closes the stream, so the inventory is fully written before the first
        // command reads it.
        std::ofstream inventory(home.folder() / "vrkinventory.json", std::ios::binary);
        inventory << R"({"devices": [{"opsName": "gen4sas", "deviceName": "d0"},
                         {"opsName": "gen4sas", "deviceName": "d1"},
                         {"opsName": "turbo", "deviceName": "t0", "members": ["gen4sas:d0", "gen4sas:d1"]}]})";
    }
    for (const char* subcommand : {"GetLog", "GetDefects", "CreateSmartCsv", "CaptureFieldData"}) {
        int exitCode = 1;
        const nlohmann::json document = jsonDocument({"qomcmd", "--json", subcommand, "target=turbo:t0",
                                                      "filename=" + (home.folder() / "out.txt").string()},
                                                     exitCode);
        EXPECT_EQ(exitCode, 0) << subcommand;
        ASSERT_EQ(document.at("results").size(), 1u) << subcommand;
        const nlohmann::json& block = document.at("results").at(0);
        EXPECT_EQ(block.at("values").at("operationResult"), "Success") << subcommand;
        const nlohmann::json expected =
            nlohmann::json::array({{{"operationResult", "Success"}, {"target", "gen4sas:d0"}},
                                   {{"operationResult", "Success"}, {"target", "gen4sas:d1"}}});
        // A block without members yields null here instead of throwing, so the failure still names
        // the subcommand.
        EXPECT_EQ(block.value("members", nlohmann::json()), expected) << subcommand;
    }
}

} // namespace
