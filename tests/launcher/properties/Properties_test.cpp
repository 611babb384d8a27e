// The launch settings: home-folder rule, sparse argument list, one-line description, copies.
#include "config/Properties.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Paths in the tables are written with "\"; the platform's separator is put in its place.
std::wstring native(std::wstring path) {
    // The parameter is a copy, so the caller's string stays as it was. Only backslashes change;
    // where the platform's separator is itself a backslash the loop leaves the text as it is.
    for (wchar_t& c : path) {
        if (c == L'\\') {
            c = platform::kPathSeparator;
        }
    }
    return path;
}

// Both paths are in the backslash form of the tables; the test passes each through native() before
// it uses them.
struct HomeCase {
    const wchar_t* exePath;
    const wchar_t* expectedHome;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HomeCase. Without it a failing case would be shown as the raw bytes of two pointers. The wstring
// makes the printer show the text without the pointer's address.
void PrintTo(const HomeCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::wstring(c.exePath));
}

class HomeFolder : public testing::TestWithParam<HomeCase> {};

// The executable path must come back exactly as given; only the home folder is derived from it.
TEST_P(HomeFolder, DerivedFromExecutablePath) {
    Properties properties;
    properties.setFullPathAndNameOfExe(native(GetParam().exePath));
    EXPECT_EQ(properties.getFullPathAndNameOfExe(), native(GetParam().exePath));
    EXPECT_EQ(properties.getSelfHomePath(), native(GetParam().expectedHome));
}

INSTANTIATE_TEST_SUITE_P(Table, HomeFolder,
                         testing::Values(HomeCase{L"C:\\Apps\\Tool\\bin\\tool.exe", L"C:\\Apps\\Tool"},
                                         HomeCase{L"C:\\Apps\\Tool\\tool.exe", L"C:\\Apps\\Tool"},
                                         HomeCase{L"C:\\Apps\\Tool\\BIN\\tool.exe", L"C:\\Apps\\Tool\\BIN"},
                                         HomeCase{L"C:\\Apps\\Tool\\Bin\\tool.exe", L"C:\\Apps\\Tool\\Bin"},
                                         HomeCase{L"C:\\bin\\t.exe", L"C:"},
                                         HomeCase{L"C:\\Apps\\xbin\\t.exe", L"C:\\Apps\\xbin"},
                                         HomeCase{L"C:\\Apps\\bin2\\t.exe", L"C:\\Apps\\bin2"},
                                         HomeCase{L"C:\\t.exe", L"C:"}, HomeCase{L"bin\\t.exe", L"bin"},
                                         HomeCase{L"tool.exe", L""}));

// A path without a separator replaces the stored executable path but leaves the home folder from
// the earlier call. The table cannot show this, since each of its cases starts from a fresh object
// whose home is empty.
TEST(HomeFolderRule, PathWithoutSeparatorKeepsPreviousHome) {
    Properties properties;
    properties.setFullPathAndNameOfExe(native(L"C:\\Apps\\Tool\\tool.exe"));
    properties.setFullPathAndNameOfExe(L"tool.exe");
    EXPECT_EQ(properties.getFullPathAndNameOfExe(), L"tool.exe");
    EXPECT_EQ(properties.getSelfHomePath(), native(L"C:\\Apps\\Tool"));
}

// Command-line arguments as the entry stores them.
Properties withCommandLine(const std::vector<std::wstring>& arguments) {
    Properties properties;
    properties.setNumCommandLineArguments(static_cast<std::uint32_t>(arguments.size()));
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        properties.setCommandLineArgument(i, arguments[i]);
    }
    return properties;
}

// The line is signed so that the table can also hold zero and negative lines, which must store
// nothing.
struct MainArgument {
    std::int32_t line;
    const wchar_t* value;
};

// expectedSparse is the stored list with its gaps as empty strings; expectedMain is the same list
// with every empty string left out.
struct ArgumentCase {
    const char* name;
    std::vector<std::wstring> commandLine;
    std::vector<MainArgument> configured;
    std::vector<std::wstring> expectedSparse;
    std::vector<std::wstring> expectedMain;
};

// Shows a failing case by its name instead of a dump of the struct's bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.name;
}

class MainArguments : public testing::TestWithParam<ArgumentCase> {};

