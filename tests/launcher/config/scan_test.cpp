// The jar and library folder scans, on real folders.

#include "config/ClasspathScan.h"
#include "config/Properties.h"
#include "ConfigTestSupport.h"
#include "platform/FileSystem.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using cfgtest::joinPath;

// Runs addJarsToClasspath and addLibraryPathDirs over a folder tree built anew for each test and
// compares the strings they leave in Properties. Both functions append to what is already there,
// so a test that calls them several times checks the accumulated result in call order. Each path
// found is written with the list separator in front of it, so a non-empty result starts with a
// separator, and finding nothing leaves the string empty. Both separators come from the platform
// layer, so the expected strings follow the system the tests run on.
const std::wstring kList(1, platform::kPathListSeparator);
const std::wstring kSep(1, platform::kPathSeparator);

// lib/ holds a.jar, B.JAR, and things that are not jars; lib/x.jar/ is a folder with a jar inside, and
// lib/sub/deeper/ one more level.
class Scan : public ::testing::Test {
protected:
    void SetUp() override {
        // lib/sub is not listed on its own, so makeDir has to create missing parent folders.
        for (const wchar_t* folder : {L"lib", L"lib/x.jar", L"lib/sub/deeper", L"empty"}) {
            m_dir.makeDir(folder);
        }
        // The files are empty because the scans go by name alone. B.JAR and c.Jar are there for
        // the letter case of the ending, a.jar.bak for an ending that is not the last one.
        for (const wchar_t* file :
             {L"lib/a.jar", L"lib/B.JAR", L"lib/.jar", L"lib/a.jar.bak", L"lib/notes.txt", L"lib/c.Jar",
              L"lib/x.jar/inner.jar", L"lib/sub/s.jar", L"lib/sub/deeper/d.jar"}) {
            m_dir.write(file, "");
        }
    }

    std::wstring lib() const { return m_dir.file(L"lib"); }

    cfgtest::TempDir m_dir;
    Properties m_properties;
};

TEST_F(Scan, JarsOfOneFolderInListingOrder) {
    // Without sub-folders only three names remain: .jar has nothing before its ending, and x.jar
    // is a folder, not a file.
    addJarsToClasspath(m_properties, lib(), false);
    // Listed by name ignoring case, as NTFS and Wine list them (the Linux layer sorts the same way).
    EXPECT_EQ(m_properties.getJarsInClasspath(), kList + joinPath(lib(), L"a.jar") + kList +
                                                     joinPath(lib(), L"B.JAR") + kList +
                                                     joinPath(lib(), L"c.Jar"));
}

TEST_F(Scan, JarsOfATreeDepthFirst) {
    // The trailing separator has to make no difference to the paths. Files and folders share one
    // listing by name, and a folder is entered where it stands in it: inside sub, deeper sorts
    // before s.jar, so d.jar comes out ahead of s.jar.
    addJarsToClasspath(m_properties, lib() + kSep, true);
    const std::wstring sub = joinPath(lib(), L"sub");
    EXPECT_EQ(m_properties.getJarsInClasspath(),
              kList + joinPath(lib(), L"a.jar") + kList + joinPath(lib(), L"B.JAR") + kList +
                  joinPath(lib(), L"c.Jar") + kList + joinPath(joinPath(sub, L"deeper"), L"d.jar") + kList +
                  joinPath(sub, L"s.jar") + kList + joinPath(joinPath(lib(), L"x.jar"), L"inner.jar"));
}

TEST_F(Scan, MissingEmptyOrEmptyNamedFoldersAddNoJars) {
    addJarsToClasspath(m_properties, m_dir.file(L"missing"), true);
    addJarsToClasspath(m_properties, m_dir.file(L"empty"), true);
    addJarsToClasspath(m_properties, L"", true);
    addJarsToClasspath(m_properties, L"", false);
    EXPECT_EQ(m_properties.getJarsInClasspath(), L"");
}

// Duplicates are kept: scanning the same folder twice lists its jar twice.
TEST_F(Scan, JarsAddUpOverSeveralKeys) {
    addJarsToClasspath(m_properties, joinPath(lib(), L"sub"), false);
    addJarsToClasspath(m_properties, joinPath(lib(), L"sub"), false);
    EXPECT_EQ(m_properties.getJarsInClasspath(), kList + joinPath(joinPath(lib(), L"sub"), L"s.jar") + kList +
                                                     joinPath(joinPath(lib(), L"sub"), L"s.jar"));
}

