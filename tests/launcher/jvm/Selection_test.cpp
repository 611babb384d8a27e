// Discovery and selection over a registry double and real folders of Java homes with VM library files.
#include "config/Properties.h"
#include "jvm/JVMSelector.h"
#include "JvmTestSupport.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// What a test checks of a candidate.
struct Seen {
    std::wstring version;
    std::wstring bundle;
    std::wstring vmType;
    std::wstring jvmPath;
    // The defaulted comparison covers all four strings, so two candidates with the same version,
    // bundle and type still differ when their library paths differ.
    bool operator==(const Seen&) const = default;
};

// Keeps the order of the candidates, so comparing two of these lists checks the order of discovery
// as well as the contents.
std::vector<Seen> seen(const std::vector<JVM>& jvms) {
    std::vector<Seen> result;
    for (const JVM& jvm : jvms) {
        result.push_back({jvm.getVersion(), jvm.getJavaBundle(), jvm.getBinJvmDir(), jvm.getJvmPath()});
    }
    return result;
}

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Seen. Each wide character is narrowed to one char, which suits the ASCII words used here. The
// path is not printed: two records that differ only in jvmPath look alike in a failure message.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << std::string(s.version.begin(), s.version.end()) << " "
        << std::string(s.bundle.begin(), s.bundle.end()) << " "
        << std::string(s.vmType.begin(), s.vmType.end());
}

// Every helper builds a new selector over the same properties and registry members, so a test can
// change a setting between two calls and the next call works with the new value.
class Discovery : public ReportingTest {
protected:
    std::vector<JVM> located() {
        std::vector<JVM> jvms;
        JVMSelector(m_properties, m_registry).locateJvms(jvms);
        return jvms;
    }
    // Locates first, then lets a second selector rewrite the same vector in place: records without
    // a VM library go, and server twins are appended.
    std::vector<JVM> separated() {
        std::vector<JVM> jvms = located();
        JVMSelector(m_properties, m_registry).separateClientServerJvms(jvms);
        return jvms;
    }
    // Runs the whole selection and dereferences the result without a null check, so it belongs in
    // tests that expect a VM to be found; the failing ones use chosenFailure(). The temporary
    // selector is gone when the caller reads the reference, so the record must not be owned by the
    // selector.
    const JVM& chosen() { return *JVMSelector(m_properties, m_registry).getMostAppropriateJvm(); }
    // The returned pointer is dropped, since what counts is the text that reportOf() gives back,
    // compared with detail() of the expected message.
    std::wstring chosenFailure() {
        return reportOf([&] { JVMSelector(m_properties, m_registry).getMostAppropriateJvm(); });
    }
    // The VM library path of home name in the folder given the Windows way.
    std::wstring vm(const std::wstring& name, const std::wstring& folder) const {
        // The folder is written with backslashes in the tests and passed through native(), so the
        // same expectation serves both platforms: vm(L"a", L"bin\\client") is home a, then bin and
        // client, then the platform's library name.
        return m_homes.home(name) + platform::kPathSeparator + native(folder) + platform::kPathSeparator +
               std::wstring(platform::kJvmLibraryName);
    }

    JavaHomes m_homes;
    InMemoryRegistry m_registry;
    Properties m_properties;
};

TEST_F(Discovery, NoKeysGiveNoCandidatesAndNoReport) {
    EXPECT_TRUE(located().empty());
    // One open for each of the four Java keys, counted although none of them exists. A missing key
    // therefore neither ends the search nor causes a report.
    EXPECT_EQ(m_registry.opens(), 4);
}

