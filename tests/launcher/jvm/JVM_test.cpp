// The candidate record: comparable versions and their order, the version limits, the bundle and VM-type
// codes, the derived paths and the text form.
#include "config/JVM.h"
#include "config/Properties.h"
#include "JvmTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks the candidate record and the version and setting queries of Properties, mostly through
// tables of cases. A version text is first brought to a padded form that plain text comparison can
// rank; the bundle and VM-type steps then append a code each and may clear the acceptable flag.
// Bundle, layout and home together give the JRE path, from which the VM library path follows.
// Cases that must fail run through the ReportingTest fixture, which catches the report and returns
// its text. Paths are written the Windows way and pass through native() where a result depends on
// the system's form.
struct ComparableCase {
    std::wstring version;
    std::wstring comparable;
};

class ComparableForm : public testing::TestWithParam<ComparableCase> {};

TEST_P(ComparableForm, IsFourPaddedComponents) {
    EXPECT_EQ(JVM::getComparableVersion(GetParam().version), GetParam().comparable);
}

// Tokens are split at "." and "_", padded on the left to three characters and each closed with a
// dot: 1.7.0_45 gives 1, 7, 0, 45 and so 001.007.000.045. with its final dot. Missing components
// become 000 and a fifth or later token is dropped. A hyphen does not split, so 45-b18 stays one
// token and, being longer than three characters, is written whole.
INSTANTIATE_TEST_SUITE_P(
    Table, ComparableForm,
    testing::Values(
        // The table of forms.
        ComparableCase{L"1.7.0_45", L"001.007.000.045."}, ComparableCase{L"1.7", L"001.007.000.000."},
        ComparableCase{L"1.6.0_20", L"001.006.000.020."}, ComparableCase{L"1.8.0_121", L"001.008.000.121."},
        ComparableCase{L"1.7.0_45-b18", L"001.007.000.45-b18."},
        ComparableCase{L"1.8.0.1.2", L"001.008.000.001."}, ComparableCase{L"9", L"009.000.000.000."},
        // Runs of separators count as one; separators at either end give no token.
        ComparableCase{L"..1__7._0_.", L"001.007.000.000."}, ComparableCase{L"_1", L"001.000.000.000."},
        // Components of three characters or more are written whole.
        ComparableCase{L"1.7.0_1000", L"001.007.000.1000."},
        ComparableCase{L"123.4567", L"123.4567.000.000."},
        // Current version texts.
        ComparableCase{L"17.0.15", L"017.000.015.000."}, ComparableCase{L"25.0.3", L"025.000.003.000."},
        // A text without tokens.
        ComparableCase{L"", L"000.000.000.000."}, ComparableCase{L"._._", L"000.000.000.000."}));

TEST(ComparableFormLimits, LongTextsAndTokensAreHandledWhole) {
    const std::wstring token(60, L'7');
    EXPECT_EQ(JVM::getComparableVersion(L"1." + token), L"001." + token + L".000.000.");
    std::wstring longText = L"1.2.3";
    // The text grows from 5 characters by 2 a turn and stops at 151. Only the first ".9" lands in
    // the fourth component; the other nines and the final "_x" must leave no trace in the result.
    while (longText.size() < 150) {
        longText += L".9";
    }
    longText += L"_x";
    EXPECT_EQ(JVM::getComparableVersion(longText), L"001.002.003.009.");
    // Here the long token is the fourth and last component, so it must come out uncut and still
    // get its closing dot.
    const std::wstring longLast = L"1.2.3." + std::wstring(120, L'4');
    EXPECT_EQ(JVM::getComparableVersion(longLast), L"001.002.003." + std::wstring(120, L'4') + L".");
}

struct OrderCase {
    std::wstring lower;
    std::wstring higher;
};

class ComparableOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(ComparableOrder, RanksAsTheRulesSay) {
    // This is a plain character-by-character comparison, so the padding does the ranking: 1.9
    // against 1.10 compares 001.009. with 001.010., where unpadded text would put 1.10 first.
    EXPECT_LT(JVM::getComparableVersion(GetParam().lower), JVM::getComparableVersion(GetParam().higher));
}

