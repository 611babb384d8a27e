// Variables in the lines of the .lap file: which references count, and what they resolve to.

#include "../support/Environment.h"
#include "config/JVM.h"
#include "config/Properties.h"
#include "config/PropertyValueVariables.h"
#include "config/WorkingDirectoryPaths.h"
#include "ConfigTestSupport.h"
#include "platform/FileSystem.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Checks how references of the form ${name} in a configuration line are found and replaced, and
// how relative paths are anchored. The fixture fills a Properties object and two environment
// variables, and each table row then goes through a PropertyValueVariables built on those
// properties. Besides the replaced text, the tests pin down the two classifying queries, which
// must agree with the resolver on where a reference begins and ends. The last test changes the
// working folder of the whole process, so it saves the old one and puts it back.
const std::wstring kSep(1, platform::kPathSeparator);
// The executable lies in a folder named bin, so the home folder is that folder's parent.
const std::wstring kExe = L"C:" + kSep + L"App" + kSep + L"bin" + kSep + L"tool.exe";
const std::wstring kHome = L"C:" + kSep + L"App";
const std::wstring kExeFolder = L"C:" + kSep + L"App" + kSep + L"bin";
const std::wstring kCaller = L"C:" + kSep + L"Work";

using testsupport::setEnvironment;

class Variables : public ::testing::Test {
protected:
    void SetUp() override {
        m_properties.setFullPathAndNameOfExe(kExe);
        m_properties.setCallerDir(kCaller);
        setEnvironment("MOVRA_CONFIG_TEST_VAR", "value of var");
        // The value is itself a reference, so a resolver that scanned its own output again would
        // return the home folder instead of this text.
        setEnvironment("MOVRA_CONFIG_TEST_REF", "${SELF_HOME}");
    }

    // Takes a copy because resolution rewrites its argument in place; the address check proves
    // that the returned reference is that same string. A new resolver is built on each call, so
    // changes a test makes to m_properties count at once.
    std::wstring resolved(std::wstring text) const {
        PropertyValueVariables variables(m_properties);
        std::wstring& result = variables.resolveVariables(text);
        EXPECT_EQ(&result, &text);
        return text;
    }

    Properties m_properties;
};

struct ResolveCase {
    std::wstring text;
    std::wstring expected;
};

TEST_F(Variables, ResolveReplacesEveryReference) {
    // A reference runs from its opening to the first closing brace. In a=${x${SELF_HOME}} the name
    // is therefore x${SELF_HOME, which is unknown and becomes empty, and the second brace stays,
    // giving a=}. Blanks and tabs around a name are ignored, but its case matters.
    for (const ResolveCase& c : {
             ResolveCase{L"${SELF_HOME}", kHome},
             ResolveCase{L"${FOUND_EXE_FOLDER}", kExeFolder},
             ResolveCase{L"${CALLER_DIR}", kCaller},
             ResolveCase{L"${ SELF_HOME\t}" + kSep + L"lib", kHome + kSep + L"lib"},
             ResolveCase{L"-Dp=${SELF_HOME};${CALLER_DIR}", L"-Dp=" + kHome + L";" + kCaller},
             ResolveCase{L"${SELF_HOME}${SELF_HOME}", kHome + kHome},
             ResolveCase{L"a=${env.MOVRA_CONFIG_TEST_VAR}!", L"a=value of var!"},
             ResolveCase{L"a=${env.MOVRA_CONFIG_TEST_UNSET}!", L"a=!"},
             // A value that holds the text of a reference is not searched again.
             ResolveCase{L"a=${env.MOVRA_CONFIG_TEST_REF}", L"a=${SELF_HOME}"},
             ResolveCase{L"a=${unknown}b", L"a=b"},
             ResolveCase{L"a=${self_home}", L"a="},
             ResolveCase{L"a=${}", L"a="},
             ResolveCase{L"a=${FOUND_JAVA_HOME}", L"a="},
             ResolveCase{L"price=$5 {x} $ {y} {$}", L"price=$5 {x} $ {y} {$}"},
             ResolveCase{L"a=${x${SELF_HOME}}", L"a=}"},
             // An unclosed reference is ordinary text, after the references before it are resolved.
             ResolveCase{L"-Dp=${SELF_HOME}" + kSep + L"${CURRENCY", L"-Dp=" + kHome + kSep + L"${CURRENCY"},
             ResolveCase{L"${", L"${"},
             ResolveCase{L"a=${${${", L"a=${${${"},
             ResolveCase{L"", L""},
         }) {
        EXPECT_EQ(resolved(c.text), c.expected) << cfgtest::ascii(c.text);
    }
}

TEST_F(Variables, EnvironmentNamesFollowThePlatform) {
#ifdef _WIN32
    // Windows ignores case in the names of environment variables, so the lower-case name finds the
    // value set in SetUp.
    EXPECT_EQ(resolved(L"${env.movra_config_test_var}"), L"value of var");
#else
    EXPECT_EQ(resolved(L"${env.movra_config_test_var}"), L"");
#endif
}

