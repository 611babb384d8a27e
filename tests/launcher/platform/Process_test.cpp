// The process facilities: command-line splitting (the real CommandLineToArgvW under Wine, the same rules
// natively) and joining, the executable's path, the environment, a program started detached.

#include "../support/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Splitting and joining are checked on strings alone, while the runs start a real helper program,
// whose path is built in as MOVRA_TEST_JAVA. The helper writes what it received to a ".record"
// file beside itself, and recordLines() reads that back for comparison. Its exit code is set
// through an environment variable that it inherits, so the variable has to be set before the run.
// The remaining tests ask about this process itself: its path, its id and its variables.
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
        // An empty line gives no items, which needs its own handling because CommandLineToArgvW
        // answers an empty string with the program's path. Before a quote, backslashes count in
        // pairs: in a\\"b c" two become one and the quote opens a quoted part, giving a\b c, while
        // a single one makes the quote literal.
        EXPECT_EQ(platform::splitCommandLine(c.commandLine), c.items)
            << testing::PrintToString(std::wstring(c.commandLine));
    }
}

// Items that need quotes, escaped quotes or backslashes kept as they are; the first is a program path.
const std::vector<std::wstring> kJoinCases[] = {
    {L"prog"},
    {L"C:\\Program Files\\Java\\bin\\java.exe", L"-cp", L"a b.jar"},
    {L"p", L"", L"x", L""},
    {L"p", L"tab\there", L"two  blanks"},
    {L"p", L"say \"hi\"", L"\"", L"\"\"", L"\"\"\""},
    {L"p", L"C:\\dir\\", L"C:\\dir with blank\\", L"a\\\\b", L"end\\\\"},
    {L"p", L"back\\\"quote", L"\\\\\"", L"a\\b c\\\\\"d"},
    {L"p", L"-Djava.class.path=C:\\app\\lib\\a.jar;C:\\app\\my lib\\b.jar"},
    {L"p", L"\x416 \xE9"},
};

TEST(JoinCommandLine, SplitsBackIntoTheSameItems) {
    for (const std::vector<std::wstring>& items : kJoinCases) {
        const std::wstring line = platform::joinCommandLine(items);
        // Comparing after a split tests the meaning of the line and leaves the quoting style open.
        EXPECT_EQ(platform::splitCommandLine(line), items) << testing::PrintToString(line);
    }
    // The exact text is fixed for simple items: quotes appear only around those with blanks.
    EXPECT_EQ(platform::joinCommandLine({L"p", L"plain", L"-Xmx64m"}), L"p plain -Xmx64m");
    EXPECT_EQ(platform::joinCommandLine({L"my prog", L"a b"}), L"\"my prog\" \"a b\"");
}

// The record the test java leaves, once it is there (it appears whole); a bounded wait, never a measure.
std::vector<std::string> recordLines(const std::wstring& program) {
    const std::filesystem::path path(program + L".record");
    for (int i = 0; i < 3000 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    {
        // Closed before the removal: Windows removes no file that is open without delete sharing.
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
    }
    std::filesystem::remove(path);
    return lines;
}

#ifdef _WIN32
const std::vector<std::string> kDetachedLines = {};
#else
// Its own session, and nothing of this process's but the three streams.
const std::vector<std::string> kDetachedLines = {"session own", "descriptors 0 1 2"};
#endif

TEST(StartDetached, ArgumentsArriveWholeTheStreamsAreTheNullDeviceAndNothingElseIsInherited) {
    const std::vector<std::wstring> arguments = {L"plain",     L"two words", L"",         L"say \"hi\"",
                                                 L"C:\\dir\\", L"a\\\"b",    L"\x416\xE9"};
    const std::wstring program = platform::decodeUtf8(MOVRA_TEST_JAVA);
    std::filesystem::remove(std::filesystem::path(program + L".record"));
    std::vector<std::wstring> commandLine = {program};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    EXPECT_TRUE(platform::startDetached(commandLine));
    std::vector<std::string> expected;
    for (const std::wstring& argument : arguments) {
        expected.push_back("argument " + *platform::encodeUtf8(argument));
    }
    expected.insert(expected.end(), {"stdin null", "stdout null", "stderr null"});
    expected.insert(expected.end(), kDetachedLines.begin(), kDetachedLines.end());
    EXPECT_EQ(recordLines(program), expected);
}

TEST(StartDetached, TheVariablesLeftOutAreNotInTheProgramsEnvironment) {
    // A copy of the test java of its own, so that its record is this test's alone.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("movra-start-detached-" + std::to_string(platform::getCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path source(platform::decodeUtf8(MOVRA_TEST_JAVA));
    const std::wstring program = (folder / source.filename()).wstring();
    std::filesystem::copy_file(source, std::filesystem::path(program),
                               std::filesystem::copy_options::overwrite_existing);
    testsupport::setEnvironment("JDK_JAVA_OPTIONS", "-Dgiven=1");
    EXPECT_TRUE(platform::startDetached({program}));
    std::vector<std::string> lines = recordLines(program);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "JDK_JAVA_OPTIONS=-Dgiven=1"), lines.end());
    EXPECT_TRUE(platform::startDetached({program}, {L"JDK_JAVA_OPTIONS"}));
    lines = recordLines(program);
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "JDK_JAVA_OPTIONS=-Dgiven=1"), lines.end());
#ifdef _WIN32
    _putenv_s("JDK_JAVA_OPTIONS", "");
#else
    unsetenv("JDK_JAVA_OPTIONS");
#endif
    // Windows removes no program that still runs: the copy goes once its last start has ended (a bounded
    // wait).
    std::error_code error;
    for (int i = 0; i < 3000 && (std::filesystem::remove_all(folder, error), error); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(error) << error.message();
}

TEST(StartDetached, AProgramThatCannotStartIsNoStart) {
    const std::wstring missing =
        (std::filesystem::temp_directory_path() / "movra-no-such-folder" / "no-such-program").wstring();
    EXPECT_FALSE(platform::startDetached({missing}));
    EXPECT_FALSE(platform::startDetached({}));
    EXPECT_FALSE(platform::startDetached({std::wstring(L"a\0b", 3)}));
}

TEST(ModuleFileName, IsThisTestProgram) {
    const std::wstring path = platform::getModuleFileName();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.rfind(platform::kPathSeparator), std::wstring::npos);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path)));
    // Taking the stem drops the .exe ending, so one name fits both systems.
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
    // An unset variable reads as an empty string, so it cannot be told from one set to nothing.
    EXPECT_EQ(platform::getEnvironmentVariable(L"MOVRA_PLATFORM_TEST_UNSET"), L"");
    // The length 21 is 19 for the name, one for the NUL and one for the x. The part before the NUL
    // is a variable that is set, so cutting the name there would return its value.
    EXPECT_EQ(platform::getEnvironmentVariable(std::wstring(L"MOVRA_PLATFORM_TEST\0x", 21)), L"");
    // Names ignore case on Windows only.
    EXPECT_EQ(platform::getEnvironmentVariable(L"movra_platform_test"), onWindows() ? L"some value" : L"");
}

} // namespace