// The keys are filled in the reverse of the expected order, so the result can't come from the
// order of insertion across keys. Within kKitKey, 1.8.0_301 was added before 1.7 and stays before
// it: the subkeys keep their enumeration order and are not sorted by version.
TEST_F(Discovery, KeysAreReadInTheirFixedOrder) {
    m_registry.addJava(kModernRuntimeKey, L"11", L"h4");
    m_registry.addJava(kModernKitKey, L"17.0.2", L"h3");
    m_registry.addJava(kRuntimeKey, L"1.8.0_301", L"h2");
    m_registry.addJava(kKitKey, L"1.8.0_301", L"h1");
    m_registry.addJava(kKitKey, L"1.7", L"h0");
    const std::vector<JVM> jvms = located();
    ASSERT_EQ(jvms.size(), 5u);
    // Type and library path are still empty because locating takes the version from the subkey's
    // name, the bundle from the key and the home from the value; the VM files are looked at during
    // separation.
    const std::vector<Seen> expected{{L"1.8.0_301", L"sdk", L"", L""},
                                     {L"1.7", L"sdk", L"", L""},
                                     {L"1.8.0_301", L"jre", L"", L""},
                                     {L"17.0.2", L"sdk", L"", L""},
                                     {L"11", L"jre", L"", L""}};
    EXPECT_EQ(seen(jvms), expected);
    EXPECT_EQ(jvms[0].getJavaHomePath(), L"h1");
    // The layout follows from the key and not from the version or the folder: kKitKey gives
    // classic, kModernKitKey gives modular. It later decides where the VM library is searched.
    EXPECT_EQ(jvms[0].getHomeLayout(), HomeLayout::classic);
    EXPECT_EQ(jvms[3].getHomeLayout(), HomeLayout::modular);
    EXPECT_EQ(jvms[4].getJavaHomePath(), L"h4");
}

TEST_F(Discovery, SubkeysWithoutAReadableJavaHomeGiveNothing) {
    // 259 characters is the longest home that is still taken; the value of 260 below is dropped
    // whole, not cut short. Each bad subkey is skipped by itself, so the good ones after it are
    // still read.
    const std::wstring at259(259, L'a');
    m_registry.addKey(std::wstring(kRuntimeKey) + L"\\1.5");                    // no value
    m_registry.addJava(kRuntimeKey, L"1.6", L"");                               // empty
    m_registry.addJava(kRuntimeKey, L"1.6.0", std::wstring(260, L'b'));         // too long
    m_registry.setValue(std::wstring(kRuntimeKey) + L"\\1.6.1", L"Home", L"h"); // another name
    m_registry.addJava(kRuntimeKey, L"1.7", at259);                             // read whole
    m_registry.addJava(kRuntimeKey, L"1.7.0_45", at259);                        // same home, full version
    const std::vector<JVM> jvms = located();
    // Both subkeys name the same home and both stay, as locating does not merge duplicates.
    ASSERT_EQ(jvms.size(), 2u);
    EXPECT_EQ(jvms[0].getVersion(), L"1.7");
    EXPECT_EQ(jvms[0].getJavaHomePath(), at259);
    EXPECT_EQ(jvms[1].getVersion(), L"1.7.0_45");
    EXPECT_EQ(jvms[1].getJavaHomePath(), at259);
}

// Unlike an overlong home value, which costs just its own subkey, a name of 260 characters ends
// the enumeration of the key. So 1.7 is lost although it is valid, and the name of 259 characters,
// which would fit, is never reached.
TEST_F(Discovery, EnumerationStopsAtTheFirstNameThatDoesNotFit) {
    m_registry.addJava(kRuntimeKey, L"1.6", L"h1");
    m_registry.addJava(kRuntimeKey, std::wstring(260, L'9'), L"h2");
    m_registry.addJava(kRuntimeKey, L"1.7", L"h3");
    m_registry.addJava(kRuntimeKey, std::wstring(259, L'8'), L"h4");
    const std::vector<JVM> jvms = located();
    ASSERT_EQ(jvms.size(), 1u);
    EXPECT_EQ(jvms[0].getVersion(), L"1.6");
}

