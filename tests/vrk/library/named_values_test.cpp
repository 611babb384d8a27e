// The named-value tables and their parsers: the values qomcmd and its help rely on, and the names users type.

#include "vrk/vrk.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Checks the tables that tie names to numbers, and the functions that search them in both
// directions. The tables carry no length and are walked up to an entry without a name, which the
// two small helpers and the loops in the tests all depend on. Some tests hold for every listed
// table, such as unique names; others pin single values, positions and spellings, and a table of
// cases drives the parsers through accepted and refused texts.
struct Table {
    const char* name;
    const NamedValue* entries;
};

// The uniqueness test covers just the tables named here, so a new table has to be added to be
// checked.
const Table kTables[] = {
    {"OperationResult", qomOperationResultEnumStrTable},
    {"DeviceState", qomDeviceStateEnumStrTable},
    {"DifLevel", qomDifLevelEnumStrTable},
    {"SanitizeType", qomSanitizeTypeEnumStrTable},
    {"StatisticsLevel", qomStatisticsLevelEnumStrTable},
    {"Privilege", qomPrivilegeEnumStrTable},
    {"Capability", qomCapabilityEnumStrTable},
    {"DiagnosticType", qomDiagnosticTypeEnumStrTable},
    {"DriveType", qomDriveTypeEnumStrTable},
    {"ConnectType", qomConnectTypeEnumStrTable},
    {"BeaconState", qomBeaconStateEnumStrTable},
    {"PerformanceMode", qomPerformanceModeEnumStrTable},
    {"EncryptionMode", qomEncryptionModeEnumStrTable},
};

// Counts the entries before the closing one, whose name is null.
int count(const NamedValue* table) {
    int n = 0;
    while (table[n].name) {
        ++n;
    }
    return n;
}

// Gives the first entry with the value, or null when the table has none.
const NamedValue* byValue(const NamedValue* table, int64_t value) {
    for (; table->name; ++table) {
        if (table->value == value) {
            return table;
        }
    }
    return nullptr;
}

TEST(NamedValues, EveryTableHasUniqueNamesAndValuesAndDescriptions) {
    for (const Table& table : kTables) {
        std::set<std::string> names;
        std::set<int64_t> values;
        for (const NamedValue* entry = table.entries; entry->name; ++entry) {
            // insert reports false in its second part when the element was there already. A
            // duplicate would be hidden from any search that stops at the first match.
            EXPECT_TRUE(names.insert(entry->name).second) << table.name << " " << entry->name;
            EXPECT_TRUE(values.insert(entry->value).second) << table.name << " " << entry->value;
            ASSERT_NE(entry->description, nullptr) << table.name;
            EXPECT_STRNE(entry->description, "") << table.name;
        }
        // A table with nothing but its closing entry would pass the loop above without a single
        // check.
        EXPECT_GT(count(table.entries), 0) << table.name;
    }
}

TEST(NamedValues, ValuesTheProgramRelyOnExist) {
    // Pairs of a table and a number that must be in it. A number is listed here rather than read
    // from the table, so renumbering an entry makes the test fail.
    const std::pair<const NamedValue*, int64_t> required[] = {
        {qomOperationResultEnumStrTable, 1},  {qomOperationResultEnumStrTable, 4},
        {qomOperationResultEnumStrTable, 5},  {qomOperationResultEnumStrTable, 9},
        {qomOperationResultEnumStrTable, 10}, {qomCapabilityEnumStrTable, 3},
        {qomSanitizeTypeEnumStrTable, 5},     {qomStatisticsLevelEnumStrTable, 5},
        {qomDriveTypeEnumStrTable, 3},        {qomDriveTypeEnumStrTable, 10},
        {qomDriveTypeEnumStrTable, 22},       {qomDriveTypeEnumStrTable, 25},
        {qomDriveTypeEnumStrTable, 26},       {qomBeaconStateEnumStrTable, 0},
        {qomBeaconStateEnumStrTable, 1},      {qomPerformanceModeEnumStrTable, 0},
        {qomPerformanceModeEnumStrTable, 1},
    };
    for (const auto& [table, value] : required) {
        EXPECT_NE(byValue(table, value), nullptr) << value;
    }
    EXPECT_STREQ(byValue(qomOperationResultEnumStrTable, 1)->name, "Success");
    EXPECT_STREQ(byValue(qomBeaconStateEnumStrTable, 0)->name, "on");
    EXPECT_STREQ(byValue(qomPerformanceModeEnumStrTable, 1)->name, "maxperf");
}

