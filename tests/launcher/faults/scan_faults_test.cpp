// Jar and library folders that hold loops of links: a link to the folder itself, to its parent, to an
// ancestor further up, and two links that point at each other. A recursive scan ends, lists every real jar
// and folder once and every link to a folder once (without going through it), and reports nothing.
//
// On Linux the test makes the links itself. Under Wine a Windows program cannot make them, so the end-to-end
// case of this folder makes them with ln -s and names the folder in MOVRA_FAULTS_LINK_LOOP.

#include "config/ClasspathScan.h"
#include "config/Properties.h"
#include "FaultSupport.h"
#include "platform/Process.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

// lib/a.jar, lib/sub/b.jar, lib/sub/deeper/c.jar and the loops.
[[maybe_unused]] void makeLinkLoops(const fs::path& lib) {
    fs::create_directories(lib / "sub" / "deeper");
    std::ofstream(lib / "a.jar").put('x');
    std::ofstream(lib / "sub" / "b.jar").put('x');
    std::ofstream(lib / "sub" / "deeper" / "c.jar").put('x');
    fs::create_directory_symlink(".", lib / "self");
    fs::create_directory_symlink("..", lib / "sub" / "up");
    fs::create_directory_symlink(lib, lib / "sub" / "deeper" / "top");
    fs::create_directory_symlink(lib / "pong", lib / "ping");
    fs::create_directory_symlink(lib / "ping", lib / "pong");
}

class LinkLoop : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring given = platform::getEnvironmentVariable(L"MOVRA_FAULTS_LINK_LOOP");
        if (!given.empty()) {
            m_lib = given;
            return;
        }
#ifdef _WIN32
        GTEST_SKIP() << "Wine cannot make links: the end-to-end case of this folder makes them and runs this";
#else
        makeLinkLoops(m_scratch.path() / "lib");
        m_lib = m_scratch.wide(L"lib");
#endif
    }

    std::wstring below(const std::wstring& relative) const {
        std::wstring path = m_lib + platform::kPathSeparator + relative;
        for (wchar_t& c : path) {
            if (c == L'/') {
                c = platform::kPathSeparator;
            }
        }
        return path;
    }

    faults::Scratch m_scratch;
    ReportCapture m_watch;
    std::wstring m_lib;
};

TEST_F(LinkLoop, JarScanEndsWithEveryJarOnce) {
    Properties properties;
    const Report report = m_watch.run([&] { addJarsToClasspath(properties, m_lib, true); });
    EXPECT_FALSE(report.shown);
    const std::wstring sep(1, platform::kPathListSeparator);
    EXPECT_EQ(properties.getJarsInClasspath(),
              sep + below(L"a.jar") + sep + below(L"sub/b.jar") + sep + below(L"sub/deeper/c.jar"));
}

// The links that lead to a folder are on the path themselves; ping and pong lead nowhere.
TEST_F(LinkLoop, LibraryScanEndsWithEveryFolderOnce) {
    Properties properties;
    const Report report = m_watch.run([&] { addLibraryPathDirs(properties, m_lib, true); });
    EXPECT_FALSE(report.shown);
    const std::wstring sep(1, platform::kPathListSeparator);
    EXPECT_EQ(properties.getLibraryPath(), sep + m_lib + sep + below(L"self") + sep + below(L"sub") + sep +
                                               below(L"sub/deeper") + sep + below(L"sub/deeper/top") + sep +
                                               below(L"sub/up"));
}

} // namespace