// Covers each combination of VM files: client and server (a, c), one type alone (b, kit2), none in
// the searched place (kit) and no VM at all (none). A home with both types keeps its client record
// in place and gains a server record at the end; a home with the server alone becomes a server
// record where it stands.
TEST_F(Discovery, SeparationGivesClientInPlaceAndServerTwinsAtTheEnd) {
    m_homes.addVm(L"a", L"bin\\client");
    m_homes.addVm(L"a", L"bin\\server");
    m_homes.addVm(L"b", L"bin\\server");
    m_homes.addVm(L"c", L"bin\\client");
    m_homes.addVm(L"c", L"bin\\server");
    m_homes.addVm(L"kit", L"bin\\server"); // a development kit's own bin folder is never looked at
    m_homes.addVm(L"kit", L"bin\\client");
    m_homes.addVm(L"kit2", L"jre\\bin\\client");
    m_registry.addJava(kKitKey, L"1.6.0", m_homes.home(L"kit"));
    m_registry.addJava(kKitKey, L"1.6.1", m_homes.home(L"kit2"));
    m_registry.addJava(kRuntimeKey, L"1.7.0", m_homes.home(L"a"));
    m_registry.addJava(kRuntimeKey, L"1.7.1", m_homes.home(L"none"));
    m_registry.addJava(kRuntimeKey, L"1.7.2", m_homes.home(L"b"));
    m_registry.addJava(kRuntimeKey, L"1.7.3", m_homes.home(L"c"));
    const std::vector<JVM> jvms = separated();
    const std::vector<Seen> expected{
        {L"1.6.1", L"sdk", L"client", vm(L"kit2", L"jre\\bin\\client")},
        {L"1.7.0", L"jre", L"client", vm(L"a", L"bin\\client")},
        {L"1.7.2", L"jre", L"server", vm(L"b", L"bin\\server")},
        {L"1.7.3", L"jre", L"client", vm(L"c", L"bin\\client")},
        // The server twin of the later registry entry comes first.
        {L"1.7.3", L"jre", L"server", vm(L"c", L"bin\\server")},
        {L"1.7.0", L"jre", L"server", vm(L"a", L"bin\\server")},
    };
    EXPECT_EQ(seen(jvms), expected);
    for (const JVM& jvm : jvms) {
        // Separation sets the JRE path but does not judge: each record is still acceptable and has
        // no comparable version until determineVersions() has run.
        EXPECT_FALSE(jvm.getStoredJrePath().empty());
        EXPECT_TRUE(jvm.isAcceptable());
        EXPECT_EQ(jvm.getComparableVersion(), L"");
    }
    // The home stays the registered folder even though the library was found below its jre folder,
    // and a server twin carries the home of the record it was made from.
    EXPECT_EQ(jvms[0].getJavaHomePath(), m_homes.home(L"kit2"));
    EXPECT_EQ(jvms[4].getJavaHomePath(), m_homes.home(L"c"));
}

// The modular layout is searched in bin alone. So jdk-11, whose VM lies under jre\bin, is dropped
// without a report, although a classic kit key would have found it.
TEST_F(Discovery, CurrentReleasesKeepTheirVmUnderTheHomesOwnFolder) {
    m_homes.addVm(L"jdk-17", L"bin\\server");
    m_homes.addVm(L"jdk-11", L"jre\\bin\\server"); // not the layout of its key
    m_homes.addVm(L"jre-9", L"bin\\client");
    m_registry.addJava(kModernKitKey, L"17.0.2", m_homes.home(L"jdk-17"));
    m_registry.addJava(kModernKitKey, L"11.0.1", m_homes.home(L"jdk-11"));
    m_registry.addJava(kModernRuntimeKey, L"9.0.4", m_homes.home(L"jre-9"));
    const std::vector<JVM> jvms = separated();
    const std::vector<Seen> expected{{L"17.0.2", L"sdk", L"server", vm(L"jdk-17", L"bin\\server")},
                                     {L"9.0.4", L"jre", L"client", vm(L"jre-9", L"bin\\client")}};
    EXPECT_EQ(seen(jvms), expected);
    // The stored JRE path is the bin folder with a closing separator, here directly under the home
    // since the modular layout has no jre folder.
    EXPECT_EQ(jvms[0].getStoredJrePath(), m_homes.home(L"jdk-17") + native(L"\\bin\\"));
}