// The fourth component is padded to three characters only, so 1.7.0_1000 and 1.7.0_999 first
// differ at "1" against "9", which puts the larger number lower. 1.8.0_121 ranks below 9 because
// 001 is already less than 009 in the first component.
INSTANTIATE_TEST_SUITE_P(Table, ComparableOrder,
                         testing::Values(OrderCase{L"1.9", L"1.10"}, OrderCase{L"9", L"10"},
                                         OrderCase{L"1.7", L"1.7.0_45"}, OrderCase{L"1.6.0_45", L"1.7"},
                                         // Four digits rank by text: 1000 below 999.
                                         OrderCase{L"1.7.0_1000", L"1.7.0_999"},
                                         OrderCase{L"1.8.0_121", L"9"}, OrderCase{L"17.0.15", L"25.0.3"}));

// The two answers are held apart because a version can pass one limit and fail the other.
struct LimitCase {
    std::wstring min;
    std::wstring max;
    std::wstring version;
    bool atLeastMin;
    bool atMostMax;
};

class VersionLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(VersionLimits, CompareFourComponentForms) {
    Properties properties;
    properties.setMinJavaVersion(GetParam().min);
    properties.setMaxJavaVersion(GetParam().max);
    EXPECT_EQ(properties.isVersionAtLeastMin(GetParam().version), GetParam().atLeastMin);
    EXPECT_EQ(properties.isVersionAtMostMax(GetParam().version), GetParam().atMostMax);
}

// A limit is filled up with zeros like any version. A maximum of 1.6 therefore means
// 001.006.000.000., and 1.6.0_20, which becomes 001.006.000.020., lies above it, while the same
// text as a minimum lets that update in.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionLimits,
    testing::Values(
        // Empty limits pass everything, texts that are no version numbers included.
        LimitCase{L"", L"", L"1.7.0_45", true, true}, LimitCase{L"", L"", L"not a version", true, true},
        // Limits 1.6 and 1.6 admit exactly the forms 001.006.000.000.
        LimitCase{L"1.6", L"1.6", L"1.6", true, true}, LimitCase{L"1.6", L"1.6", L"1.6.0", true, true},
        LimitCase{L"1.6", L"1.6", L"1.6.0_0", true, true},
        LimitCase{L"1.6", L"1.6", L"1.6.0_20", true, false},
        LimitCase{L"1.6", L"1.6", L"1.5.0_22", false, true},
        // Equal to either limit passes; a minimum of 1.6 admits every 1.6 update.
        LimitCase{L"1.7", L"1.7.0_40", L"1.7.0_40", true, true},
        LimitCase{L"1.7", L"1.7.0_40", L"1.7.0_45", true, false},
        LimitCase{L"1.6", L"", L"1.6.0_45", true, true}, LimitCase{L"1.8", L"", L"1.10", true, true},
        LimitCase{L"", L"1.9", L"1.10", true, false}));

// Serves both code tables: code is the digit expected after "B" or "D". In both tables code 0 goes
// with a candidate that is not acceptable, and the other codes with one that is.
struct CodeCase {
    std::wstring setting;
    std::wstring candidate;
    unsigned code;
    bool acceptable;
};

class BundleCodes : public testing::TestWithParam<CodeCase> {};

TEST_P(BundleCodes, AppendTheCodeOfTheTable) {
    JVM jvm;
    jvm.setJavaBundle(GetParam().candidate);
    jvm.setComparableVersion(L"001.007.000.045.");
    jvm.adjustComparableVersionForBundle(GetParam().setting);
    // The code stands behind the four version components, so in a text comparison it decides only
    // between equal versions: 001.007.000.046.B1. still ranks above 001.007.000.045.B2.
    EXPECT_EQ(jvm.getComparableVersion(), L"001.007.000.045.B" + std::to_wstring(GetParam().code) + L".");
    EXPECT_EQ(jvm.isAcceptable(), GetParam().acceptable);
}

// A met requirement gives 3, a met preference 2, the other bundle under a preference 1, and an
// unmet requirement 0. An empty setting acts like prefer_jre.
INSTANTIATE_TEST_SUITE_P(
    Table, BundleCodes,
    testing::Values(CodeCase{L"require_sdk", L"sdk", 3, true}, CodeCase{L"require_sdk", L"jre", 0, false},
                    CodeCase{L"prefer_sdk", L"sdk", 2, true}, CodeCase{L"prefer_sdk", L"jre", 1, true},
                    CodeCase{L"prefer_jre", L"sdk", 1, true}, CodeCase{L"prefer_jre", L"jre", 2, true},
                    CodeCase{L"", L"sdk", 1, true}, CodeCase{L"", L"jre", 2, true},
                    CodeCase{L"require_jre", L"sdk", 0, false}, CodeCase{L"require_jre", L"jre", 3, true}));

