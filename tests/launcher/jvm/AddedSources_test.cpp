// The sources of installed Java added after the machine's JavaSoft keys (other vendors' keys, the current
// user's keys, folders of Java homes), the trace that tells how the choice was made, and the download page
// offered when nothing fits; over the registry double and real folders of Java homes.
#include "config/Properties.h"
#include "jvm/JVMSelector.h"
#include "JvmTestSupport.h"
#include "platform/Text.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// The two prefixes are wide string objects so that + can join them to the key constants, which are
// plain pointers. Prefix and key together form the source that a registry candidate reports.
const std::wstring kMachine = L"HKEY_LOCAL_MACHINE\\";
const std::wstring kUser = L"HKEY_CURRENT_USER\\";
constexpr const wchar_t* kAdoptiumKit = L"SOFTWARE\\Eclipse Adoptium\\JDK";
constexpr const wchar_t* kMicrosoftKit = L"SOFTWARE\\Microsoft\\JDK";
constexpr const wchar_t* kZulu = L"SOFTWARE\\Azul Systems\\Zulu";

class AddedSources : public ReportingTest {
protected:
    // Each call builds a new selector on the fixture's present settings, registry and folders, so
    // a test can change a limit between two choices and the next one follows it.
    JVMSelector selector() const { return JVMSelector(m_properties, m_registry, m_folders); }
    // Lists the candidates before any choice: limits, bundle wishes and missing VM libraries do
    // not thin out this list.
    std::vector<JVM> added() const {
        std::vector<JVM> jvms;
        selector().locateAddedJvms(jvms);
        return jvms;
    }
    // The selector is a temporary that is gone when the caller reads the result, so the record
    // behind the pointer must outlive it. Use this only where some JVM fits; when none does, the
    // choice ends in a report, which chosenFailure catches.
    const JVM& chosen() const { return *selector().getMostAppropriateJvm(); }
    std::wstring chosenFailure() {
        return reportOf([&] { selector().getMostAppropriateJvm(); });
    }
    // An installation as the MSI installers register it: <key>\<version>\<vm>\MSI, value Path, written with
    // a final separator.
    void addMsiInstall(const std::wstring& key, const std::wstring& version, const std::wstring& home,
                       RegistryRoot root = RegistryRoot::localMachine, const std::wstring& vm = L"hotspot") {
        m_registry.setValue(key + L"\\" + version + L"\\" + vm + L"\\MSI", L"Path",
                            home + platform::kPathSeparator, root);
    }
    // Unlike the MSI keys, the value lies directly below the named subkey, and neither the version
    // nor the bundle is taken from that name.
    void addZulu(const std::wstring& name, const std::wstring& home) {
        m_registry.setValue(std::wstring(kZulu) + L"\\" + name, L"InstallationPath", home);
    }
    std::wstring vm(const std::wstring& name, const std::wstring& folder) const {
        return m_homes.home(name) + platform::kPathSeparator + native(folder) + platform::kPathSeparator +
               std::wstring(platform::kJvmLibraryName);
    }
    // The lines of the debug trace file, line ends removed.
    std::vector<std::wstring> traceLines(const std::wstring& file) const {
        std::vector<std::wstring> lines;
        // The braces matter: with parentheses the line would declare a function. A missing file
        // gives an empty list, so a comparison fails with a readable difference instead of an
        // exception.
        std::ifstream in{std::filesystem::path(file)};
        for (std::string line; std::getline(in, line);) {
            // getline cuts at the line feed only, so a carriage return before it would stay in the
            // text and spoil the comparison.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(platform::decodeUtf8(line));
        }
        return lines;
    }

    JavaHomes m_homes;
    InMemoryRegistry m_registry;
    Properties m_properties;
    // Empty unless a test fills it, so by default the registry is the only source.
    std::vector<std::wstring> m_folders;
};

// Every vendor key that names versions: the subkey is the version, the row decides the bundle, the home is
// the Path value below <version>\<vm>\MSI without its final separator.
struct VendorKey {
    std::wstring key;
    // The subkey between the version and MSI, hotspot or openj9 in the rows below.
    std::wstring vm;
    // The bundle expected for the key: sdk for a JDK key, jre for a JRE key.
    std::wstring bundle;
};
// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// VendorKey. Without it a failing row would be printed as raw bytes.
void PrintTo(const VendorKey& row, std::ostream* os) {
    *os << platform::encodeUtf8(row.key, '?').value_or("?");
}

