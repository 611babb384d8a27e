/*
 * Checks how the launcher's settings become the option array handed to JNI_CreateJavaVM. The
 * option lines come first, and the jar list and the library path are then merged into matching
 * options or added as new ones. The tests read the finished JavaVMInitArgs back as byte strings,
 * and also cover an option that cannot be converted, the lifetime of the strings, and the search
 * for the largest free block of address space.
 */
#include "../support/ReportCapture.h"
#include "config/Properties.h"
#include "start/OptionAssembly.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct PathOptionCase {
    std::wstring option;
    bool classPath;
    bool libraryPath;
};

void PrintTo(const PathOptionCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.option);
}

class PathOptionTest : public testing::TestWithParam<PathOptionCase> {};

// Both functions compare only the start of the option, with case and leading spaces counting. An
// equals sign is not required, so "-Djava.class.pathx=1" is also taken for a class path option.
TEST_P(PathOptionTest, RecognisesThePrefixAlone) {
    EXPECT_EQ(isClassPathOption(GetParam().option), GetParam().classPath);
    EXPECT_EQ(isLibraryPathOption(GetParam().option), GetParam().libraryPath);
}

INSTANTIATE_TEST_SUITE_P(Options, PathOptionTest,
                         testing::Values(PathOptionCase{L"-Djava.class.path=a", true, false},
                                         PathOptionCase{L"-Djava.class.path", true, false},
                                         PathOptionCase{L"-Djava.class.pathx=1", true, false},
                                         PathOptionCase{L"-Djava.class.pat", false, false},
                                         PathOptionCase{L"-DJava.class.path=a", false, false},
                                         PathOptionCase{L" -Djava.class.path=a", false, false},
                                         PathOptionCase{L"-Djava.library.path=n", false, true},
                                         PathOptionCase{L"-Djava.library.path", false, true},
                                         PathOptionCase{L"-Djava.library.pathology", false, true},
                                         PathOptionCase{L"-Djava.library.pat", false, false},
                                         PathOptionCase{L"-cp", false, false},
                                         PathOptionCase{L"", false, false}));

// One set of settings and the options that the VM must receive. The jars and libraryPath lists
// start with a semicolon, which lets them be joined straight onto an existing value.
struct InitArgsCase {
    const char* name;
    std::vector<std::wstring> options;
    std::wstring jars;
    std::wstring libraryPath;
    std::vector<std::string> expected;
};

void PrintTo(const InitArgsCase& c, std::ostream* out) {
    *out << c.name;
}

class SetupInitArgsTest : public testing::TestWithParam<InitArgsCase> {};

// Copies the option strings out for comparison. It also expects each option's extraInfo to be
// null, since these are plain string options.
std::vector<std::string> optionStrings(const JavaVMInitArgs& arguments) {
    std::vector<std::string> strings;
    for (jint i = 0; i < arguments.nOptions; ++i) {
        strings.emplace_back(arguments.options[i].optionString);
        EXPECT_EQ(arguments.options[i].extraInfo, nullptr);
    }
    return strings;
}

TEST_P(SetupInitArgsTest, GivesTheVmEveryOptionInOrder) {
    const InitArgsCase& c = GetParam();
    Properties properties;
    for (const auto& option : c.options) {
        properties.addJavaSystemProperty(option);
    }
    // An empty list must add nothing: neither a new option nor a change to an existing one.
    properties.setJarsInClasspath(c.jars);
    properties.setLibraryPath(c.libraryPath);

    JavaVMInitArgs arguments{};
    setupInitArgs(properties, arguments);

    // This is the number of JNI version 1.2. With ignoreUnrecognized false, the VM refuses to
    // start on an option that it does not know.
    EXPECT_EQ(arguments.version, 0x00010002);
    EXPECT_EQ(arguments.ignoreUnrecognized, JNI_FALSE);
    EXPECT_EQ(optionStrings(arguments), c.expected);
    // The settings hold the completed list as well.
    EXPECT_EQ(properties.getJavaSystemProperties().size(), c.expected.size());
}

