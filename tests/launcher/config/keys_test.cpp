// The key table: how each kind of value is read and what each key does to the settings.

#include "base/ErrorReporting.h"
#include "base/StringHelpers.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "config/PropertyKeys.h"
#include "config/Vocabulary.h"
#include "ConfigTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Sends property lines through PropertiesFile into a Properties object and checks what its getters
// return. applyLines() makes a numbered entry of each line and has processEntry() apply it, with
// the memory status passed in so that percentages give the same numbers on any computer. A table
// pairs lines with a getter, wrapped as a Reader, and the text expected from it. Separate tests
// cover what one getter cannot show, such as line numbers, process-wide error settings, paths on
// disk, number limits and a failure halfway. Lines act on what earlier lines left in the same
// object, so their order matters.
constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// A computer with 8 GiB of physical memory, 2 GiB of it available.
bool eightGibComputer(platform::MemoryStatus& status) {
    status.totalPhysical = 8 * kGiB;
    status.availablePhysical = 2 * kGiB;
    return true;
}

// Reports failure and clears the numbers too, so that a test using it starts from a status with no
// memory figures at all.
bool unreadableMemory(platform::MemoryStatus& status) {
    status = {};
    return false;
}

// The lookup of a Java gives null because none is set up for these tests; only the memory query
// differs between them.
ConfigurationServices servicesWith(MemoryStatusQuery memory) {
    return {[](Properties&) -> const JVM* { return nullptr; }, memory};
}

// Applies the lines one after the other, as entries beginning on lines 1, 2, ...
void applyLines(Properties& properties, const std::vector<std::wstring>& lines,
                MemoryStatusQuery memory = eightGibComputer) {
    // The file object and the line count are new in each call while the properties are the
    // caller's. A second call therefore acts like another file read over the values of the first,
    // which several tests use to check what a later line keeps.
    PropertiesFile file(properties, servicesWith(memory));
    std::int32_t lineNumber = 0;
    for (const std::wstring& line : lines) {
        PropertyFileEntry entry(++lineNumber, line);
        file.processEntry(entry);
    }
}

// The brackets make the borders and blanks of the items visible: [a b] is one item and [a][b] are
// two. An empty list gives empty text, whereas a single empty item would give [].
std::wstring joined(const std::vector<std::wstring>& items) {
    std::wstring text;
    for (const std::wstring& item : items) {
        text += L"[" + item + L"]";
    }
    return text;
}

using Reader = std::function<std::wstring(const Properties&)>;

// Turns a getter into a function that returns text, so that cases over numbers, strings and flags
// fit into one table with one type of expected value.
Reader number(std::int32_t (Properties::*getter)() const) {
    return [getter](const Properties& p) { return std::to_wstring((p.*getter)()); };
}
Reader text(const std::wstring& (Properties::*getter)() const) {
    return [getter](const Properties& p) { return (p.*getter)(); };
}
// Gives yes or no in place of a number, which keeps a flag's expected value distinct from that of
// a numeric key.
Reader flag(bool (Properties::*getter)() const) {
    return [getter](const Properties& p) { return std::wstring((p.*getter)() ? L"yes" : L"no"); };
}
// Shows the whole option list, so a case can also prove that an ignored line added nothing: it
// expects empty text.
const Reader kOptions = [](const Properties& p) { return joined(p.getJavaSystemProperties()); };
const Reader kMainArguments = [](const Properties& p) { return joined(p.getMainArguments()); };

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits only. A row that expects a line to be ignored first sets a value where the
// default would not tell the difference.
struct KeyCase {
    const char* name;
    std::vector<std::wstring> lines;
    Reader read;
    std::wstring expected;
};

// googletest finds this function through the namespace of KeyCase. Without it a failing case would
// be printed as the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyReading : public ::testing::TestWithParam<KeyCase> {};