// The configured arguments are applied in the order the case lists them, not sorted by line, so a
// case can check that position depends on the line alone.
TEST_P(MainArguments, PlacedSparselyAndGatheredWithoutGaps) {
    const ArgumentCase& c = GetParam();
    Properties properties = withCommandLine(c.commandLine);
    for (const MainArgument& argument : c.configured) {
        properties.setMainArgument(argument.line, argument.value);
    }
    EXPECT_EQ(properties.getCommandLineArguments(), c.expectedSparse);
    EXPECT_EQ(properties.getMainArguments(), c.expectedMain);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MainArguments,
    testing::Values(
        ArgumentCase{"Nothing", {}, {}, {}, {}},
        ArgumentCase{"CommandLineOnly", {L"a", L"b"}, {}, {L"a", L"b"}, {L"a", L"b"}},
        // Two arguments, main arguments on lines 3 and 7: indices 5 and 9.
        ArgumentCase{"LinesThreeAndSeven",
                     {L"a", L"b"},
                     {{3, L"three"}, {7, L"seven"}},
                     {L"a", L"b", L"", L"", L"", L"three", L"", L"", L"", L"seven"},
                     {L"a", L"b", L"three", L"seven"}},
        // Applied in another pass order, they still come out in file order.
        ArgumentCase{"AppliedOutOfFileOrder",
                     {L"a"},
                     {{7, L"seven"}, {3, L"three"}},
                     {L"a", L"", L"", L"", L"three", L"", L"", L"", L"seven"},
                     {L"a", L"three", L"seven"}},
        ArgumentCase{"EmptyCommandLineArgumentDropped",
                     {L"a", L"", L"b"},
                     {{1, L"one"}},
                     {L"a", L"", L"b", L"", L"one"},
                     {L"a", L"b", L"one"}},
        ArgumentCase{
            "SameLineReplaces", {}, {{2, L"first"}, {2, L"second"}}, {L"", L"", L"second"}, {L"second"}},
        ArgumentCase{"LineBelowOneStoresNothing", {L"a"}, {{0, L"zero"}, {-4, L"minus"}}, {L"a"}, {L"a"}}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// Writing index 2 of an empty list creates indices 0 and 1 as empty strings. The later write to
// index 0 overwrites its filler rather than inserting, so the length stays 3 and "c" keeps its
// index.
TEST(CommandLineArgument, GrowsWithEmptyStrings) {
    Properties properties;
    properties.setCommandLineArgument(2, L"c");
    EXPECT_EQ(properties.getCommandLineArguments(), (std::vector<std::wstring>{L"", L"", L"c"}));
    properties.setCommandLineArgument(0, L"a");
    EXPECT_EQ(properties.getCommandLineArguments(), (std::vector<std::wstring>{L"a", L"", L"c"}));
}

// Reads a fresh object before any setter has run. Both upper memory limits start at 2147483647,
// the largest signed 32-bit value, and both lower limits at 0. A changed default has to be changed
// here too.
TEST(Defaults, EveryFieldAsDocumented) {
    const Properties properties;
    EXPECT_EQ(properties.getFullPathAndNameOfExe(), L"");
    EXPECT_EQ(properties.getSelfHomePath(), L"");
    EXPECT_EQ(properties.getMainClass(), L"");
    EXPECT_FALSE(properties.getErrorShowDetail());
    EXPECT_TRUE(properties.getJavaSystemProperties().empty());
    EXPECT_TRUE(properties.getCommandLineArguments().empty());
    EXPECT_EQ(properties.getChosenJvm(), nullptr);
    EXPECT_EQ(properties.getNumCommandLineArguments(), 0u);
    EXPECT_FALSE(properties.isMemoryCheckLimits());
    EXPECT_FALSE(properties.isTrapConsoleCtrl());
    EXPECT_EQ(properties.getMaxMemory(), 0);
    EXPECT_EQ(properties.getMaxMemoryUpperLimit(), 2147483647);
    EXPECT_EQ(properties.getMaxMemoryLowerLimit(), 0);
    EXPECT_EQ(properties.getInitMemory(), 0);
    EXPECT_EQ(properties.getInitMemoryUpperLimit(), 2147483647);
    EXPECT_EQ(properties.getInitMemoryLowerLimit(), 0);
    EXPECT_EQ(properties.getSplashFile(), L"");
}

// getMainClassSlashed changes the object: it stores the slashed form, so getMainClass returns
// slashes from then on. The order of the three checks matters, as the second one sees the effect
// of the first, and the third shows that a repeated call changes nothing more.
TEST(MainClassSlashed, ReplacesDotsAndKeepsTheForm) {
    Properties properties;
    properties.setMainClass(L"com.acme.Main");
    EXPECT_EQ(properties.getMainClassSlashed(), L"com/acme/Main");
    EXPECT_EQ(properties.getMainClass(), L"com/acme/Main");
    EXPECT_EQ(properties.getMainClassSlashed(), L"com/acme/Main");
}

// The text is kept exactly as written, including the leading blank of " Yes"; only the yes-or-no
// reading ignores that blank and the case. "true", "yes" and "y" count as yes, whereas "1" and
// "on" do not, and neither does an empty value.
TEST(TrapConsoleCtrl, StoredAsWrittenReadAsYesNo) {
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"true", true}, {L" Yes", true}, {L"y", true},      {L"TRUE", true},
        {L"1", false},   {L"on", false},  {L"false", false}, {L"", false},
    };
    // Each value gets a fresh object, so no earlier value can influence the result.
    for (const auto& [text, expected] : cases) {
        Properties properties;
        properties.setTrapConsoleCtrl(text);
        EXPECT_EQ(properties.getTrapConsoleCtrl(), text);
        EXPECT_EQ(properties.isTrapConsoleCtrl(), expected)
            << "value '" << testing::PrintToString(text) << "'";
    }
}

