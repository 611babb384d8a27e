// The text helpers shared by the launcher: trimming, yes/no, numbers, and the existence test on real files.
#include "base/StringHelpers.h"
#include "platform/FileSystem.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// Checks the text helpers against tables of input and expected result, and fileExists against real
// files. The first three tests touch nothing outside the process. The last one runs on a fixture
// that makes a folder of its own before the test and deletes it afterwards.
TEST(Trim, RemovesSpaceTabAndLineFeedAtBothEnds) {
    // Carriage return and vertical tab are not trimmed, and they also shield what lies behind
    // them: "\v a" keeps its inner space.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"", L""},           {L" \t\n", L""}, {L"  a b  ", L"a b"}, {L"\ta\n", L"a"},
        {L"\ra\r", L"\ra\r"}, {L"x", L"x"},    {L"\v a", L"\v a"},   {L"a = b", L"a = b"},
    };
    for (const auto& [text, expected] : cases) {
        // Prints the input with escapes, so a failing row of blanks can still be recognised.
        EXPECT_EQ(trim(text), expected) << testing::PrintToString(std::wstring(text));
    }
}

TEST(ParseBoolean, FirstNonBlankCharacterDecides) {
    // After spaces, tabs and line feeds, a t or y in either case means true and anything else
    // false. "\rtrue" is false because the carriage return is itself the deciding character, and
    // "1" and "on" are false too.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"true", true},     {L"Yes", true},  {L"y", true},       {L"TRUE", true},   {L"t", true},
        {L" \t\nyes", true}, {L"1", false},   {L"on", false},     {L"false", false}, {L"no", false},
        {L"", false},        {L"   ", false}, {L"\rtrue", false}, {L"-y", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseBoolean(text), expected) << testing::PrintToString(std::wstring(text));
    }
}

TEST(ParseNumber, DecimalNumberFromTheStart) {
    // Reading stops at the first character that does not fit: "2e+" gives 2 because the exponent
    // has no digits, "0x10" gives 0, and "1,5" gives 1. Text without a number gives -1, the same
    // value the text "-1" would give, so callers cannot tell the two apart.
    const std::pair<const wchar_t*, double> cases[] = {
        {L"50", 50}, {L"12.5", 12.5}, {L"50%", 50}, {L"1e1", 10}, {L"  7", 7},  {L"\t\n3", 3},  {L"-5", -5},
        {L"+4", 4},  {L".5", 0.5},    {L"5.", 5},   {L"2e", 2},   {L"2e+", 2},  {L"1E2x", 100}, {L"abc", -1},
        {L"", -1},   {L"-", -1},      {L".", -1},   {L"0x10", 0}, {L"inf", -1}, {L"nan", -1},   {L"1,5", 1},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_DOUBLE_EQ(parseNumber(text), expected) << testing::PrintToString(std::wstring(text));
    }
}

class FileExists : public testing::Test {
protected:
    // A folder of this run's own, made where none was, so that runs at once never share one.
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::random_device random;
        // create_directory returns false for a folder that already exists, which leads to another
        // random name; other errors throw and end the test.
        do {
            m_root = std::filesystem::temp_directory_path() /
                     (std::string("movra-fileexists-") + info->name() + "-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(m_root));
        std::filesystem::create_directory(m_root / "folder");
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the test starts.
        std::ofstream(m_root / "jvm.dll") << "x";
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // Joined as plain text, so wildcards reach fileExists unchanged.
    std::wstring path(const std::wstring& relative) const {
        return m_root.wstring() + platform::kPathSeparator + relative;
    }

    std::filesystem::path m_root;
};

TEST_F(FileExists, FilesFoldersAndWildcards) {
    // A pattern counts as existing when at least one entry matches: "j?m.dll" finds jvm.dll,
    // "*.exe" finds nothing.
    const std::pair<std::wstring, bool> cases[] = {
        {path(L"jvm.dll"), true},
        {path(L"folder"), true},
        {path(L"missing.dll"), false},
        {path(L"*.dll"), true},
        {path(L"j?m.dll"), true},
        {path(L"*.exe"), false},
        {path(L"missing") + platform::kPathSeparator + L"jvm.dll", false},
    };
    for (const auto& [candidate, expected] : cases) {
        EXPECT_EQ(fileExists(candidate), expected) << testing::PrintToString(candidate);
    }
}

} // namespace