class BinJvmDirCodes : public testing::TestWithParam<CodeCase> {};

TEST_P(BinJvmDirCodes, AppendTheCodeOfTheTable) {
    JVM jvm;
    jvm.setBinJvmDir(GetParam().candidate);
    // The text already ends in a bundle code, as it does when the bundle step has run first; the
    // VM-type code must go behind it and leave it as it is.
    jvm.setComparableVersion(L"001.007.000.045.B2.");
    jvm.adjustComparableVersionForBinJvmDir(GetParam().setting);
    EXPECT_EQ(jvm.getComparableVersion(), L"001.007.000.045.B2.D" + std::to_wstring(GetParam().code) + L".");
    EXPECT_EQ(jvm.isAcceptable(), GetParam().acceptable);
}

// The codes follow the same scale as the bundle codes, and an empty setting acts like
// prefer_client.
INSTANTIATE_TEST_SUITE_P(Table, BinJvmDirCodes,
                         testing::Values(CodeCase{L"require_client", L"client", 3, true},
                                         CodeCase{L"require_client", L"server", 0, false},
                                         CodeCase{L"prefer_client", L"client", 2, true},
                                         CodeCase{L"prefer_client", L"server", 1, true},
                                         CodeCase{L"", L"client", 2, true}, CodeCase{L"", L"server", 1, true},
                                         CodeCase{L"prefer_server", L"client", 1, true},
                                         CodeCase{L"prefer_server", L"server", 2, true},
                                         CodeCase{L"require_server", L"client", 0, false},
                                         CodeCase{L"require_server", L"server", 3, true}));

TEST(Codes, ANotAcceptableCandidateStaysNotAcceptable) {
    JVM jvm;
    jvm.setJavaBundle(L"jre");
    jvm.setBinJvmDir(L"client");
    // Both settings below are met and give code 3, so a step that set the flag from its own
    // outcome would turn it back to true. The steps may only clear it.
    jvm.setAcceptable(false);
    jvm.adjustComparableVersionForBundle(L"require_jre");
    jvm.adjustComparableVersionForBinJvmDir(L"require_client");
    // No comparable version was set, so the codes are appended to an empty text.
    EXPECT_EQ(jvm.getComparableVersion(), L"B3.D3.");
    EXPECT_FALSE(jvm.isAcceptable());
}

// The two queries ask about opposite kinds of setting: the VM type is tested for a requirement,
// the bundle for a preference. Bare words such as client and jre count as neither.
TEST(SettingKinds, RequirementsAndPreferencesAreTold) {
    struct Case {
        std::wstring binJvmDir;
        std::wstring bundle;
        bool binJvmDirRequired;
        bool bundlePreferred;
    };
    for (const Case& c :
         {Case{L"", L"", false, false}, Case{L"require_client", L"prefer_jre", true, true},
          Case{L"require_server", L"prefer_sdk", true, true},
          Case{L"prefer_client", L"require_jre", false, false}, Case{L"client", L"jre", false, false}}) {
        Properties properties;
        properties.setCustomBinJvmDir(c.binJvmDir);
        properties.setDesiredJavaBundle(c.bundle);
        EXPECT_EQ(properties.isBinJvmDirRequired(), c.binJvmDirRequired) << c.binJvmDir;
        EXPECT_EQ(properties.isJavaBundlePreferred(), c.bundlePreferred) << c.bundle;
    }
}

using JvmFailures = ReportingTest;

// Each record has the other field set and gets the valid empty setting, so the report can only
// come from the one field that is absent.
TEST_F(JvmFailures, CodesNeedTheirFieldsAndKnownSettings) {
    JVM noBundle;
    noBundle.setBinJvmDir(L"client");
    EXPECT_EQ(reportOf([&] { noBundle.adjustComparableVersionForBundle(L""); }),
              detail(L"Java bundle must be set before adjusting comparable version"));
    JVM noVmType;
    noVmType.setJavaBundle(L"sdk");
    EXPECT_EQ(reportOf([&] { noVmType.adjustComparableVersionForBinJvmDir(L""); }),
              detail(L"Bin Jvm Dir must be set before adjusting the comparable version."));
}