// The registry of the worked example: a development kit 1.7.0_45 with both VMs, a runtime 1.7.0_45 with only
// the client VM and a runtime 1.6.0_45 with only the client VM.
class WorkedExample : public Discovery {
protected:
    // The base set-up runs first, before this fixture adds its own files and keys. The order of
    // the homes matters: the parameterized test relies on kit, runtime 1.7, runtime 1.6 and then
    // the kit's server twin.
    void SetUp() override {
        Discovery::SetUp();
        m_homes.addVm(L"jdk7", L"jre\\bin\\client");
        m_homes.addVm(L"jdk7", L"jre\\bin\\server");
        m_homes.addVm(L"jre7", L"bin\\client");
        m_homes.addVm(L"jre6", L"bin\\client");
        m_registry.addJava(kKitKey, L"1.7.0_45", m_homes.home(L"jdk7"));
        m_registry.addJava(kRuntimeKey, L"1.7.0_45", m_homes.home(L"jre7"));
        m_registry.addJava(kRuntimeKey, L"1.6.0_45", m_homes.home(L"jre6"));
    }
};

// One pair of settings with the comparable version it gives each of the four candidates. The index
// chosen refers to that same candidate order, so it picks from both comparable and the expected
// records.
struct ExampleColumn {
    std::wstring binJvmDir;
    std::wstring bundle;
    std::vector<std::wstring> comparable; // kit client, runtime 1.7 client, runtime 1.6 client, kit server
    std::size_t chosen;
};

class WorkedExampleColumns : public WorkedExample, public testing::WithParamInterface<ExampleColumn> {};

TEST_P(WorkedExampleColumns, RankAndChooseAsTheTableSays) {
    m_properties.setCustomBinJvmDir(GetParam().binJvmDir);
    m_properties.setDesiredJavaBundle(GetParam().bundle);
    std::vector<JVM> jvms = separated();
    const std::vector<Seen> order{{L"1.7.0_45", L"sdk", L"client", vm(L"jdk7", L"jre\\bin\\client")},
                                  {L"1.7.0_45", L"jre", L"client", vm(L"jre7", L"bin\\client")},
                                  {L"1.6.0_45", L"jre", L"client", vm(L"jre6", L"bin\\client")},
                                  {L"1.7.0_45", L"sdk", L"server", vm(L"jdk7", L"jre\\bin\\server")}};
    // A fatal check, because the comparable versions and the chosen index below mean nothing if
    // the candidates come in another order.
    ASSERT_EQ(seen(jvms), order);
    JVMSelector(m_properties, m_registry).determineVersions(jvms);
    std::vector<std::wstring> comparable;
    for (const JVM& jvm : jvms) {
        comparable.push_back(jvm.getComparableVersion());
    }
    EXPECT_EQ(comparable, GetParam().comparable);

    // This repeats discovery, separation and ranking from the start, independently of the vector
    // above, so the winner is compared by its contents and not by its address.
    const JVM& best = chosen();
    EXPECT_EQ(Seen({best.getVersion(), best.getJavaBundle(), best.getBinJvmDir(), best.getJvmPath()}),
              order[GetParam().chosen]);
    EXPECT_EQ(best.getComparableVersion(), GetParam().comparable[GetParam().chosen]);
}

INSTANTIATE_TEST_SUITE_P(Columns, WorkedExampleColumns,
                         testing::Values(ExampleColumn{L"",
                                                       L"",
                                                       {L"001.007.000.045.B1.D2.", L"001.007.000.045.B2.D2.",
                                                        L"001.006.000.045.B2.D2.", L"001.007.000.045.B1.D1."},
                                                       1},
                                         ExampleColumn{L"prefer_server",
                                                       L"",
                                                       {L"001.007.000.045.D1.B1.", L"001.007.000.045.D1.B2.",
                                                        L"001.006.000.045.D1.B2.", L"001.007.000.045.D2.B1."},
                                                       3},
                                         ExampleColumn{L"prefer_server",
                                                       L"prefer_jre",
                                                       {L"001.007.000.045.B1.D1.", L"001.007.000.045.B2.D1.",
                                                        L"001.006.000.045.B2.D1.", L"001.007.000.045.B1.D2."},
                                                       1}));

