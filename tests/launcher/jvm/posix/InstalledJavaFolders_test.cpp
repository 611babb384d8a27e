// Linux: the Java homes of a folder found by their release files, on folders made here (with links) and on
// /usr/lib/jvm.
#include "config/Properties.h"
#include "jvm/InstalledJavaFolders.h"
#include "jvm/JVMSelector.h"
#include "jvm/WindowsRegistry.h"
#include "platform/JavaLayout.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class JavaRoot : public testing::Test {
protected:
    // The process id keeps parallel runs apart. Ids are reused, so a folder left by an earlier run
    // is cleared before the new one is made.
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("movra-javaroot-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // An empty release text means that no release file is written at all, which differs from a
    // file without a version. The javac file is empty, as its existence alone marks a kit.
    void addHome(const std::string& name, const std::string& release, bool kit) {
        fs::create_directories(m_root / name / "bin");
        if (!release.empty()) {
            std::ofstream(m_root / name / "release") << release;
        }
        if (kit) {
            std::ofstream(m_root / name / "bin" / "javac") << "";
        }
    }
    std::wstring path(const std::string& name) const { return (m_root / name).wstring(); }

    fs::path m_root;
};

using Homes = std::vector<InstalledJavaHome>;

// The fatal size check leaves this helper before the loop could index past the shorter list; the
// calling test itself goes on.
void expectHomes(const Homes& actual, const Homes& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].version, expected[i].version) << i;
        EXPECT_EQ(actual[i].path, expected[i].path) << i;
        EXPECT_EQ(actual[i].developmentKit, expected[i].developmentKit) << i;
    }
}

// Java-17 comes first by name, although it was added second and has the higher version. Skipped
// are the folders without a release file or without a JAVA_VERSION in it, and the plain file,
// whose text would otherwise pass.
TEST_F(JavaRoot, HomesWithAVersionAreListedInNameOrder) {
    addHome("zulu-11", "IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"11.0.2\"\nOS_NAME=\"Linux\"\n", false);
    addHome("Java-17", "JAVA_VERSION=\"17.0.15\"\r\n", true);
    addHome("no-release", "", true);
    addHome("no-version", "IMPLEMENTOR=\"x\"\n", true);
    std::ofstream(m_root / "a-file") << "JAVA_VERSION=\"1\"";
    expectHomes(listInstalledJavaHomes(m_root.wstring()),
                {{L"17.0.15", path("Java-17"), true}, {L"11.0.2", path("zulu-11"), false}});
}

TEST_F(JavaRoot, AliasLinksAreNotListedAgain) {
    addHome("java-17-openjdk-amd64", "JAVA_VERSION=\"17.0.15\"\n", true);
    // Both aliases sort before the real folder, so taking the first name met would list the wrong
    // one: a real folder wins over links to it. One link is relative and the other absolute, and
    // both must resolve to the same home.
    fs::create_directory_symlink("java-17-openjdk-amd64", m_root / "java-1.17.0-openjdk-amd64");
    fs::create_directory_symlink(m_root / "java-17-openjdk-amd64", m_root / "default-java");
    // A link to a home elsewhere is that home's only name here; a second link to it is an alias.
    const fs::path elsewhere = m_root / "elsewhere";
    // The folder elsewhere has no release file of its own and the search does not go deeper, so
    // this home is seen through its links alone.
    fs::create_directories(elsewhere / "jdk-21");
    std::ofstream(elsewhere / "jdk-21" / "release") << "JAVA_VERSION=\"21\"\n";
    fs::create_directory_symlink(elsewhere / "jdk-21", m_root / "jdk-21-a");
    fs::create_directory_symlink(elsewhere / "jdk-21", m_root / "jdk-21-b");
    fs::create_directory_symlink(m_root / "missing", m_root / "broken");
    expectHomes(listInstalledJavaHomes(m_root.wstring()),
                {{L"17.0.15", path("java-17-openjdk-amd64"), true}, {L"21", path("jdk-21-a"), false}});
}

TEST_F(JavaRoot, AMissingRootListsNothing) {
    EXPECT_TRUE(listInstalledJavaHomes((m_root / "missing").wstring()).empty());
}

// The real /usr/lib/jvm through the selector's folder source: every real home with a release file is a
// candidate of the bundle its bin/javac decides; the registry has no keys here.
TEST(InstalledJavaFolders, FindTheHomesOfUsrLibJvm) {
    // This test needs a machine with at least one Java home in this folder.
    ASSERT_EQ(platform::installedJavaFolders(), std::vector<std::wstring>{L"/usr/lib/jvm"});
    const Properties properties;
    std::vector<JVM> added;
    JVMSelector(properties).locateAddedJvms(added);
    std::size_t expected = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib/jvm")) {
        // is_directory() follows links, so links have to be excluded separately or an alias would
        // be expected as a home of its own.
        if (entry.is_symlink() || !entry.is_directory() || !fs::exists(entry.path() / "release")) {
            continue;
        }
        ++expected;
        const auto found = std::find_if(added.begin(), added.end(), [&](const JVM& jvm) {
            return jvm.getJavaHomePath() == entry.path().wstring();
        });
        ASSERT_NE(found, added.end()) << entry.path();
        EXPECT_EQ(found->getJavaBundle(), fs::exists(entry.path() / "bin" / "javac") ? L"sdk" : L"jre");
        EXPECT_EQ(found->getSource(), L"/usr/lib/jvm");
        EXPECT_EQ(found->getHomeLayout(), HomeLayout::modular);
    }
    // Without this check an empty folder would pass the loop untested. The equal sizes below then
    // show that nothing beyond the expected homes, such as an alias, was added.
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(added.size(), expected);
    std::vector<JVM> registered;
    JVMSelector(properties).locateJvms(registered);
    EXPECT_TRUE(registered.empty());
    // Reading a value here gives an empty string instead of an error.
    EXPECT_EQ(WindowsRegistry().getValue(L"SOFTWARE\\JavaSoft\\JDK", L"JavaHome"), L"");
}

} // namespace