// Each case starts from new properties, so a value comes from its own lines or is the default.
// Percentages are cut to whole KiB: 10 percent of 8388608 KiB is 838860.8 and gives 838860. They
// are held between 0 and 100 percent, so 150 gives all 8388608 and -5 gives 0.
TEST_P(KeyReading, SetsTheField) {
    Properties properties;
    applyLines(properties, GetParam().lines);
    EXPECT_EQ(GetParam().read(properties), GetParam().expected);
}

// 8 GiB is 8388608 KiB, 2 GiB 2097152 KiB.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyReading,
    ::testing::Values(
        KeyCase{"MainClass",
                {L"movra.main.class=com.example.App"},
                text(&Properties::getMainClass),
                L"com.example.App"},
        KeyCase{"MainClassBlanksAroundEquals",
                {L"movra.main.class \t= a.B"},
                text(&Properties::getMainClass),
                L"a.B"},
        KeyCase{"MainClassLastWins",
                {L"movra.main.class=a", L"movra.main.class=b"},
                text(&Properties::getMainClass),
                L"b"},
        KeyCase{"ValueWithEquals", {L"movra.main.class=a=b"}, text(&Properties::getMainClass), L"a=b"},
        KeyCase{"EmptyValue",
                {L"movra.main.class=a", L"movra.main.class="},
                text(&Properties::getMainClass),
                L""},
        KeyCase{"LoneKeyNameIgnored",
                {L"movra.main.class=a", L"movra.main.class"},
                text(&Properties::getMainClass),
                L"a"},
        KeyCase{"CapitalPrefixIgnored", {L"Movra.main.class=x"}, text(&Properties::getMainClass), L""},
        KeyCase{"CapitalInKeyIgnored", {L"movra.Main.class=x"}, text(&Properties::getMainClass), L""},
        KeyCase{
            "UnknownKeysIgnored", {L"movra.unknown=1", L"other=1", L"movra.main.classx=1"}, kOptions, L""},
        KeyCase{
            "BundleJre", {L"movra.java.bundle=JRE"}, text(&Properties::getDesiredJavaBundle), L"require_jre"},
        KeyCase{
            "BundleSdk", {L"movra.java.bundle=sdk"}, text(&Properties::getDesiredJavaBundle), L"require_sdk"},
        KeyCase{"BundlePreferSdk",
                {L"movra.java.bundle=Prefer_SDK"},
                text(&Properties::getDesiredJavaBundle),
                L"prefer_sdk"},
        KeyCase{"BundlePreferJre",
                {L"movra.java.bundle=prefer_jre"},
                text(&Properties::getDesiredJavaBundle),
                L"prefer_jre"},
        KeyCase{"BundleRequireSdk",
                {L"movra.java.bundle=REQUIRE_SDK"},
                text(&Properties::getDesiredJavaBundle),
                L"require_sdk"},
        KeyCase{"BundleOtherWordStoredLowered",
                {L"movra.java.bundle=Jdk\u00C4"},
                text(&Properties::getDesiredJavaBundle),
                L"jdk\u00C4"},
        KeyCase{"BundleServerNotWidened",
                {L"movra.java.bundle=server"},
                text(&Properties::getDesiredJavaBundle),
                L"server"},
        KeyCase{"VmTypeServer",
                {L"movra.bin.jvm.dir=Server"},
                text(&Properties::getCustomBinJvmDir),
                L"require_server"},
        KeyCase{"VmTypeClient",
                {L"movra.bin.jvm.dir=CLIENT"},
                text(&Properties::getCustomBinJvmDir),
                L"require_client"},
        KeyCase{"VmTypePreferClient",
                {L"movra.bin.jvm.dir=Prefer_Client"},
                text(&Properties::getCustomBinJvmDir),
                L"prefer_client"},
        KeyCase{"VmTypeRequireServer",
                {L"movra.bin.jvm.dir=require_server"},
                text(&Properties::getCustomBinJvmDir),
                L"require_server"},
        KeyCase{
            "VmTypeJreNotWidened", {L"movra.bin.jvm.dir=jre"}, text(&Properties::getCustomBinJvmDir), L"jre"},
        KeyCase{"MinVersion", {L"movra.min.java.version=1.7"}, text(&Properties::getMinJavaVersion), L"1.7"},
        KeyCase{"MaxVersion",
                {L"movra.max.java.version=17.0.2"},
                text(&Properties::getMaxJavaVersion),
                L"17.0.2"},
        KeyCase{"TrapConsoleCtrlAsWritten",
                {L"movra.trap.console.ctrl=Yes please"},
                text(&Properties::getTrapConsoleCtrl),
                L"Yes please"},
        KeyCase{"DebugFile", {L"movra.debug.file=trace.txt"}, text(&Properties::getDebugFile), L"trace.txt"},
        KeyCase{"WorkingDir", {L"movra.working.dir=work"}, text(&Properties::getWorkingDir), L"work"},
        KeyCase{"Splash", {L"movra.splash=s.png"}, text(&Properties::getSplashFile), L"s.png"},
        KeyCase{"ServiceName", {L"movra.service.name=svc"}, text(&Properties::getServiceName), L"svc"},
        KeyCase{"ServiceDisplayName",
                {L"movra.service.display.name=The svc"},
                text(&Properties::getServiceDisplayName),
                L"The svc"},
        KeyCase{"ServiceDescription",
                {L"movra.service.description=d"},
                text(&Properties::getServiceDescription),
                L"d"},
        KeyCase{"ServiceOptionInstall",
                {L"movra.service.option.install=-i"},
                text(&Properties::getServiceOptionInstall),
                L"-i"},
        KeyCase{"ServiceOptionUninstall",
                {L"movra.service.option.uninstall=-u"},
                text(&Properties::getServiceOptionUninstall),
                L"-u"},
        KeyCase{"CheckLimitsTrue",
                {L"movra.memory.check.limits=true"},
                flag(&Properties::getMemoryCheckLimits),
                L"yes"},
        KeyCase{"CheckLimitsY",
                {L"movra.memory.check.limits= y"},
                flag(&Properties::getMemoryCheckLimits),
                L"yes"},
        KeyCase{"CheckLimitsOneIsNo",
                {L"movra.memory.check.limits=1"},
                flag(&Properties::getMemoryCheckLimits),
                L"no"},
        KeyCase{"CheckLimitsOnIsNo",
                {L"movra.memory.check.limits=yes", L"movra.memory.check.limits=on"},
                flag(&Properties::getMemoryCheckLimits),
                L"no"},
        KeyCase{"MaxTotalPercent",
                {L"movra.memory.max.total.percent=50"},
                number(&Properties::getMaxMemory),
                L"4194304"},
        KeyCase{"MaxTotalPercentWithSign",
                {L"movra.memory.max.total.percent=50%"},
                number(&Properties::getMaxMemory),
                L"4194304"},
        KeyCase{"MaxTotalPercentFraction",
                {L"movra.memory.max.total.percent=12.5"},
                number(&Properties::getMaxMemory),
                L"1048576"},
        KeyCase{"MaxTotalPercentExponent",
                {L"movra.memory.max.total.percent=1e1"},
                number(&Properties::getMaxMemory),
                L"838860"},
        KeyCase{"MaxTotalPercentAbove100",
                {L"movra.memory.max.total.percent=150"},
                number(&Properties::getMaxMemory),
                L"8388608"},
        KeyCase{"MaxTotalPercentNegative",
                {L"movra.memory.max.total.percent=-5"},
                number(&Properties::getMaxMemory),
                L"0"},
        KeyCase{"MaxTotalPercentUnreadable",
                {L"movra.memory.max.total.percent=abc"},
                number(&Properties::getMaxMemory),
                L"0"},
        KeyCase{"MaxAvailablePercent",
                {L"movra.memory.max.available.percent=25"},
                number(&Properties::getMaxMemory),
                L"524288"},
        KeyCase{"MaxPercentLastOfTheTwoWins",
                {L"movra.memory.max.total.percent=50", L"movra.memory.max.available.percent=25"},
                number(&Properties::getMaxMemory),
                L"524288"},
        KeyCase{"MaxPercentLastOfTheTwoWinsReversed",
                {L"movra.memory.max.available.percent=25", L"movra.memory.max.total.percent=50"},
                number(&Properties::getMaxMemory),
                L"4194304"},
        KeyCase{"InitTotalPercent",
                {L"movra.memory.init.total.percent=10"},
                number(&Properties::getInitMemory),
                L"838860"},
        KeyCase{"InitAvailablePercent",
                {L"movra.memory.init.available.percent=100"},
                number(&Properties::getInitMemory),
                L"2097152"},
        KeyCase{"InitPercentLeavesMax",
                {L"movra.memory.init.available.percent=100"},
                number(&Properties::getMaxMemory),
                L"0"},
        KeyCase{"MaxUpperLimitWithUnit",
                {L"movra.memory.max.upper.limit=1048576k"},
                number(&Properties::getMaxMemoryUpperLimit),
                L"1048576"},
        KeyCase{"MaxUpperLimitUnreadable",
                {L"movra.memory.max.upper.limit=abc"},
                number(&Properties::getMaxMemoryUpperLimit),
                L"0"},
        KeyCase{"MaxLowerLimit",
                {L"movra.memory.max.lower.limit= +262144"},
                number(&Properties::getMaxMemoryLowerLimit),
                L"262144"},
        KeyCase{"InitUpperLimitNegative",
                {L"movra.memory.init.upper.limit=-5"},
                number(&Properties::getInitMemoryUpperLimit),
                L"-5"},
        KeyCase{"InitLowerLimit",
                {L"movra.memory.init.lower.limit=65536"},
                number(&Properties::getInitMemoryLowerLimit),
                L"65536"},
        KeyCase{"ProcessIdTwice",
                {L"movra.sysprop.process.id=yes", L"movra.sysprop.process.id=True"},
                kOptions,
                L"[-Dprocess.id=" + std::to_wstring(platform::getCurrentProcessId()) + L"][-Dprocess.id=" +
                    std::to_wstring(platform::getCurrentProcessId()) + L"]"},
        KeyCase{"ProcessIdOneIsNo", {L"movra.sysprop.process.id=1"}, kOptions, L""},
        KeyCase{"OptionLines",
                {L"-Xss2m", L"-Dx=a=b", L"-Dname = two words", L"-verbose:gc"},
                kOptions,
                L"[-Xss2m][-Dx=a=b][-Dname = two words][-verbose:gc]"},
        KeyCase{"OptionLineNamedLikeAKeyStaysOption",
                {L"-movra.main.class=x"},
                kOptions,
                L"[-movra.main.class=x]"},
        KeyCase{"MainArgumentsInLineOrder",
                {L"movra.main.argument=one", L"movra.main.argument= two words ", L"movra.main.argument=a=b"},
                kMainArguments,
                L"[one][two words][a=b]"},
        KeyCase{"MainArgumentAloneIgnored", {L"movra.main.argument"}, kMainArguments, L""},
        KeyCase{"EmptyMainArgumentDropped",
                {L"movra.main.argument=", L"movra.main.argument=x"},
                kMainArguments,
                L"[x]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyTable, HoldsEachKeyOnce) {
    const auto keys = propertyKeys();
    // The fixed count makes a key added or lost by accident show up; it has to be changed together
    // with the table.
    ASSERT_EQ(keys.size(), 47u);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(keys[i].name.starts_with(L"movra.")) << i;
        // Compares addresses, not names: the lookup must return the table's own entry. For a
        // repeated name the lookup could return only one of the two, so this would fail for the
        // other as well.
        EXPECT_EQ(findPropertyKey(keys[i].name), &keys[i]) << i;
        // Starting at i + 1 compares each pair once and never a key with itself, which makes 47 *
        // 46 / 2 = 1081 comparisons.
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            EXPECT_NE(keys[i].name, keys[j].name);
        }
    }
    // The lookup is exact and does not trim, so blanks around the equals sign must be cut before
    // it is called; a line with such blanks does work in the table above.
    EXPECT_EQ(findPropertyKey(L"movra.main.class "), nullptr);
    EXPECT_EQ(findPropertyKey(L""), nullptr);
}