// Both 1.7.0_45 homes exceed the maximum of 1.7.0_40, and 1.6.0_45 lies below the minimum of 1.7,
// so nothing is left to choose.
TEST_F(WorkedExample, LimitsThatExcludeEverythingFail) {
    m_properties.setMinJavaVersion(L"1.7");
    m_properties.setMaxJavaVersion(L"1.7.0_40");
    EXPECT_EQ(chosenFailure(), detail(L"No acceptable JVMs were found."));
}

// The maximum is inclusive: 1.6.0_45 equals it and stays, while the two 1.7.0_45 homes go.
TEST_F(WorkedExample, AMaximumKeepsTheLowerVersion) {
    m_properties.setMaxJavaVersion(L"1.6.0_45");
    EXPECT_EQ(chosen().getJvmPath(), vm(L"jre6", L"bin\\client"));
}

TEST_F(WorkedExample, ARequirementExcludesOutright) {
    m_properties.setDesiredJavaBundle(L"require_sdk");
    m_properties.setCustomBinJvmDir(L"require_server");
    std::vector<JVM> jvms = separated();
    const JVMSelector selector(m_properties, m_registry);
    // Ranking comes before removal, as separation alone leaves every record marked acceptable. A
    // met requirement ranks 3, above the 2 of a preference, which gives B3.D3; the three client
    // records fail require_server and are removed.
    selector.determineVersions(jvms);
    selector.removeUnacceptableVersions(jvms);
    ASSERT_EQ(jvms.size(), 1u);
    EXPECT_EQ(jvms[0].getComparableVersion(), L"001.007.000.045.B3.D3.");
    EXPECT_EQ(jvms[0].getJvmPath(), vm(L"jdk7", L"jre\\bin\\server"));
}

TEST_F(WorkedExample, TheChosenRecordCarriesEveryFieldAndOutlivesItsSelector) {
    // Declared outside the block so that it is read after the selector's destruction. The text
    // then pins the names, order and form of all the fields, including the closing separator of
    // m_jrePath.
    const JVM* jvm = nullptr;
    {
        JVMSelector selector(m_properties, m_registry);
        jvm = selector.getMostAppropriateJvm();
    }
    ASSERT_NE(jvm, nullptr);
    EXPECT_EQ(jvm->toString(),
              L"m_jvmPath=" + vm(L"jre7", L"bin\\client") +
                  L",m_javaBundle=jre,m_binJvmDir=client,m_comparableVersion=001.007.000.045.B2.D2."
                  L",m_javaHomePath=" +
                  m_homes.home(L"jre7") + L",m_version=1.7.0_45,m_jrePath=" + m_homes.home(L"jre7") +
                  native(L"\\bin\\") + L",m_acceptable=true");
}

TEST_F(WorkedExample, AnUnknownBundleWordFailsBeforeAnyCandidateIsRemoved) {
    m_properties.setDesiredJavaBundle(L"jdk");
    // A minimum of 99 would remove every candidate and give the message about no acceptable JVMs.
    // Getting the message about the bundle instead proves that the word is checked first.
    m_properties.setMinJavaVersion(L"99");
    EXPECT_EQ(chosenFailure(), detail(L"Desired Java bundle settings are not correct."));
}

TEST_F(WorkedExample, AnUnknownVmTypeWordFails) {
    m_properties.setCustomBinJvmDir(L"hotspot");
    EXPECT_EQ(chosenFailure(), detail(L"Desired JVM settings are not correct."));
}

