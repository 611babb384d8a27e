// Walks the subcommand table: every record's help text follows the layout (title, notes, Synopsis, Parameters
// with descriptions from column 30, Outputs), names the parameters the subcommand reads, and "help <name>"
// prints it.
#include "../testing/VrkHome.h"
#include "commands/CommandTable.h"
#include "entry/Dispatch.h"
#include "vrk/vrk.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<const SubcommandRecord*> allRecords() {
    std::vector<const SubcommandRecord*> records{&helpRecord()};
    for (const SubcommandRecord& record : alwaysListedRecords()) {
        records.push_back(&record);
    }
    for (const SubcommandRecord& record : privilegedRecords()) {
        records.push_back(&record);
    }
    return records;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The parameters each subcommand reads, in the order its help lists them.
const std::map<std::string, std::vector<std::string>> kParameters = {
    {"ScanLocal", {"filter"}},
    {"GetInfo", {"target"}},
    {"GetState", {"target"}},
    {"FirmwareUpgrade", {"target", "firmwareFile", "firmwareImage"}},
    {"Format", {"target", "sectorSize", "difLevel"}},
    {"Sanitize", {"target", "sanitizeType", "pattern", "count", "invert"}},
    {"GetStatistics", {"target", "page", "level"}},
    {"CaptureFieldData", {"target", "filename"}},
    {"RunDiagnostic", {"target", "diagnosticType"}},
    {"SetFactoryDefaults", {"target"}},
    {"SetSmartThresholds",
     {"target", "lowFreePages", "writeErrorRate", "readErrorRate", "eraseErrorRate", "temperatures",
      "eccCorrection"}},
    {"Resize", {"target", "logicalBlocks"}},
    {"GetLog", {"target", "filename"}},
    {"GetDefects", {"target", "filename"}},
    {"StartTrace", {"target"}},
    {"FinishTrace", {"target", "filename"}},
    {"WriteConfig", {"target", "configImage"}},
    {"SetSerial", {"target", "serialNumber"}},
    {"SetWwnn", {"target", "wwnn"}},
    {"SetModel", {"target", "modelNumber"}},
    {"GetDriveSize", {"target"}},
    {"ResizeGb", {"target", "gigaBytes"}},
    {"TestUnit", {"target"}},
    {"SetCacheLineFlushSize", {"target", "cacheLineFlushSize"}},
    {"ClearSmartAlerts", {"target"}},
    {"SetMsid", {"target", "msid"}},
    {"CreateSmartCsv", {"target", "filename"}},
    {"GetDrivePrivilege", {"target"}},
    {"GetHostPrivilege", {}},
    {"LogMessage", {"message"}},
    {"SetPrivPath", {"path"}},
    {"GetPrivPath", {}},
    {"GetDefaultPath", {}},
    {"GenerateClearPrivilegeFile", {"filename"}},
    {"GenerateFaeClearPrivilegeFile", {"filename"}},
    {"OpenLog", {"filename"}},
    {"CloseLog", {}},
    {"GetVersion", {}},
    {"GetBuildInfo", {}},
    {"GetChecksum", {}},
    {"Delay", {"delay"}},
    {"GetSystemName", {}},
    {"GetDeviceCapabilities", {"target"}},
    {"SetBeaconState", {"target", "beaconState"}},
    {"SetPerformanceMode", {"target", "performanceMode"}},
    {"ListDevices", {"serialNumber", "vendor", "product", "firmwareVersion", "type", "state"}},
    {"GetHealth", {"target"}},
    {"Metrics", {"filename"}},
    {"Run", {"script"}},
};

// Titles that differ from the summary.
const std::map<std::string, std::string> kTitles = {
    {"Help", "Shows help information."},
    {"Run", "Execute QOM subcommands given in a script file."},
    {"SetModel", "Change the device Vendor ID and Model Number"},
    {"SetBeaconState", "Change the device Beacon State"},
};

// A row "  name=<type>" with its description from column 30, or on the next line indented 29 spaces.
// Returns the row's name, or "" when the line is no row.
std::string rowName(const std::vector<std::string>& lines, std::size_t& i) {
    const std::string& line = lines[i];
    const auto equals = line.find('=');
    if (line.rfind("  ", 0) != 0 || line[2] == ' ' || equals == std::string::npos ||
        line.find("=<") != equals) {
        return "";
    }
    const std::string name = line.substr(2, equals - 2);
    const auto typeEnd = line.find('>', equals);
    EXPECT_NE(typeEnd, std::string::npos) << line;
    if (typeEnd + 1 == line.size()) {
        EXPECT_GE(line.size(), 29u) << "a short row needs its description on the line: " << line;
        EXPECT_LT(i + 1, lines.size()) << line;
        const std::string& next = lines[++i];
        EXPECT_EQ(next.find_first_not_of(' '), 29u) << next;
    } else {
        EXPECT_LE(typeEnd + 1, 28u) << "the row's description must start in column 30: " << line;
        EXPECT_EQ(line.find_first_not_of(' ', typeEnd + 1), 29u) << line;
    }
    return name;
}