// The hint for a misspelt key: the nearest key within two edits, none beyond.
TEST(KeyTable, NearestKeyForAHint) {
    struct Case {
        const wchar_t* name;
        const wchar_t* nearest; // null: no hint
    };
    // A missing letter, a wrong capital or a missing dot is one edit, and the swapped letters in
    // mian are two when each is replaced, which is still near enough. The text "movra." is the
    // start of each key but too far from any of them to give a hint.
    const Case cases[] = {
        {L"movra.main.clas", L"movra.main.class"},
        {L"Movra.main.class", L"movra.main.class"},
        {L"movra.mian.class", L"movra.main.class"},
        {L"movra.memory.max.upper.limt", L"movra.memory.max.upper.limit"},
        {L"movra.workingdir", L"movra.working.dir"},
        {L"movra.unknown", nullptr},
        {L"movra.", nullptr},
    };
    for (const Case& c : cases) {
        const PropertyKey* nearest = nearestPropertyKey(c.name);
        if (c.nearest == nullptr) {
            EXPECT_EQ(nearest, nullptr) << testing::PrintToString(std::wstring(c.name));
        } else {
            // Must stop the test when there is no hint, because the next line reads through the
            // pointer.
            ASSERT_NE(nearest, nullptr) << testing::PrintToString(std::wstring(c.name));
            EXPECT_EQ(nearest->name, c.nearest);
        }
    }
}