// The words are judged while candidates are ranked, so with an empty list they go unnoticed and
// the general message is given.
TEST_F(Discovery, AnUnknownWordIsNotReportedWhenThereIsNoCandidate) {
    m_properties.setDesiredJavaBundle(L"jdk");
    m_properties.setCustomBinJvmDir(L"hotspot");
    EXPECT_EQ(chosenFailure(), detail(L"No acceptable JVMs were found."));
}

// The preferences stand behind the version in the compared string, so 051 beats 045 although the
// older runtime matches both of them. Only a requirement or a maximum, here 1.7.0_50, takes the
// newer kit out of the contest.
TEST_F(Discovery, AHigherVersionWinsOverPreferences) {
    m_homes.addVm(L"jdk", L"jre\\bin\\server");
    m_homes.addVm(L"jre", L"bin\\client");
    m_registry.addJava(kKitKey, L"1.7.0_51", m_homes.home(L"jdk"));
    m_registry.addJava(kRuntimeKey, L"1.7.0_45", m_homes.home(L"jre"));
    m_properties.setDesiredJavaBundle(L"prefer_jre");
    m_properties.setCustomBinJvmDir(L"prefer_client");
    EXPECT_EQ(chosen().getJvmPath(), vm(L"jdk", L"jre\\bin\\server"));
    m_properties.setDesiredJavaBundle(L"require_jre");
    EXPECT_EQ(chosen().getJvmPath(), vm(L"jre", L"bin\\client"));
    m_properties.setDesiredJavaBundle(L"prefer_jre");
    m_properties.setMaxJavaVersion(L"1.7.0_50");
    EXPECT_EQ(chosen().getJvmPath(), vm(L"jre", L"bin\\client"));
}

// Missing version parts count as zero, so 1.7 and 1.7.0 rank equal in the same home. The first one
// in discovery order has to win, which a comparison that replaces the best on equality would
// break.
TEST_F(Discovery, ExactTiesKeepTheEarlierCandidate) {
    m_homes.addVm(L"jre", L"bin\\client");
    m_registry.addJava(kRuntimeKey, L"1.7", m_homes.home(L"jre"));
    m_registry.addJava(kRuntimeKey, L"1.7.0", m_homes.home(L"jre"));
    EXPECT_EQ(chosen().getVersion(), L"1.7");
}

// 17.0.2 starts with 017 and 1.8.0_301 with 001, so the old numbering needs no special case.
// Between the two 17.0.2 homes the runtime wins by the default bundle rank; require_sdk then
// leaves the kits, and the maximum leaves jdk8.
TEST_F(Discovery, ACurrentReleaseCompetesByTheSameRules) {
    m_homes.addVm(L"jdk8", L"jre\\bin\\server");
    m_homes.addVm(L"jdk17", L"bin\\server");
    m_homes.addVm(L"jre17", L"bin\\server");
    m_registry.addJava(kKitKey, L"1.8.0_301", m_homes.home(L"jdk8"));
    m_registry.addJava(kModernKitKey, L"17.0.2", m_homes.home(L"jdk17"));
    m_registry.addJava(kModernRuntimeKey, L"17.0.2", m_homes.home(L"jre17"));
    EXPECT_EQ(chosen().getJvmPath(), vm(L"jre17", L"bin\\server"));
    m_properties.setDesiredJavaBundle(L"require_sdk");
    EXPECT_EQ(chosen().getJvmPath(), vm(L"jdk17", L"bin\\server"));
    m_properties.setMaxJavaVersion(L"1.8.0_301");
    EXPECT_EQ(chosen().getJvmPath(), vm(L"jdk8", L"jre\\bin\\server"));
}

TEST_F(Discovery, NoRegisteredVmFails) {
    m_registry.addJava(kRuntimeKey, L"1.7", m_homes.home(L"empty"));
    EXPECT_EQ(chosenFailure(), detail(L"No acceptable JVMs were found."));
}

// The configured sources.
class CustomSources : public WorkedExample {};