struct Layout {
    std::vector<std::string> parameters;
    std::vector<std::string> outputs;
    std::string synopsis;
};

Layout readLayout(const SubcommandRecord& record) {
    Layout layout;
    const std::vector<std::string> lines = splitLines(record.helpText);
    const std::string title = kTitles.count(record.name) ? kTitles.at(record.name) : record.summary;
    EXPECT_EQ(lines.at(0), std::string(record.name) + " -- " + title);
    std::string section = "notes";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(line.find_last_not_of(' ') + 1, line.size()) << "trailing blanks: " << line;
        if (line == "Synopsis:" || line == "Parameters:" || line == "Outputs:") {
            section = line;
            continue;
        }
        EXPECT_EQ(line.rfind("  ", 0), 0u) << "every line below the title is indented: " << line;
        if (section == "Synopsis:") {
            if (layout.synopsis.empty()) {
                layout.synopsis = line;
            }
            continue;
        }
        std::size_t row = i;
        const std::string name = section == "notes" ? "" : rowName(lines, row);
        i = row;
        if (section == "Parameters:" && !name.empty()) {
            layout.parameters.push_back(name);
        } else if (section == "Outputs:" && !name.empty()) {
            layout.outputs.push_back(name);
        }
    }
    EXPECT_EQ(std::string(record.helpText).back() != '\n', true) << record.name;
    return layout;
}

TEST(HelpTable, HoldsHelpRunAndTheFortyEightPrivilegedRecordsInOrder) {
    EXPECT_STREQ(helpRecord().name, "Help");
    ASSERT_EQ(alwaysListedRecords().size(), 1u);
    EXPECT_STREQ(alwaysListedRecords()[0].name, "Run");
    ASSERT_EQ(privilegedRecords().size(), 48u);
    EXPECT_STREQ(privilegedRecords()[0].name, "ScanLocal");
    EXPECT_STREQ(privilegedRecords()[27].name, "GetDrivePrivilege");
    EXPECT_STREQ(privilegedRecords()[44].name, "SetPerformanceMode");
    EXPECT_STREQ(privilegedRecords()[45].name, "ListDevices");
    EXPECT_STREQ(privilegedRecords()[47].name, "Metrics");
}

TEST(HelpTable, EveryHelpTextFollowsTheLayout) {
    for (const SubcommandRecord* record : allRecords()) {
        SCOPED_TRACE(record->name);
        const Layout layout = readLayout(*record);
        const std::string program = std::string(record->name) == "Run" ? "run" : record->name;
        const std::string command = std::string(record->name) == "Help" ? "help" : program;
        EXPECT_EQ(layout.synopsis.rfind("  qomcmd " + command, 0), 0u) << layout.synopsis;
        if (std::string(record->name) == "Help") {
            continue;
        }
        EXPECT_EQ(layout.parameters, kParameters.at(record->name));
        for (const std::string& parameter : layout.parameters) {
            EXPECT_NE(layout.synopsis.find(parameter + "="), std::string::npos) << parameter;
        }
        if (std::string(record->name) == "Run") {
            continue;
        }
        ASSERT_FALSE(layout.outputs.empty());
        EXPECT_EQ(layout.outputs[0], "operationResult");
        const std::string outcome = std::string("Overall outcome of ") + record->name + " operation.";
        EXPECT_NE(std::string(record->helpText)
                      .find("  operationResult=<OperationResult>\n" + std::string(29, ' ') + outcome),
                  std::string::npos);
        const bool device = !layout.parameters.empty() && layout.parameters[0] == "target";
        if (device) {
            EXPECT_NE(
                std::string(record->helpText)
                    .find("\n  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"),
                std::string::npos);
            ASSERT_GE(layout.outputs.size(), 2u);
            EXPECT_EQ(layout.outputs[1], "target");
        }
    }
}

// Runs one command line in this process and returns what it printed.
std::string run(std::vector<std::string> words) {
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    const int code = runCommandLine(static_cast<int>(words.size()), pointers.data());
    const std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    // The run opened the library log in the test's home; close it so the home can be removed.
    QomCloseLogArgs arguments{};
    QomCloseLogResult result{};
    qomApiCloseLog(&arguments, &result);
    return text;
}

TEST(HelpTable, HelpForEachNamePrintsItsText) {
    VrkHome home(4);
    for (const SubcommandRecord* record : allRecords()) {
        SCOPED_TRACE(record->name);
        const std::string text = run({"qomcmd", "help", record->name});
        EXPECT_EQ(text.rfind("\n" + std::string(record->helpText) + "\n", 0), 0u) << text;
    }
}

} // namespace
