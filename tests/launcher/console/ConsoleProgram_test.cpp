// The console program's own logic in-process: the command line a service is registered with, and which first
// arguments are service requests.
#include "config/Properties.h"
#include "platform/Process.h"
#include "program/ConsoleProgram.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Items = std::vector<std::wstring>;

// The system's own splitting (CommandLineToArgvW under Wine) must give back exactly what was registered.
TEST(ServiceCommandLine, SplitsBackIntoTheProgramAndItsArguments) {
    const std::wstring program = L"C:\\Program Files\\My Tool\\MyTool.exe";
    const Items cases[] = {
        {},
        {L"plain", L"-x=1"},
        {L"two words", L"tab\there"},
        {L"", L"after an empty one"},
        {L"say \"hi\"", L"\""},
        {L"C:\\dir\\", L"C:\\dir with blank\\", L"\\\\server\\share"},
        {L"a\\\"b", L"a\\\\\"b", L"ends with \\\\"},
        {L"\u0416\u20ac\U0001F600"},
    };
    for (const Items& arguments : cases) {
        const std::wstring commandLine = buildServiceCommandLine(program, arguments);
        Items expected{program};
        expected.insert(expected.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(platform::splitCommandLine(commandLine), expected) << commandLine;
    }
}

TEST(ServiceCommandLine, QuotesOnlyWhatNeedsQuotes) {
    EXPECT_EQ(buildServiceCommandLine(L"C:\\T\\T.exe", {L"-port=8080", L"a b", L""}),
              L"\"C:\\T\\T.exe\" -port=8080 \"a b\" \"\"");
}

// Anything but the exact option as the first argument runs the Java program in the foreground.
TEST(ConsoleServiceRequests, OtherArgumentsRunTheProgram) {
    struct Case {
        Items arguments;
        std::wstring install;
        std::wstring uninstall;
    };
    const Case cases[] = {
        {{}, L"-install", L"-uninstall"},
        {{L"-run"}, L"-install", L"-uninstall"},
        {{L"-INSTALL"}, L"-install", L"-uninstall"},
        {{L"a", L"-install"}, L"-install", L"-uninstall"},
        {{L""}, L"", L""},
        {{L"-install"}, L"", L""},
    };
    for (const Case& c : cases) {
        Properties properties;
        properties.setServiceName(L"MovraTest");
        properties.setServiceOptionInstall(c.install);
        properties.setServiceOptionUninstall(c.uninstall);
        properties.setNumCommandLineArguments(static_cast<std::uint32_t>(c.arguments.size()));
        for (std::size_t i = 0; i < c.arguments.size(); ++i) {
            properties.setCommandLineArgument(i, c.arguments[i]);
        }
        EXPECT_TRUE(handleConsoleService(properties)) << c.arguments.size() << " arguments";
    }
}

} // namespace