TEST_F(CustomSources, AnExistingJvmPathWinsOverEverythingAndTheRegistryIsNotRead) {
    const std::wstring library = m_homes.addVm(L"custom", L"bin\\server");
    m_properties.setCustomJvmPath(library);
    m_properties.setCustomJavaHomePath(m_homes.home(L"jre7"));
    m_properties.setDesiredJavaBundle(L"jdk");
    m_properties.setCustomBinJvmDir(L"require_client");
    // The settings from the home down to this one would each lead elsewhere or fail if they were
    // consulted: the bundle word is unknown, the library lies in a server folder and no version
    // reaches 99. The record therefore holds the path and nothing else.
    m_properties.setMinJavaVersion(L"99");
    EXPECT_EQ(chosen().toString(), L"m_jvmPath=" + library +
                                       L",m_javaBundle=,m_binJvmDir=,m_comparableVersion=,m_javaHomePath=,"
                                       L"m_version=,m_jrePath=,m_acceptable=true");
    EXPECT_EQ(m_registry.opens(), 0);
}

// The registry of the worked example offers three usable homes, yet a configured path that does
// not exist is an error and not a reason to fall back on them.
TEST_F(CustomSources, AVanishedJvmPathFails) {
    const std::wstring gone = m_homes.home(L"gone") + native(L"\\bin\\server\\jvm.dll");
    m_properties.setCustomJvmPath(gone);
    EXPECT_EQ(chosenFailure(), detail(L"This JVM file could not be found: " + gone));
}

TEST_F(CustomSources, AJavaHomeWithoutTheRequiredVmFailsThoughTheRegistryHasOne) {
    m_homes.addVm(L"custom", L"bin\\server");
    m_properties.setCustomJavaHomePath(m_homes.home(L"custom"));
    m_properties.setCustomBinJvmDir(L"require_client");
    EXPECT_EQ(chosenFailure(),
              detail(L"The client JVM could not be found for Java home: " + m_homes.home(L"custom")));
    EXPECT_EQ(m_registry.opens(), 0);
}

// Neither the unknown bundle word nor the maximum of 1.0 has an effect, since a configured home
// skips ranking and limits; its version stays empty too.
TEST_F(CustomSources, AJavaHomeIsChosenWithoutAnyCheck) {
    m_homes.addVm(L"custom", L"bin\\client");
    m_properties.setCustomJavaHomePath(m_homes.home(L"custom"));
    m_properties.setDesiredJavaBundle(L"jdk");
    m_properties.setMaxJavaVersion(L"1.0");
    const JVM& jvm = chosen();
    EXPECT_EQ(jvm.toString(), L"m_jvmPath=" + vm(L"custom", L"bin\\client") +
                                  L",m_javaBundle=,m_binJvmDir=,m_comparableVersion=,m_javaHomePath=" +
                                  m_homes.home(L"custom") + L",m_version=,m_jrePath=,m_acceptable=true");
    EXPECT_EQ(m_registry.opens(), 0);
}

// A row holds either foundFolder or message. The message is just the first part of the report; the
// test appends the path of the home.
struct HomeCase {
    std::wstring setting;
    std::vector<std::wstring> vmFolders; // created in the home, the Windows way
    std::wstring foundFolder;            // empty: none is found
    std::wstring message;                // when none is found
};

class CustomJavaHome : public ReportingTest, public testing::WithParamInterface<HomeCase> {
protected:
    JavaHomes m_homes;
    InMemoryRegistry m_registry;
};