// Help shows eight SanitizeType entries to hosts of privilege 1 and 2: what they may not use comes after
// them.
TEST(NamedValues, SanitizePlusStandsAfterTheEighthEntry) {
    // More than eight entries make index 8 a real one. Without this stop a shortened table would
    // be read at or behind its closing entry.
    ASSERT_GT(count(qomSanitizeTypeEnumStrTable), 8);
    // Index 8 is the ninth entry, the first one behind the eight that are shown.
    EXPECT_STREQ(qomSanitizeTypeEnumStrTable[8].name, "plus");
    for (int i = 0; i < 8; ++i) {
        EXPECT_STRNE(qomSanitizeTypeEnumStrTable[i].name, "plus");
    }
    EXPECT_STREQ(byValue(qomSanitizeTypeEnumStrTable, QOM_SANITIZE_OVERWRITE)->name, "overwrite");
}

// The expected value is what the output holds after the call; for a refused text that is the
// marker it held before.
struct ParseCase {
    int (*parser)(const char*, int*);
    const char* text;
    int recognised;
    int value;
};

// The marker -7 shows that a refused text leaves the output alone. Names must match in full apart
// from case: "dif0 " with a blank behind it is refused, and so are the plain numbers "1" and "5",
// even though 5 is the value of "full".
TEST(NamedValues, ParsersAcceptNamesIgnoringCase) {
    const ParseCase cases[] = {
        {qomDifLevelFromString, "dif0", 1, 0},
        {qomDifLevelFromString, "DIF3", 1, 3},
        {qomDifLevelFromString, "dif4", 0, -7},
        {qomDifLevelFromString, "", 0, -7},
        {qomDifLevelFromString, "1", 0, -7},
        {qomDifLevelFromString, "dif0 ", 0, -7},
        {qomSanitizeTypeFromString, "overwrite", 1, 5},
        {qomSanitizeTypeFromString, "OVERWRITE", 1, 5},
        {qomSanitizeTypeFromString, "PLUS", 1, QOM_SANITIZE_PLUS},
        {qomSanitizeTypeFromString, "plus", 1, QOM_SANITIZE_PLUS},
        {qomSanitizeTypeFromString, "nosuch", 0, -7},
        {qomStatisticsLevelFromString, "full", 1, 5},
        {qomStatisticsLevelFromString, "Summary", 1, 1},
        {qomStatisticsLevelFromString, "5", 0, -7},
        {qomDiagnosticTypeFromString, "short", 1, 1},
        {qomDiagnosticTypeFromString, "Extended", 1, 2},
        {qomDiagnosticTypeFromString, "long", 0, -7},
    };
    for (const ParseCase& test : cases) {
        // Set anew for each case, or a value parsed earlier could pass for one left untouched.
        int value = -7;
        // Both sides are reduced to yes or no, so a parser may return any number other than zero
        // for success.
        EXPECT_EQ(test.parser(test.text, &value) != 0, test.recognised != 0) << test.text;
        EXPECT_EQ(value, test.value) << test.text;
    }
    int value = -7;
    // A missing text and a missing output are both answered with 0, the second even though dif1 is
    // a valid name.
    EXPECT_EQ(qomDifLevelFromString(nullptr, &value), 0);
    EXPECT_EQ(qomDifLevelFromString("dif1", nullptr), 0);
}

TEST(NamedValues, OperationResultNames) {
    EXPECT_STREQ(qomOperationResultToString(1), "Success");
    EXPECT_STREQ(qomOperationResultToString(4), "NotSupported");
    EXPECT_STREQ(qomOperationResultToString(5), "InvalidArgument");
    EXPECT_STREQ(qomOperationResultToString(9), "FileError");
    EXPECT_STREQ(qomOperationResultToString(10), "OutOfMemory");
    // Codes outside the table still give a printable text, not null, up to the largest 32-bit
    // value.
    EXPECT_STREQ(qomOperationResultToString(200), "Unknown");
    EXPECT_STREQ(qomOperationResultToString(0xFFFFFFFFu), "Unknown");
}

// POSIX systems hand on only the low eight bits of an exit status: a code of 256 would arrive as 0
// and look like success.
TEST(NamedValues, EveryResultCodeFitsAnExitCode) {
    for (const NamedValue* entry = qomOperationResultEnumStrTable; entry->name; ++entry) {
        EXPECT_GE(entry->value, 0);
        EXPECT_LE(entry->value, 255);
    }
}

} // namespace