TEST(KeyReading, MainArgumentsFollowTheCommandLineAtTheirLineNumbers) {
    Properties properties;
    // The two real arguments take the places 0 and 1, and arguments from the file are placed after
    // them by their line numbers.
    properties.setNumCommandLineArguments(2);
    properties.setCommandLineArgument(0, L"c1");
    properties.setCommandLineArgument(1, L"c2");
    PropertiesFile file(properties, servicesWith(eightGibComputer));
    PropertyFileEntry seventh(7, L"movra.main.argument=line7");
    PropertyFileEntry third(3, L"movra.main.argument=line3");
    file.processEntry(seventh);
    file.processEntry(third);
    EXPECT_EQ(third.getValue(), L"line3");
    const std::vector<std::wstring>& sparse = properties.getCommandLineArguments();
    ASSERT_EQ(sparse.size(), 10u);
    EXPECT_EQ(sparse[5], L"line3");
    EXPECT_EQ(sparse[9], L"line7");
    // The empty places are left out here, which is also why an empty main argument in a file does
    // not reach the program.
    EXPECT_EQ(joined(properties.getMainArguments()), L"[c1][c2][line3][line7]");
}

TEST(KeyReading, ErrorKeysChangeTheProcessWideSettingsAtOnce) {
    ReportCapture watch; // puts the defaults back afterwards
    Properties properties;
    // Each of the two keys writes both the process-wide setting and the properties. The former
    // must change as soon as the line is applied, so that a failure on a later line is already
    // shown with the configured text.
    applyLines(properties,
               {L"movra.error.default.text=Tool could not start.", L"movra.error.show.detail=no"});
    EXPECT_EQ(g_errorDefaultText, L"Tool could not start.");
    EXPECT_FALSE(g_errorShowDetail);
    EXPECT_EQ(properties.getErrorDefaultText(), L"Tool could not start.");
    EXPECT_FALSE(properties.getErrorShowDetail());
    // The second call shows that the detail can be turned on again by a later line, and that Yes
    // is read without regard to case.
    applyLines(properties, {L"movra.error.show.detail=Yes"});
    EXPECT_TRUE(g_errorShowDetail);
    EXPECT_TRUE(properties.getErrorShowDetail());
}