// AddedSources already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class VendorKeys : public AddedSources, public testing::WithParamInterface<VendorKey> {};

TEST_P(VendorKeys, GiveOneCandidatePerVersion) {
    const VendorKey& row = GetParam();
    // The same home is registered under both roots and must be listed twice: locating does not
    // remove duplicates, which is left to the choice.
    for (const RegistryRoot root : {RegistryRoot::localMachine, RegistryRoot::currentUser}) {
        // Two final separators are written here, and the home must come back as "home17" with both
        // removed.
        m_registry.setValue(row.key + L"\\17.0.9.9\\" + row.vm + L"\\MSI", L"Path",
                            L"home17" + std::wstring(2, platform::kPathSeparator), root);
    }
    // A version without a Path value has no home and is passed over, so three registered versions
    // give two candidates.
    m_registry.setValue(row.key + L"\\11.0.2\\" + row.vm + L"\\MSI", L"Other", L"home11");
    const std::vector<JVM> jvms = added();
    ASSERT_EQ(jvms.size(), 2u);
    for (const JVM& jvm : jvms) {
        // home17 is no real folder and so has no release file; the version is therefore the
        // subkey's name.
        EXPECT_EQ(jvm.getVersion(), L"17.0.9.9");
        EXPECT_EQ(jvm.getJavaBundle(), row.bundle);
        EXPECT_EQ(jvm.getJavaHomePath(), L"home17");
        EXPECT_EQ(jvm.getHomeLayout(), HomeLayout::modular);
    }
    // The machine's key comes before the user's, and the source is the only thing that tells the
    // two candidates apart.
    EXPECT_EQ(jvms[0].getSource(), kMachine + row.key);
    EXPECT_EQ(jvms[1].getSource(), kUser + row.key);
}

INSTANTIATE_TEST_SUITE_P(Rows, VendorKeys,
                         testing::Values(VendorKey{L"SOFTWARE\\Eclipse Adoptium\\JDK", L"hotspot", L"sdk"},
                                         VendorKey{L"SOFTWARE\\Eclipse Adoptium\\JRE", L"hotspot", L"jre"},
                                         VendorKey{L"SOFTWARE\\Eclipse Foundation\\JDK", L"hotspot", L"sdk"},
                                         VendorKey{L"SOFTWARE\\Eclipse Foundation\\JRE", L"hotspot", L"jre"},
                                         VendorKey{L"SOFTWARE\\AdoptOpenJDK\\JDK", L"hotspot", L"sdk"},
                                         VendorKey{L"SOFTWARE\\AdoptOpenJDK\\JRE", L"hotspot", L"jre"},
                                         VendorKey{L"SOFTWARE\\Microsoft\\JDK", L"hotspot", L"sdk"},
                                         VendorKey{L"SOFTWARE\\Microsoft\\JRE", L"hotspot", L"jre"},
                                         VendorKey{L"SOFTWARE\\Semeru\\JDK", L"openj9", L"sdk"},
                                         VendorKey{L"SOFTWARE\\Semeru\\JRE", L"openj9", L"jre"}));

TEST_F(AddedSources, ZuluTakesVersionAndBundleFromTheHome) {
    // The last argument makes the home a kit (true, bundle sdk) or a runtime (false, bundle jre).
    m_homes.addRelease(L"zulu11", "11.0.21", true);
    m_homes.addRelease(L"zulu8-jre", "1.8.0_392", false);
    addZulu(L"zulu-11", m_homes.home(L"zulu11"));
    addZulu(L"zulu-8", m_homes.home(L"zulu8-jre"));
    // This home has no release file, and as the key gives no version either, the entry is dropped:
    // three keys, two candidates.
    addZulu(L"zulu-17", m_homes.home(L"no-release"));
    const std::vector<JVM> jvms = added();
    ASSERT_EQ(jvms.size(), 2u);
    EXPECT_EQ(jvms[0].getVersion(), L"11.0.21");
    EXPECT_EQ(jvms[0].getJavaBundle(), L"sdk");
    EXPECT_EQ(jvms[1].getVersion(), L"1.8.0_392");
    EXPECT_EQ(jvms[1].getJavaBundle(), L"jre");
    EXPECT_EQ(jvms[1].getSource(), kMachine + kZulu);
}