// The separator stands before the first element as well, not just between elements. Where it is
// ";", the two jars give ";a.jar;b.jar" and the single library path gives ";native". Code that
// puts such a list behind other text must not add another separator.
TEST(PathLists, EveryElementPrecededBySeparator) {
    Properties properties;
    properties.addJarInClasspath(L"a.jar");
    properties.addJarInClasspath(L"b.jar");
    properties.addLibraryPath(L"native");
    const std::wstring separator(1, platform::kPathListSeparator);
    EXPECT_EQ(properties.getJarsInClasspath(), separator + L"a.jar" + separator + L"b.jar");
    EXPECT_EQ(properties.getLibraryPath(), separator + L"native");
}

// Every label in order, each value empty: written out by hand.
constexpr const wchar_t* kEmptyLabels =
    L"m_fullPathAndNameOfExe=,m_selfHomePath=,m_customJavaHomePath=,m_customBinJvmDir=,m_mainClass=,"
    L"m_customJvmPath=,m_minJavaVersion=,m_maxJavaVersion=,m_trapConsoleCtrl=,m_jarsInClasspath=,"
    L"m_libraryPath=,m_debugFile=,m_callerDir=";

// With both lists empty, neither m_javaSystemProperties nor m_commandLineArguments appears at all,
// and no comma follows the last label.
TEST(ToString, FreshDefaults) {
    EXPECT_EQ(Properties().toString(), kEmptyLabels);
}

// The home folder in the description comes from the executable path: C:\A\t.exe gives C:\A. The
// one argument adds an indexed entry after m_callerDir, with its comma in front.
TEST(ToString, ExecutableStartedWithOneArgument) {
    Properties properties = withCommandLine({L"x"});
    properties.setFullPathAndNameOfExe(native(L"C:\\A\\t.exe"));
    properties.setCallerDir(native(L"C:\\W"));
    EXPECT_EQ(properties.toString(),
              native(L"m_fullPathAndNameOfExe=C:\\A\\t.exe,m_selfHomePath=C:\\A,m_customJavaHomePath=,"
                     L"m_customBinJvmDir=,m_mainClass=,m_customJvmPath=,m_minJavaVersion=,m_maxJavaVersion=,"
                     L"m_trapConsoleCtrl=,m_jarsInClasspath=,m_libraryPath=,m_debugFile=,m_callerDir=C:\\W,"
                     L"m_commandLineArguments[0]=x"));
}