TEST_F(Scan, RelativeFolderAgainstTheCurrentDirectory) {
    // The current directory belongs to the whole process, so it is put back before the results are
    // checked.
    const std::wstring previous = platform::getCurrentDirectory();
    ASSERT_TRUE(platform::changeDirectory(m_dir.path()));
    addJarsToClasspath(m_properties, L"lib", false);
    addLibraryPathDirs(m_properties, L"lib", true);
    platform::changeDirectory(previous);
    // The paths keep the relative prefix as it was given, so they are good only as long as the
    // current directory stays the same.
    EXPECT_EQ(m_properties.getJarsInClasspath(), kList + L"lib" + kSep + L"a.jar" + kList + L"lib" + kSep +
                                                     L"B.JAR" + kList + L"lib" + kSep + L"c.Jar");
    EXPECT_EQ(m_properties.getLibraryPath(), kList + L"lib" + kList + L"lib" + kSep + L"sub" + kList +
                                                 L"lib" + kSep + L"sub" + kSep + L"deeper" + kList + L"lib" +
                                                 kSep + L"x.jar");
}

TEST_F(Scan, LibraryFolderAloneWhetherItExistsOrNot) {
    addLibraryPathDirs(m_properties, lib(), false);
    // A named folder is added without a check that it exists, so the missing one appears twice,
    // once for each mode. An empty name adds nothing in either mode.
    addLibraryPathDirs(m_properties, m_dir.file(L"missing"), false);
    addLibraryPathDirs(m_properties, m_dir.file(L"missing"), true);
    addLibraryPathDirs(m_properties, L"", false);
    addLibraryPathDirs(m_properties, L"", true);
    EXPECT_EQ(m_properties.getLibraryPath(),
              kList + lib() + kList + m_dir.file(L"missing") + kList + m_dir.file(L"missing"));
}

TEST_F(Scan, LibraryTreeEachFolderBeforeItsSubFolders) {
    m_dir.makeDir(L"native/a/c");
    m_dir.makeDir(L"native/b");
    m_dir.write(L"native/a/file.dll", "");
    const std::wstring native = m_dir.file(L"native");
    addLibraryPathDirs(m_properties, native, true);
    EXPECT_EQ(m_properties.getLibraryPath(), kList + native + kList + joinPath(native, L"a") + kList +
                                                 joinPath(joinPath(native, L"a"), L"c") + kList +
                                                 joinPath(native, L"b"));
}

// A link back up the tree would make a scan that follows links endless: links are never descended into. A
// linked folder is on the library path all the same; a link to a folder named like a jar is not a jar.
TEST_F(Scan, LinksAreNotFollowed) {
    // With an error code a refused link comes back as a value instead of an exception, so the test
    // can be skipped where links are not permitted.
    std::error_code error;
    std::filesystem::create_directory_symlink(std::filesystem::path(lib()),
                                              std::filesystem::path(lib()) / "loop", error);
    if (error) {
        GTEST_SKIP() << "this system cannot make a folder link here: " << error.message();
    }
    std::filesystem::create_directory_symlink(std::filesystem::path(joinPath(lib(), L"sub")),
                                              std::filesystem::path(lib()) / "linked.jar");
    addLibraryPathDirs(m_properties, joinPath(lib(), L"sub"), true);
    addJarsToClasspath(m_properties, lib(), true);
    addLibraryPathDirs(m_properties, lib(), true);
    const std::wstring sub = joinPath(lib(), L"sub");
    // sub and deeper appear twice, first from the scan of sub alone and again from the scan of
    // lib. Nothing is listed below linked.jar or loop, which shows that neither was entered.
    EXPECT_EQ(m_properties.getLibraryPath(),
              kList + sub + kList + joinPath(sub, L"deeper") + kList + lib() + kList +
                  joinPath(lib(), L"linked.jar") + kList + joinPath(lib(), L"loop") + kList + sub + kList +
                  joinPath(sub, L"deeper") + kList + joinPath(lib(), L"x.jar"));
    // A jar reached through a link would carry the link's name in its path, as in loop/a.jar, so
    // these searches catch a followed link as well as a link taken for a jar.
    EXPECT_EQ(m_properties.getJarsInClasspath().find(L"loop"), std::wstring::npos);
    EXPECT_EQ(m_properties.getJarsInClasspath().find(L"linked.jar"), std::wstring::npos);
}

} // namespace