TEST_F(AddedSources, TheUsersJavaSoftKeysFollowTheMachinesVendorKeys) {
    // The entries are written in the reverse of the expected order, so the result shows that the
    // order of the sources decides: machine vendor keys, then the user's classic kit key, then the
    // modern one.
    m_registry.addJava(kModernKitKey, L"21", L"user21", RegistryRoot::currentUser);
    m_registry.addJava(kKitKey, L"1.8.0_301", L"user8", RegistryRoot::currentUser);
    addMsiInstall(kAdoptiumKit, L"17.0.9.9", L"machine17");
    const std::vector<JVM> jvms = added();
    ASSERT_EQ(jvms.size(), 3u);
    EXPECT_EQ(jvms[0].getJavaHomePath(), L"machine17");
    EXPECT_EQ(jvms[1].getJavaHomePath(), L"user8");
    EXPECT_EQ(jvms[1].getHomeLayout(), HomeLayout::classic);
    EXPECT_EQ(jvms[1].getSource(), kUser + kKitKey);
    EXPECT_EQ(jvms[2].getJavaHomePath(), L"user21");
    EXPECT_EQ(jvms[2].getHomeLayout(), HomeLayout::modular);
    // The machine's JavaSoft keys are not an added source.
    std::vector<JVM> machine;
    // The reverse holds too: locateJvms passes over the user's keys and the vendor keys, so it
    // finds nothing although the registry holds three installations.
    selector().locateJvms(machine);
    EXPECT_TRUE(machine.empty());
}

TEST_F(AddedSources, FoldersGiveTheirHomesWithARelease) {
    // These two homes have a release file but no VM library, and are still listed; the library is
    // only looked for when a choice is made.
    m_homes.addRelease(L"jdk-21", "21.0.1", true);
    m_homes.addRelease(L"jre-17", "17.0.9", false);
    // A VM library alone does not make a folder a Java home; without a release file it is left
    // out.
    m_homes.addVm(L"not-a-home", L"bin\\server");
    // A configured folder that does not exist is skipped without a report.
    m_folders = {m_homes.root(), m_homes.home(L"missing")};
    const std::vector<JVM> jvms = added();
    ASSERT_EQ(jvms.size(), 2u);
    EXPECT_EQ(jvms[0].getJavaHomePath(), m_homes.home(L"jdk-21"));
    EXPECT_EQ(jvms[0].getJavaBundle(), L"sdk");
    EXPECT_EQ(jvms[0].getSource(), m_homes.root());
    EXPECT_EQ(jvms[1].getVersion(), L"17.0.9");
    EXPECT_EQ(jvms[1].getJavaBundle(), L"jre");
}

TEST_F(AddedSources, AnOlderKitWithAJreFolderKeepsItsVmThere) {
    // The home has no bin\server of its own, so the choice must also look below jre, even though
    // vendor keys give the modular layout.
    m_homes.addVm(L"jdk8", L"jre\\bin\\server");
    addMsiInstall(kAdoptiumKit, L"8.0.392.8", m_homes.home(L"jdk8"));
    EXPECT_EQ(chosen().getJvmPath(), vm(L"jdk8", L"jre\\bin\\server"));
}

// Three vendors' kits, as a current machine has them: ranked by the usual rules.
class ThreeVendors : public AddedSources {
protected:
    void SetUp() override {
        // The base sets the default error text and detail switch on which the expected messages
        // rest, and overriding SetUp would otherwise skip it.
        AddedSources::SetUp();
        for (const wchar_t* name : {L"temurin-17", L"zulu-11", L"ms-21"}) {
            m_homes.addVm(name, L"bin\\server");
        }
        // Only the Zulu home gets a release file, as its version can come from nowhere else. The
        // other two keep the versions of their keys.
        m_homes.addRelease(L"zulu-11", "11.0.21", true);
        addMsiInstall(kAdoptiumKit, L"17.0.9.9", m_homes.home(L"temurin-17"));
        addZulu(L"zulu-11", m_homes.home(L"zulu-11"));
        addMsiInstall(kMicrosoftKit, L"21.0.1.12", m_homes.home(L"ms-21"));
        // The trace lies in the root of the homes, so a test that takes this root as a folder
        // source also shows that a plain file there is no candidate.
        m_trace = m_homes.home(L"trace.txt");
        m_properties.setDebugFile(m_trace);
    }
    std::wstring m_trace;
};