TEST(KeyReading, PercentagesOfMemoryThatCannotBeReadGiveNoSize) {
    Properties properties;
    // One key for the maximum and one for the initial size, each using another of the two memory
    // figures. When the query fails both sizes stay 0, the same as without the keys, and the
    // entries themselves do not fail.
    applyLines(properties, {L"movra.memory.max.total.percent=50", L"movra.memory.init.available.percent=50"},
               unreadableMemory);
    EXPECT_EQ(properties.getMaxMemory(), 0);
    EXPECT_EQ(properties.getInitMemory(), 0);
}

TEST(KeyReading, PercentageOfTheRealMemoryStatus) {
    platform::MemoryStatus status;
    ASSERT_TRUE(platform::getMemoryStatus(status));
    ASSERT_GT(status.totalPhysical, 0u);
    Properties properties;
    applyLines(properties, {L"movra.memory.max.total.percent=100"}, platform::getMemoryStatus);
    EXPECT_GT(properties.getMaxMemory(), 0);
    // Only an upper bound is checked, since the size is also limited to what a signed 32-bit
    // number holds. A negative size would become a huge number in the cast and fail here too.
    EXPECT_LE(static_cast<std::uint64_t>(properties.getMaxMemory()), status.totalPhysical / 1024);
}

struct KibCase {
    std::wstring text;
    std::int32_t kib;
};