TEST_F(Variables, HomeAndFolderOfAnExecutableOutsideBin) {
    // Only a folder spelled bin in lower case is stepped over; with BIN the home folder and the
    // executable's folder are the same.
    m_properties.setFullPathAndNameOfExe(L"C:" + kSep + L"Tool" + kSep + L"BIN" + kSep + L"t.exe");
    EXPECT_EQ(resolved(L"${SELF_HOME}|${FOUND_EXE_FOLDER}"),
              L"C:" + kSep + L"Tool" + kSep + L"BIN|C:" + kSep + L"Tool" + kSep + L"BIN");
    // Without a separator there is no folder part to cut off, and the whole name comes back.
    m_properties.setFullPathAndNameOfExe(L"t.exe");
    EXPECT_EQ(resolved(L"${FOUND_EXE_FOLDER}"), L"t.exe");
}

// early expects at least one closed reference of whatever name, known or not; late expects a
// closed one named exactly FOUND_JAVA_HOME, so a late text is an early one too.
struct ClassCase {
    std::wstring text;
    bool early;
    bool late;
};

TEST_F(Variables, EarlyAndLateTests) {
    PropertyValueVariables variables(m_properties);
    // In a=${A ${FOUND_JAVA_HOME} the first opening takes everything up to the brace as its name,
    // so the text is not late. In a=${A}x}${FOUND_JAVA_HOME} the stray brace is skipped and the
    // search goes on to the late reference.
    for (const ClassCase& c : {
             ClassCase{L"a=b", false, false},
             ClassCase{L"a=${X}", true, false},
             ClassCase{L"a=${ FOUND_JAVA_HOME }", true, true},
             ClassCase{L"a=${SELF_HOME}${FOUND_JAVA_HOME}", true, true},
             ClassCase{L"a=${found_java_home}", true, false},
             ClassCase{L"a=${FOUND_JAVA_HOME", false, false},
             ClassCase{L"a=$5 {x}", false, false},
             ClassCase{L"a=}${", false, false},
             ClassCase{L"a=${A ${FOUND_JAVA_HOME}", true, false},
             ClassCase{L"a=${A}x}${FOUND_JAVA_HOME}", true, true},
         }) {
        const std::string label = cfgtest::ascii(c.text);
        EXPECT_EQ(PropertyValueVariables::containsEarlyVariables(c.text), c.early) << label;
        EXPECT_EQ(variables.containsLateVariables(c.text), c.late) << label;
    }
}

// Resolution ends on texts made to trap a careless scan: thousands of unclosed or nested openings.
TEST_F(Variables, ResolutionEndsOnPathologicalTexts) {
    const std::wstring openings = [] {
        std::wstring text;
        for (int i = 0; i < 2500; ++i) {
            text += L"${";
        }
        return text;
    }();
    EXPECT_EQ(resolved(openings), openings);
    // The single brace closes the very first opening, and the other 2499 become part of one
    // unknown name, so nothing is left. With two braces the second is left over as plain text.
    EXPECT_EQ(resolved(openings + L"}"), L"");
    EXPECT_EQ(resolved(openings + L"}}"), L"}");
    PropertyValueVariables variables(m_properties);
    EXPECT_FALSE(variables.containsLateVariables(openings));
    EXPECT_FALSE(PropertyValueVariables::containsEarlyVariables(openings));
}

} // namespace

// A relative Java home, and a relative splash image, name places below the home folder. A program that runs
// in another working folder is given them anchored, as the jar folders are; otherwise they stay as written.
TEST(AnchoredPaths, FollowTheWorkingFolder) {
    cfgtest::TempDir dir;
    dir.makeDir(L"app");
    dir.makeDir(L"work");
    const std::wstring before = platform::getCurrentDirectory();
    ASSERT_TRUE(platform::changeDirectory(dir.file(L"app")));
    // Read back after the change, so that the third case and the expected splash path use the
    // spelling the platform reports.
    const std::wstring current = platform::getCurrentDirectory();
    const std::wstring relativeHome = L".." + kSep + L"home";
    JVM jvm;
    jvm.setJavaHomePath(relativeHome);
    // Only the first folder differs from the current one; an empty value and the current folder
    // itself both leave the paths relative.
    for (const std::wstring& workingDir : {dir.file(L"work"), std::wstring(), current}) {
        const bool anchored = workingDir == dir.file(L"work");
        Properties properties;
        // The JVM is declared outside the loop and so outlives each Properties that is given its
        // address.
        properties.setChosenJvm(&jvm);
        properties.setWorkingDir(workingDir);
        properties.setSplashFile(L"splash.png");
        std::wstring line = L"-Dapp.java=${FOUND_JAVA_HOME}";
        // Resolution anchors the Java home by itself, before makeConfiguredPathsAbsolute has run;
        // the splash image is changed only by that later call.
        PropertyValueVariables(properties).resolveVariables(line);
        EXPECT_EQ(line, L"-Dapp.java=" + (anchored ? platform::absolutePath(relativeHome) : relativeHome))
            << cfgtest::ascii(workingDir);
        if (entersAnotherDirectory(properties)) {
            makeConfiguredPathsAbsolute(properties);
        }
        EXPECT_EQ(properties.getSplashFile(), anchored ? current + kSep + L"splash.png" : L"splash.png");
    }
    // Runs even after failed EXPECT checks, and before dir is destroyed, so the process no longer
    // stands in the temporary folder when it is cleaned up.
    platform::changeDirectory(before);
}