TEST_F(ThreeVendors, TheHighestVersionWinsWithinTheLimits) {
    EXPECT_EQ(chosen().getJvmPath(), vm(L"ms-21", L"bin\\server"));
    m_properties.setMaxJavaVersion(L"17.9");
    EXPECT_EQ(chosen().getJvmPath(), vm(L"temurin-17", L"bin\\server"));
    // The upper limit is inclusive: Zulu's version is exactly 11.0.21 and is still chosen.
    m_properties.setMaxJavaVersion(L"11.0.21");
    const JVM& eleven = chosen();
    EXPECT_EQ(eleven.getJvmPath(), vm(L"zulu-11", L"bin\\server"));
    EXPECT_EQ(eleven.getSelectionTrace().back(),
              L"JVM choice: " + eleven.getJvmPath() + L" (" + kMachine + kZulu + L")");
    // Only the failure writes the trace itself; a launch writes the chosen record's lines.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_trace)));
}

TEST_F(ThreeVendors, ARuntimeRequiredWithNoneInstalledFailsAsAlways) {
    // All three installations are kits, so a required runtime leaves no candidate. No download
    // address is set, so the report offers no page.
    m_properties.setDesiredJavaBundle(L"require_jre");
    EXPECT_EQ(chosenFailure(), detail(L"No acceptable JVMs were found."));
    EXPECT_EQ(lastStyle(), platform::kMessageBoxWarning);
    EXPECT_TRUE(offeredPages().empty());
}

TEST_F(ThreeVendors, AFailedChoiceTracesEveryCandidateAndItsReason) {
    m_homes.addVm(L"jre-client", L"bin\\client");
    // The Temurin home is now registered twice, under the JavaSoft key and the vendor key. Both
    // lines appear with their own reason, as a refused candidate makes no duplicate of the other.
    m_registry.addJava(kModernKitKey, L"17", m_homes.home(L"temurin-17"));
    m_registry.addJava(kModernRuntimeKey, L"17.0.2", m_homes.home(L"jre-client"));
    m_homes.addRelease(L"jre-no-vm", "17.0.1", false);
    // Of the homes in the root only zulu-11 and jre-no-vm have a release file, so the folder adds
    // just these two to the candidates.
    m_folders = {m_homes.root()};
    // The limits sit close to the versions: 11.0.22 is just above Zulu's 11.0.21, and 20 is below
    // Microsoft's 21.0.1.12.
    m_properties.setMinJavaVersion(L"11.0.22");
    m_properties.setMaxJavaVersion(L"20");
    m_properties.setDesiredJavaBundle(L"require_jre");
    m_properties.setCustomBinJvmDir(L"require_server");
    EXPECT_EQ(chosenFailure(), detail(L"No acceptable JVMs were found."));
    // The verdict follows the type without a gap because it brings its own colon; with no VM found
    // the type is empty and the line reads "type=: refused".
    const auto line = [&](const std::wstring& source, const std::wstring& home, const std::wstring& version,
                          const std::wstring& bundle, const std::wstring& type, const std::wstring& verdict) {
        return L"JVM candidate: source=" + source + L", home=" + m_homes.home(home) + L", version=" +
               version + L", bundle=" + bundle + L", type=" + type + verdict;
    };
    const std::wstring refused = L": refused, ";
    // Candidates stand in the order of their sources: the machine's JavaSoft keys, the vendor
    // keys, then the folders. Each gets one reason, and the version limits come before the bundle:
    // ms-21 and zulu-11 are kits as well, yet are refused for their versions.
    const std::vector<std::wstring> expected{
        line(kMachine + kModernKitKey, L"temurin-17", L"17", L"sdk", L"server",
             refused + L"wrong bundle for movra.java.bundle=require_jre"),
        line(kMachine + kModernRuntimeKey, L"jre-client", L"17.0.2", L"jre", L"client",
             refused + L"wrong VM type for movra.bin.jvm.dir=require_server"),
        line(kMachine + kAdoptiumKit, L"temurin-17", L"17.0.9.9", L"sdk", L"server",
             refused + L"wrong bundle for movra.java.bundle=require_jre"),
        line(kMachine + kMicrosoftKit, L"ms-21", L"21.0.1.12", L"sdk", L"server",
             refused + L"above movra.max.java.version=20"),
        line(kMachine + kZulu, L"zulu-11", L"11.0.21", L"sdk", L"server",
             refused + L"below movra.min.java.version=11.0.22"),
        // Found again, beside a twin that was refused: ranked on its own.
        line(m_homes.root(), L"zulu-11", L"11.0.21", L"sdk", L"server",
             refused + L"below movra.min.java.version=11.0.22"),
        line(m_homes.root(), L"jre-no-vm", L"17.0.1", L"jre", L"",
             refused + L"VM library missing: no client or server VM in " + m_homes.home(L"jre-no-vm") +
                 native(L"\\bin\\")),
        L"JVM choice: none"};
    // The whole file is compared, so an extra, missing or reordered line fails too.
    EXPECT_EQ(traceLines(m_trace), expected);
}