TEST(KeyReading, KibIntegers) {
    // Leading blanks and one sign are accepted, then digits are read up to the first other
    // character: +7x gives 7, while k12 and "- 5" give 0 because no digit follows at once. Values
    // outside 32 bits stop at the nearest limit, even those too long for 64 bits. 0012 is decimal
    // 12, not octal. The smallest number is written as -2147483647 - 1 because 2147483648 does not
    // fit an int.
    for (const KibCase& c :
         {KibCase{L"1048576k", 1048576}, KibCase{L" \t12", 12}, KibCase{L"+7x", 7}, KibCase{L"-5", -5},
          KibCase{L"", 0}, KibCase{L"k12", 0}, KibCase{L"- 5", 0}, KibCase{L"2147483647", 2147483647},
          KibCase{L"2147483648", 2147483647}, KibCase{L"99999999999999999999", 2147483647},
          KibCase{L"-2147483648", -2147483647 - 1}, KibCase{L"-99999999999999999999", -2147483647 - 1},
          KibCase{L"0012", 12}}) {
        EXPECT_EQ(parseKibInteger(c.text), c.kib) << cfgtest::ascii(c.text);
    }
}

TEST(KeyReading, PercentOfBytesIsTruncatedAndBounded) {
    EXPECT_EQ(percentOfBytesInKib(8 * kGiB, 50), 4194304);
    // 1023 bytes are less than one KiB and give 0. The next line takes half of 3072 bytes, 1536 or
    // 1.5 KiB, and gives 1: parts of a KiB are dropped, never rounded up.
    EXPECT_EQ(percentOfBytesInKib(1023, 100), 0);
    EXPECT_EQ(percentOfBytesInKib(3 * 1024, 50), 1);
    EXPECT_EQ(percentOfBytesInKib(0, 100), 0);
    // 4 TiB is more KiB than a signed 32-bit number holds: the largest one is given.
    EXPECT_EQ(percentOfBytesInKib(4096 * kGiB, 100), 2147483647);
}