TEST_P(CustomJavaHome, TriesTheTypesOfTheSetting) {
    const HomeCase& c = GetParam();
    for (const std::wstring& folder : c.vmFolders) {
        m_homes.addVm(L"home", folder);
    }
    Properties properties;
    properties.setCustomJavaHomePath(m_homes.home(L"home"));
    properties.setCustomBinJvmDir(c.setting);
    const JVMSelector selector(properties, m_registry);
    // The failing rows end here, as there is no record to look at.
    if (c.foundFolder.empty()) {
        EXPECT_EQ(reportOf([&] { selector.getJvmFromCustomJavaPath(); }),
                  detail(c.message + m_homes.home(L"home")));
        return;
    }
    const std::optional<JVM> jvm = selector.getJvmFromCustomJavaPath();
    ASSERT_TRUE(jvm.has_value());
    EXPECT_EQ(jvm->getJvmPath(), m_homes.home(L"home") + platform::kPathSeparator + native(c.foundFolder) +
                                     platform::kPathSeparator + std::wstring(platform::kJvmLibraryName));
    // Tests the folder as written in the table, with its backslash, before native() changes it. A
    // VM below jre makes that jre folder the Java home of the record, unlike a registered kit,
    // which keeps its own folder.
    const bool inJre = c.foundFolder.starts_with(L"jre\\");
    EXPECT_EQ(jvm->getJavaHomePath(),
              inJre ? m_homes.home(L"home") + platform::kPathSeparator + L"jre" : m_homes.home(L"home"));
    EXPECT_EQ(jvm->getJavaBundle(), L"");
    EXPECT_EQ(jvm->getBinJvmDir(), L"");
}

const std::wstring kClient = L"bin\\client";
const std::wstring kServer = L"bin\\server";
const std::wstring kJreClient = L"jre\\bin\\client";
const std::wstring kJreServer = L"jre\\bin\\server";
const std::wstring kServerMissing = L"The server JVM could not be found for Java home: ";
const std::wstring kClientMissing = L"The client JVM could not be found for Java home: ";
const std::wstring kNoneMissing = L"A JVM could not be found for Java home: ";

// With no setting the client is tried before the server; prefer_server reverses that, and a
// requirement tries its one type. The type is the outer loop: with jre\bin\client and bin\server
// present, the client wins because both of its folders are tried before any server folder. An
// unknown word acts like no setting here, while in the registry search it is an error.
INSTANTIATE_TEST_SUITE_P(
    Table, CustomJavaHome,
    testing::Values(HomeCase{L"", {kClient, kServer}, kClient, L""}, HomeCase{L"", {kServer}, kServer, L""},
                    HomeCase{L"", {}, L"", kNoneMissing},
                    HomeCase{L"prefer_client", {kClient, kServer}, kClient, L""},
                    HomeCase{L"prefer_server", {kClient, kServer}, kServer, L""},
                    HomeCase{L"prefer_server", {kClient}, kClient, L""},
                    HomeCase{L"prefer_server", {}, L"", kNoneMissing},
                    HomeCase{L"require_server", {kServer}, kServer, L""},
                    HomeCase{L"require_server", {kClient}, L"", kServerMissing},
                    HomeCase{L"require_client", {kServer}, L"", kClientMissing},
                    HomeCase{L"require_client", {kJreServer, kJreClient}, kJreClient, L""},
                    // Each type is looked for in the home's bin folder, then in its jre\bin folder.
                    HomeCase{L"", {kJreClient, kClient}, kClient, L""},
                    HomeCase{L"", {kJreClient, kServer}, kJreClient, L""},
                    HomeCase{L"", {kJreServer}, kJreServer, L""},
                    HomeCase{L"hotspot", {kClient, kServer}, kClient, L""}));

// No value means that the source does not apply, which lets the selection go on to the next one. A
// home without the wanted type also gives no value at this level: jre7 has the client alone.
TEST_F(CustomSources, AnEmptySettingIsNoSource) {
    const JVMSelector selector(m_properties, m_registry);
    EXPECT_FALSE(selector.getJvmFromCustomJvmPath().has_value());
    EXPECT_FALSE(selector.getJvmFromCustomJavaPath().has_value());
    EXPECT_FALSE(selector.getJvmFromJavaHomePath(m_homes.home(L"jre7"), L"server").has_value());
    EXPECT_TRUE(selector.getJvmFromJavaHomePath(m_homes.home(L"jre7"), L"client").has_value());
}

} // namespace