TEST_F(ThreeVendors, AFailedChoiceTracesInTheWorkingFolder) {
    m_properties.setMinJavaVersion(L"99");
    // The relative name must be resolved against the working folder set next. That folder is the
    // root of the homes, so the result is the same file that m_trace names.
    m_properties.setDebugFile(L"trace.txt");
    m_properties.setWorkingDir(m_homes.root());
    chosenFailure();
    const std::vector<std::wstring> lines = traceLines(m_trace);
    // Three candidates, each refused by the minimum of 99, and the line for the choice.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.back(), L"JVM choice: none");
}

// The page offered when nothing fits: asked in a box where the output can ask, shown as an address otherwise;
// only a web address is ever offered to be opened.
TEST_F(ThreeVendors, ADownloadPageIsOfferedWhenNothingFits) {
    m_properties.setMinJavaVersion(L"99");
    m_properties.setJavaDownloadUrl(L"https://example.com/java");
    EXPECT_EQ(chosenFailure(), detail(L"No acceptable JVMs were found.") +
                                   L"\n\nOpen https://example.com/java to download Java?");
    // 52 is 48 + 4: the warning icon together with Yes and No buttons, since the text now asks a
    // question.
    EXPECT_EQ(lastStyle(), 52u);
    EXPECT_EQ(offeredPages(), std::vector<std::wstring>{L"https://example.com/java"});

    // Turning the detail off hides the reason but not the question, which then follows the default
    // text.
    setErrorShowDetail(false);
    EXPECT_EQ(chosenFailure(), L"Error in Java launcher.\n\nOpen https://example.com/java to download Java?");
    setErrorShowDetail(true);

    // A local path is shown as plain text in an ordinary warning box; opening it is not offered.
    m_properties.setJavaDownloadUrl(L"C:\\Windows\\notepad.exe");
    EXPECT_EQ(chosenFailure(),
              detail(L"No acceptable JVMs were found.") + L"\nDownload Java: C:\\Windows\\notepad.exe");
    EXPECT_EQ(lastStyle(), platform::kMessageBoxWarning);
    // The earlier reports in this test did offer a page, so the check needs the record to cover
    // the last report only.
    EXPECT_TRUE(offeredPages().empty());
}

// A scheme is read ignoring case, as browsers read it: HTTPS:// is as much a web address as https://.
TEST_F(ThreeVendors, TheSchemeOfTheDownloadPageIsReadIgnoringCase) {
    m_properties.setMinJavaVersion(L"99");
    // The scheme is compared ignoring case, but the address is shown and offered exactly as it was
    // written.
    for (const std::wstring url :
         {L"HTTPS://example.com/java", L"Https://example.com/java", L"hTTp://example.com/java"}) {
        m_properties.setJavaDownloadUrl(url);
        EXPECT_EQ(chosenFailure(),
                  detail(L"No acceptable JVMs were found.") + L"\n\nOpen " + url + L" to download Java?");
        EXPECT_EQ(offeredPages(), std::vector<std::wstring>{url});
    }
}

TEST_F(ThreeVendors, AnOutputThatCannotAskShowsTheAddress) {
    m_properties.setMinJavaVersion(L"99");
    m_properties.setJavaDownloadUrl(L"HTTP://example.com/java");
    // setReportOutput returns the output that was in place, so an empty one is installed for a
    // moment just to get hold of the fixture's recording output.
    const ReportOutput asking = setReportOutput({});
    ReportOutput console = asking;
    // The copy keeps the other recording functions. A null offerPage is what marks an output that
    // cannot ask, and with a true web address it is the only reason for the plain text.
    console.offerPage = nullptr;
    setReportOutput(console);
    EXPECT_EQ(chosenFailure(),
              detail(L"No acceptable JVMs were found.") + L"\nDownload Java: HTTP://example.com/java");
    // The output is shared by the whole process, so the recording one is put back before the test
    // ends.
    setReportOutput(asking);
    EXPECT_EQ(lastStyle(), platform::kMessageBoxWarning);
}

} // namespace