// With jars ";j.jar", the line "-Djava.class.path=a" becomes "-Djava.class.path=a;j.jar", and this
// happens to every class path option in the list. With no such line, the leading semicolon is
// dropped and "-Djava.class.path=j.jar" goes at the end. The library path works the same way and
// is added after the class path. The two are looked for separately, so an existing library path
// line does not stop a new class path option.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupInitArgsTest,
    testing::Values(
        InitArgsCase{"Nothing", {}, L"", L"", {}},
        InitArgsCase{"OptionLinesOnly", {L"-Xss1m", L"-Dx=a=b"}, L"", L"", {"-Xss1m", "-Dx=a=b"}},
        InitArgsCase{"JarsAppended",
                     {L"-Xss1m"},
                     L";lib\\a.jar;lib\\B.JAR",
                     L"",
                     {"-Xss1m", "-Djava.class.path=lib\\a.jar;lib\\B.JAR"}},
        InitArgsCase{"ClassPathLineMerged",
                     {L"-Djava.class.path=classes"},
                     L";lib\\a.jar;lib\\B.JAR",
                     L"",
                     {"-Djava.class.path=classes;lib\\a.jar;lib\\B.JAR"}},
        InitArgsCase{"PrefixOnlyOptionMerged",
                     {L"-Djava.class.pathx=1"},
                     L";j.jar",
                     L"",
                     {"-Djava.class.pathx=1;j.jar"}},
        InitArgsCase{"EveryClassPathOptionExtended",
                     {L"-Djava.class.path=a", L"-Xss1m", L"-Djava.class.path=b"},
                     L";j.jar",
                     L"",
                     {"-Djava.class.path=a;j.jar", "-Xss1m", "-Djava.class.path=b;j.jar"}},
        InitArgsCase{"ClassPathLineWithoutJarsUnchanged",
                     {L"-Djava.class.path=classes"},
                     L"",
                     L"",
                     {"-Djava.class.path=classes"}},
        InitArgsCase{
            "LibraryPathAppended", {}, L"", L";native;native\\a", {"-Djava.library.path=native;native\\a"}},
        InitArgsCase{"LibraryPathLineMerged",
                     {L"-Djava.library.path=bin"},
                     L"",
                     L";native",
                     {"-Djava.library.path=bin;native"}},
        InitArgsCase{"BothAppendedClassPathFirst",
                     {L"-Xmx64m"},
                     L";a.jar",
                     L";native",
                     {"-Xmx64m", "-Djava.class.path=a.jar", "-Djava.library.path=native"}},
        InitArgsCase{"LibraryLineDoesNotHideMissingClassPath",
                     {L"-Djava.library.path=bin"},
                     L";a.jar",
                     L";native",
                     {"-Djava.library.path=bin;native", "-Djava.class.path=a.jar"}},
        InitArgsCase{"Latin1InOptionKept",
                     {L"-Dname=caf\u00e9"},
                     L"",
                     L"",
#ifdef _WIN32
                     {"-Dname=caf\xe9"}
#else
                     {"-Dname=caf\xc3\xa9"}
#endif
        }),
    [](const testing::TestParamInfo<InitArgsCase>& info) { return std::string(info.param.name); });

TEST(SetupInitArgs, RefusesAnOptionTheVmCannotReadNamingIt) {
    ReportCapture capture;
    Properties properties;
    const std::wstring option = std::wstring(L"-Dbad=") + static_cast<wchar_t>(0xD800) + L"end";
    // A good option comes first, so the report has to pick out the bad one rather than name the
    // first in the list.
    properties.addJavaSystemProperty(L"-Xss1m");
    properties.addJavaSystemProperty(option);
    JavaVMInitArgs arguments{};
    const Report report = capture.run([&] { setupInitArgs(properties, arguments); });
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_EQ(
        report.text,
        L"Error in Java launcher. This JVM option holds characters that the Java VM cannot read in this "
        L"system's code page: " +
            option);
    // The failure must come before the array is handed over, so the caller's arguments still hold
    // the null they started with.
    EXPECT_EQ(arguments.options, nullptr);
}

TEST(SetupInitArgs, KeepsTheOptionStringsAfterTheSettingsAreGone) {
    JavaVMInitArgs arguments{};
    {
        // The inner block destroys the settings before the strings are read, so the array must not
        // point into memory that they own.
        Properties properties;
        properties.addJavaSystemProperty(L"-Dkept=yes");
        setupInitArgs(properties, arguments);
    }
    // Stops the test here on a wrong count, because the next line reads the first element.
    ASSERT_EQ(arguments.nOptions, 1);
    EXPECT_STREQ(arguments.options[0].optionString, "-Dkept=yes");
}

TEST(LargestFreeBlock, FindsTheFreeAddressSpaceOfA64BitProcess) {
    // A 64-bit process has terabytes of address space, nearly all of it free.
    EXPECT_GT(getLargestFreeBlockKb(), std::uint64_t{1} << 30);
}

} // namespace
