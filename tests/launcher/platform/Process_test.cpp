// The process facilities: command-line splitting (the real CommandLineToArgvW under Wine, the same rules
// natively), the executable's path, the environment.

#include "../support/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

bool onWindows() {
    return platform::kPathSeparator == L'\\';
}

struct SplitCase {
    const wchar_t* commandLine;
    std::vector<std::wstring> items;
};

TEST(SplitCommandLine, WindowsRules) {
    const SplitCase cases[] = {
        {L"", {}},
        {L"a", {L"a"}},
        {L"a b", {L"a", L"b"}},
        {L"a \t b  ", {L"a", L"b"}},
        {L"\"a b\" c", {L"a b", L"c"}},
        {L"x \"a b\" c", {L"x", L"a b", L"c"}},
        // Backslashes are literal unless they stand before a quote.
        {L"x a\\b c\\\\d", {L"x", L"a\\b", L"c\\\\d"}},
        {L"x a\\\"b", {L"x", L"a\"b"}},
        {L"x a\\\\\"b c\"", {L"x", L"a\\b c"}},
        {L"x \"\" y", {L"x", L"", L"y"}},
        {L"x \"a\"\"b\"", {L"x", L"a\"b"}},
        {L"x \xC3\x96 \x416", {L"x", L"\xC3\x96", L"\x416"}},
        // The first item is read as a program path: a quote ends it, a backslash is never special.
        {L"\"C:\\Program Files\\a\\\" b", {L"C:\\Program Files\\a\\", L"b"}},
        {L"a\\\"b c", {L"a\\\"b", L"c"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(platform::splitCommandLine(c.commandLine), c.items)
            << testing::PrintToString(std::wstring(c.commandLine));
    }
}

TEST(ModuleFileName, IsThisTestProgram) {
    const std::wstring path = platform::getModuleFileName();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.rfind(platform::kPathSeparator), std::wstring::npos);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path)));
    EXPECT_EQ(std::filesystem::path(path).stem().wstring(), L"launcher_platform_tests");
    EXPECT_LT(path.size(), platform::kModuleFileNameLength);
}

TEST(ProcessId, IsNotZero) {
    EXPECT_NE(platform::getCurrentProcessId(), 0u);
}

using testsupport::setEnvironment;

TEST(Environment, SetUnsetAndCaseOfNames) {
    setEnvironment("MOVRA_PLATFORM_TEST", "some value");
    EXPECT_EQ(platform::getEnvironmentVariable(L"MOVRA_PLATFORM_TEST"), L"some value");
    EXPECT_EQ(platform::getEnvironmentVariable(L"MOVRA_PLATFORM_TEST_UNSET"), L"");
    EXPECT_EQ(platform::getEnvironmentVariable(std::wstring(L"MOVRA_PLATFORM_TEST\0x", 21)), L"");
    // Names ignore case on Windows only.
    EXPECT_EQ(platform::getEnvironmentVariable(L"movra_platform_test"), onWindows() ? L"some value" : L"");
}

} // namespace