// Vendors name their keys by installer version; the home's release file says which Java it is, and the limits
// judge that. A home without a release file keeps the key's name (GiveOneCandidatePerVersion).
TEST_F(AddedSources, VendorKeysTakeTheReleaseFilesVersion) {
    struct Install {
        const wchar_t* key;
        const wchar_t* keyVersion;
        const wchar_t* home;
        const char* release;
    };
    // Key version and release version differ in every row, so the version of the chosen record
    // shows which of them was used.
    for (const Install& install : {Install{kAdoptiumKit, L"8.0.392.8", L"temurin-8", "1.8.0_392"},
                                   Install{kAdoptiumKit, L"17.0.9.9", L"temurin-17", "17.0.9"},
                                   Install{kMicrosoftKit, L"21.0.1.12", L"ms-21", "21.0.1"}}) {
        m_homes.addVm(install.home, L"bin\\server");
        m_homes.addRelease(install.home, install.release, true);
        addMsiInstall(install.key, install.keyVersion, m_homes.home(install.home));
    }
    struct Case {
        const wchar_t* min;
        const wchar_t* max;
        const wchar_t* home;
        const wchar_t* version;
    };
    for (const Case& c :
         {Case{L"", L"", L"ms-21", L"21.0.1"}, Case{L"1.8", L"1.8.0_999", L"temurin-8", L"1.8.0_392"},
          Case{L"", L"17.0.9", L"temurin-17", L"17.0.9"}, Case{L"21.0.1", L"21.0.1", L"ms-21", L"21.0.1"}}) {
        // Both limits are set in each round; an empty text lifts the one left by the round before.
        m_properties.setMinJavaVersion(c.min);
        m_properties.setMaxJavaVersion(c.max);
        const JVM& jvm = chosen();
        EXPECT_EQ(jvm.getJvmPath(), vm(c.home, L"bin\\server"))
            << platform::encodeUtf8(c.max, '?').value_or("");
        EXPECT_EQ(jvm.getVersion(), c.version);
    }
}

// The same VM found twice: the later candidate is left out only for an acceptable twin. Here the machine's
// JavaSoft key names a version above the limit, while the folder's release file names one within it.
TEST_F(AddedSources, ADuplicateGoesOnlyForAnAcceptableTwin) {
    m_homes.addVm(L"jdk-17", L"bin\\server");
    m_homes.addRelease(L"jdk-17", "17.0.9", true);
    // A JavaSoft key keeps the version it names, 17.0.10, although the home's release file says
    // 17.0.9; only so can the two sources disagree about one home.
    m_registry.addJava(kModernKitKey, L"17.0.10", m_homes.home(L"jdk-17"));
    m_folders = {m_homes.root()};
    const auto line = [&](const std::wstring& source, const std::wstring& version,
                          const std::wstring& verdict) {
        return L"JVM candidate: source=" + source + L", home=" + m_homes.home(L"jdk-17") + L", version=" +
               version + L", bundle=sdk, type=server: " + verdict;
    };
    // The parts compare as numbers: 10 is above 9, so the key's candidate is refused, while the
    // folder's candidate equals the limit and passes.
    m_properties.setMaxJavaVersion(L"17.0.9");
    const JVM& within = chosen();
    EXPECT_EQ(within.getSource(), m_homes.root());
    EXPECT_EQ(within.getVersion(), L"17.0.9");
    // The accepted record carries the full trace, including the line of the candidate refused
    // before it.
    EXPECT_EQ(within.getSelectionTrace(),
              (std::vector<std::wstring>{
                  line(kMachine + kModernKitKey, L"17.0.10", L"refused, above movra.max.java.version=17.0.9"),
                  line(m_homes.root(), L"17.0.9", L"accepted"),
                  L"JVM choice: " + within.getJvmPath() + L" (" + m_homes.root() + L")"}));
    // Without a limit the key's candidate is acceptable and comes first, so now the folder's
    // candidate is the duplicate.
    m_properties.setMaxJavaVersion(L"");
    const JVM& first = chosen();
    EXPECT_EQ(first.getSource(), kMachine + kModernKitKey);
    // Index 1 is the second candidate, the one from the folder; at() throws if the trace is
    // shorter instead of reading past its end.
    EXPECT_EQ(first.getSelectionTrace().at(1),
              line(m_homes.root(), L"17.0.9",
                   L"refused, the same VM library as the candidate from " + kMachine + kModernKitKey));
}