// The word is tried with both bundles, so that the failure is shown to depend on the setting and
// not on which candidate meets it.
TEST_F(JvmFailures, AnUnknownBundleWordFailsForEveryCandidate) {
    for (const wchar_t* bundle : {L"sdk", L"jre"}) {
        JVM jvm;
        jvm.setJavaBundle(bundle);
        EXPECT_EQ(reportOf([&] { jvm.adjustComparableVersionForBundle(L"jdk"); }),
                  detail(L"Desired Java bundle settings are not correct."));
    }
}

TEST_F(JvmFailures, AnUnknownVmTypeWordFails) {
    JVM jvm;
    jvm.setBinJvmDir(L"server");
    EXPECT_EQ(reportOf([&] { jvm.adjustComparableVersionForBinJvmDir(L"hotspot"); }),
              detail(L"Desired JVM settings are not correct."));
}

// The bundle helps decide whether a jre folder belongs in the path, so a home alone is not enough
// to build it.
TEST_F(JvmFailures, AJrePathNeedsABundle) {
    JVM jvm;
    jvm.setJavaHomePath(native(L"C:\\Java\\jre"));
    EXPECT_EQ(reportOf([&] { jvm.getJrePath(); }),
              detail(L"Java home path must be determined before the JRE path can be determined."));
}

TEST_F(JvmFailures, WithoutDetailOnlyTheDefaultTextIsShown) {
    // SetUp turns the detail on again before the next test of this fixture. The new record has
    // neither bundle nor home, so looking for the library must fail.
    g_errorShowDetail = false;
    JVM jvm;
    EXPECT_EQ(reportOf([&] { jvm.jvmDllExists(L"client"); }), L"Error in Java launcher.");
}

struct PathCase {
    std::wstring bundle;
    HomeLayout layout;
    std::wstring home;
    std::wstring vmType;
    std::wstring jrePath;
    std::wstring jvmDllPath;
};

class DerivedPaths : public testing::TestWithParam<PathCase> {};

TEST_P(DerivedPaths, FollowTheBundleAndLayout) {
    JVM jvm;
    jvm.setJavaBundle(GetParam().bundle);
    jvm.setHomeLayout(GetParam().layout);
    jvm.setJavaHomePath(native(GetParam().home));
    // This call works out the JRE path and leaves it in the record, so it has to come before the
    // stored path is read.
    EXPECT_EQ(jvm.getJvmDllPath(GetParam().vmType), native(GetParam().jvmDllPath));
    EXPECT_EQ(jvm.getStoredJrePath(), native(GetParam().jrePath));
}

// Only a development kit in the classic layout gets the extra jre folder. On Linux its first row
// expects C:/Java/jdk/jre/lib/server/libjvm.so, since native() changes separators, folder and file
// name alike.
INSTANTIATE_TEST_SUITE_P(
    Table, DerivedPaths,
    testing::Values(PathCase{L"sdk", HomeLayout::classic, L"C:\\Java\\jdk", L"server",
                             L"C:\\Java\\jdk\\jre\\bin\\", L"C:\\Java\\jdk\\jre\\bin\\server\\jvm.dll"},
                    PathCase{L"jre", HomeLayout::classic, L"C:\\Java\\jre", L"client",
                             L"C:\\Java\\jre\\bin\\", L"C:\\Java\\jre\\bin\\client\\jvm.dll"},
                    // A home stored with a final backslash is used as stored.
                    PathCase{L"jre", HomeLayout::classic, L"C:\\Java\\jre\\", L"client",
                             L"C:\\Java\\jre\\\\bin\\", L"C:\\Java\\jre\\\\bin\\client\\jvm.dll"},
                    // The layout of Java 9 and later: no jre folder in a development kit.
                    PathCase{L"sdk", HomeLayout::modular, L"C:\\Java\\jdk-17", L"server",
                             L"C:\\Java\\jdk-17\\bin\\", L"C:\\Java\\jdk-17\\bin\\server\\jvm.dll"},
                    PathCase{L"jre", HomeLayout::modular, L"C:\\Java\\jre-9", L"server",
                             L"C:\\Java\\jre-9\\bin\\", L"C:\\Java\\jre-9\\bin\\server\\jvm.dll"}));