// Paths that must exist: kept only when a file or folder of that name is found.
TEST(KeyReading, ExistingPathKeys) {
    cfgtest::TempDir dir;
    dir.makeDir(L"Java Home");
    dir.write(L"JVM.dll", "");
    const std::wstring jvm = dir.file(L"JVM.dll");
    const std::wstring home = dir.file(L"Java Home");
    const std::wstring missing = dir.file(L"missing.dll");

    Properties properties;
    // Nothing of that name exists, so both keys leave their defaults, which are empty. The file
    // and the folder below then show that either kind of entry is accepted.
    applyLines(properties, {L"movra.jvm.path=" + missing, L"movra.java.home.path=" + missing});
    EXPECT_EQ(properties.getCustomJvmPath(), L"");
    EXPECT_EQ(properties.getCustomJavaHomePath(), L"");

    applyLines(properties, {L"movra.jvm.path=" + jvm, L"movra.java.home.path=" + home});
    // Where file names ignore case the library's path is stored with its ASCII letters lowered, so
    // JVM.dll becomes jvm.dll. The Java home is kept as written on each platform.
    EXPECT_EQ(properties.getCustomJvmPath(),
              platform::kFileNamesIgnoreCase ? lowerCaseAsciiLetters(jvm) : jvm);
    EXPECT_EQ(properties.getCustomJavaHomePath(), home);

    // A later line naming nothing keeps the earlier value; a name with wildcards counts when anything
    // matches.
    applyLines(properties, {L"movra.jvm.path=" + missing, L"movra.java.home.path=" + dir.file(L"Java*")});
    EXPECT_EQ(properties.getCustomJvmPath(),
              platform::kFileNamesIgnoreCase ? lowerCaseAsciiLetters(jvm) : jvm);
    EXPECT_EQ(properties.getCustomJavaHomePath(), dir.file(L"Java*"));
    // A pattern that matches nothing and an empty value both count as naming nothing, so the
    // earlier paths stay. This differs from keys such as movra.main.class, where an empty value
    // clears the setting.
    applyLines(properties, {L"movra.java.home.path=" + dir.file(L"Nothing*"), L"movra.jvm.path="});
    EXPECT_EQ(properties.getCustomJavaHomePath(), dir.file(L"Java*"));
    EXPECT_EQ(properties.getCustomJvmPath(),
              platform::kFileNamesIgnoreCase ? lowerCaseAsciiLetters(jvm) : jvm);
}

TEST(KeyReading, DirectoryKeysScanWhenApplied) {
    cfgtest::TempDir dir;
    dir.makeDir(L"lib");
    // The jar is an empty file: the scan goes by the name and does not open it.
    dir.write(L"lib" + std::wstring(1, platform::kPathSeparator) + L"a.jar", "");
    const std::wstring lib = dir.file(L"lib");
    Properties properties;
    // The folder is scanned while its line is applied, so the jar must already be there. The two
    // lines with empty values come last to show that they neither clear the lists nor add to them.
    applyLines(properties, {L"movra.classpath.jars.dir=" + lib, L"movra.library.path.dir=" + lib,
                            L"movra.classpath.jars.dir=", L"movra.library.path.dir="});
    const std::wstring list(1, platform::kPathListSeparator);
    // Each item is added with a separator in front, so the list begins with one even when it holds
    // a single jar. The library path is built the same way but holds the folder itself.
    EXPECT_EQ(properties.getJarsInClasspath(), list + cfgtest::joinPath(lib, L"a.jar"));
    EXPECT_EQ(properties.getLibraryPath(), list + lib);
}

// A failure while an entry is applied that nothing inside reports shows the context message.
TEST(KeyReading, AFailureInsideAnEntryIsReportedAsProcessingTheProperty) {
    ReportCapture watch;
    Properties properties;
    // Throws from inside the memory query, the one part of applying an entry that the test
    // supplies, so the exception starts in the middle of processEntry().
    const auto failingMemory = [](platform::MemoryStatus&) -> bool { throw std::bad_alloc(); };
    const Report report =
        watch.run([&] { applyLines(properties, {L"movra.memory.max.total.percent=50"}, failingMemory); });
    EXPECT_TRUE(report.shown);
    // The launcher's general text is followed by what was being done at the time. Nothing closer
    // to the failure reported it, so this context is all the message can tell.
    EXPECT_EQ(report.text, L"Error in Java launcher. Error processing property.");
    EXPECT_EQ(report.exitCode, 1);
}

} // namespace