TEST(ToString, EveryShownFieldInOrderWithListsAndGaps) {
    Properties properties = withCommandLine({L"a"});
    properties.setFullPathAndNameOfExe(L"E");
    properties.setCustomJavaHomePath(L"H");
    properties.setCustomBinJvmDir(L"require_server");
    properties.setMainClass(L"com.acme.Main");
    properties.setCustomJvmPath(L"J");
    properties.setMinJavaVersion(L"1.8");
    properties.setMaxJavaVersion(L"17");
    properties.setTrapConsoleCtrl(L"Yes");
    properties.setJarsInClasspath(L";l/a.jar");
    properties.setLibraryPath(L";n");
    properties.setDebugFile(L"d.txt");
    properties.setCallerDir(L"W");
    properties.addJavaSystemProperty(L"-Xss1m");
    properties.addJavaSystemProperty(L"-Dx=a,b=c");
    properties.setMainArgument(2, L"m");
    // Fields that are not part of the description.
    properties.setDesiredJavaBundle(L"require_jre");
    properties.setWorkingDir(L"wd");
    properties.setServiceName(L"svc");
    properties.setSplashFile(L"s.png");
    properties.setMaxMemory(5);
    EXPECT_EQ(
        properties.toString(),
        L"m_fullPathAndNameOfExe=E,m_selfHomePath=,m_customJavaHomePath=H,m_customBinJvmDir=require_server,"
        L"m_mainClass=com.acme.Main,m_customJvmPath=J,m_minJavaVersion=1.8,m_maxJavaVersion=17,"
        L"m_trapConsoleCtrl=Yes,m_jarsInClasspath=;l/a.jar,m_libraryPath=;n,m_debugFile=d.txt,"
        L"m_callerDir=W,m_javaSystemProperties[0]=-Xss1m,m_javaSystemProperties[1]=-Dx=a,b=c,"
        L"m_commandLineArguments[0]=a,m_commandLineArguments[1]=,m_commandLineArguments[2]=,"
        L"m_commandLineArguments[3]=m");
}

// The pointer is only stored and compared here, never dereferenced; that is what lets the address
// of an unrelated object serve.
TEST(Copy, IndependentStringsAndListsSharedJvm) {
    // Any object stands for the JVM record: the settings only refer to it.
    const JVM* jvm = reinterpret_cast<const JVM*>(&kEmptyLabels);
    Properties original = withCommandLine({L"a"});
    original.setMainClass(L"com.acme.Main");
    original.addJavaSystemProperty(L"-Xss1m");
    original.setChosenJvm(jvm);

    // From here each side is changed after the copy was made, so shared storage in either
    // direction would show up in the checks below.
    Properties copy(original);
    copy.setMainClass(L"other.Main");
    // Called for its side effect: it rewrites the copy's main class with slashes, while the
    // original must keep its dots.
    copy.getMainClassSlashed();
    copy.addJavaSystemProperty(L"-Xmx1k");
    copy.setCommandLineArgument(0, L"changed");
    // The change in the other direction: the copy's debug file must stay empty.
    original.setDebugFile(L"only-original");

    EXPECT_EQ(original.getMainClass(), L"com.acme.Main");
    EXPECT_EQ(original.getJavaSystemProperties(), std::vector<std::wstring>{L"-Xss1m"});
    EXPECT_EQ(original.getCommandLineArguments(), std::vector<std::wstring>{L"a"});
    EXPECT_EQ(copy.getMainClass(), L"other/Main");
    EXPECT_EQ(copy.getJavaSystemProperties(), (std::vector<std::wstring>{L"-Xss1m", L"-Xmx1k"}));
    EXPECT_EQ(copy.getDebugFile(), L"");
    // Both objects hold the same address: copying the settings copies the reference and not the
    // JVM record, which therefore has to outlive both.
    EXPECT_EQ(original.getChosenJvm(), jvm);
    EXPECT_EQ(copy.getChosenJvm(), jvm);
}

// The option at index 0 is replaced in place; the list still has one entry, where
// addJavaSystemProperty would have appended a second.
TEST(JavaSystemProperty, ReplacesAnExistingOption) {
    Properties properties;
    properties.addJavaSystemProperty(L"-Djava.class.path=c");
    properties.setJavaSystemProperty(0, L"-Djava.class.path=c;a.jar");
    EXPECT_EQ(properties.getJavaSystemProperties(), std::vector<std::wstring>{L"-Djava.class.path=c;a.jar"});
}

} // namespace