TEST(DerivedPathsKept, TheJrePathIsKeptOnceComputed) {
    JVM jvm;
    jvm.setJavaBundle(L"jre");
    jvm.setJavaHomePath(native(L"C:\\Java\\jre"));
    const std::wstring first = jvm.getJrePath();
    // Neither setter drops the kept path, so home and bundle must be final before the JRE path is
    // first asked for.
    jvm.setJavaHomePath(native(L"C:\\Other"));
    jvm.setJavaBundle(L"sdk");
    EXPECT_EQ(jvm.getJrePath(), first);
    EXPECT_EQ(first, native(L"C:\\Java\\jre\\bin\\"));
}

TEST(VmLibraryExists, LooksForTheRealFile) {
    JavaHomes homes;
    homes.addVm(L"jdk", L"jre\\bin\\server");
    homes.addVm(L"jdk", L"bin\\client"); // a kit's own bin folder is never looked at
    // No layout is set, and the library is still expected below jre\bin: a new record starts with
    // the classic layout.
    JVM jvm;
    jvm.setJavaBundle(L"sdk");
    jvm.setJavaHomePath(homes.home(L"jdk"));
    EXPECT_TRUE(jvm.jvmDllExists(L"server"));
    EXPECT_FALSE(jvm.jvmDllExists(L"client"));
}

TEST(LibrarySearchDir, IsTwoLevelsAboveTheVmLibraryWhenItExists) {
    JavaHomes homes;
    JVM jvm;
    // addVm returns the path of the file it creates. Taking off the file name and the server
    // folder leaves the home's VM folder parent, without a final separator.
    jvm.setJvmPath(homes.addVm(L"jre", L"bin\\server"));
    EXPECT_EQ(jvm.getLibrarySearchDir(),
              homes.home(L"jre") + platform::kPathSeparator + std::wstring(platform::kVmFolderParent));
    // The path has the right shape but no file behind it, so the answer is empty.
    JVM missing;
    missing.setJvmPath(homes.home(L"gone") + native(L"\\bin\\server\\jvm.dll"));
    EXPECT_EQ(missing.getLibrarySearchDir(), L"");
    // A bare file name has no folders to go up through, which also gives an empty text.
    JVM bare;
    bare.setJvmPath(std::wstring(platform::kJvmLibraryName));
    EXPECT_EQ(bare.getLibrarySearchDir(), L"");
}

// A new record counts as acceptable until a step or setter says otherwise; the other fields start
// empty, yet their labels are still written.
TEST(TextForm, NewRecordShowsEveryLabel) {
    EXPECT_EQ(JVM().toString(), L"m_jvmPath=,m_javaBundle=,m_binJvmDir=,m_comparableVersion=,m_javaHomePath=,"
                                L"m_version=,m_jrePath=,m_acceptable=true");
}

TEST(TextForm, ValuesAreInsertedUnchangedInItsOwnOrder) {
    JVM jvm;
    // The folder name holds "," and "=", the characters that also divide the text form. They are
    // not escaped, so the form is fit for reading but cannot be split back into fields reliably.
    jvm.setJvmPath(L"C:\\j,=\\bin\\client\\jvm.dll");
    jvm.setJavaBundle(L"jre");
    jvm.setBinJvmDir(L"client");
    jvm.setComparableVersion(L"001.007.000.045.B2.D2.");
    jvm.setJavaHomePath(L"C:\\j,=");
    jvm.setVersion(L"1.7.0_45");
    jvm.setJrePath(L"C:\\j,=\\bin\\");
    jvm.setAcceptable(false);
    EXPECT_EQ(jvm.toString(), L"m_jvmPath=C:\\j,=\\bin\\client\\jvm.dll,m_javaBundle=jre,m_binJvmDir=client,"
                              L"m_comparableVersion=001.007.000.045.B2.D2.,m_javaHomePath=C:\\j,=,"
                              L"m_version=1.7.0_45,m_jrePath=C:\\j,=\\bin\\,m_acceptable=false");
}

} // namespace
