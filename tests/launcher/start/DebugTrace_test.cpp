/*
 * Checks the files that writeDebugLine and writeUnknownKeyLines leave on disk, byte for byte. The
 * fixture gives a test a folder of its own under the system's temporary folder; the test passes a
 * path in it to a writer and compares the result with contents(). Paths that cannot be opened must
 * neither fail the caller nor leave anything behind.
 */
#include "base/DebugTrace.h"
#include "config/UnknownKeyTrace.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

class DebugTraceTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("movra-trace-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that never reached TearDown left; the writers append, so an old trace
        // would spoil the comparison.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string contents(const fs::path& file) {
        // Binary mode keeps "\r\n" as two bytes; text mode on Windows would drop the "\r" and no
        // comparison with kLineEnd would match.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_dir;
};

TEST_F(DebugTraceTest, AppendsOneLinePerCallOldestFirst) {
    const fs::path file = m_dir / "trace.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first append.
    std::ofstream(file, std::ios::binary) << "earlier" << kLineEnd;
    writeDebugLine(file.wstring(), L"The chosen JVM: m_jvmPath=a,m_javaBundle=");
    writeDebugLine(file.wstring(), L"The properties chosen: m_mainClass=com.acme.Main");
    EXPECT_EQ(contents(file), std::string("earlier") + kLineEnd +
                                  "The chosen JVM: m_jvmPath=a,m_javaBundle=" + kLineEnd +
                                  "The properties chosen: m_mainClass=com.acme.Main" + kLineEnd);
}

TEST_F(DebugTraceTest, AFileInAMissingFolderIsSkippedSilently) {
    const fs::path file = m_dir / "missing" / "trace.txt";
    writeDebugLine(file.wstring(), L"nothing");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(DebugTraceTest, APathBelowARegularFileIsSkippedSilently) {
    const fs::path blocker = m_dir / "plain";
    std::ofstream(blocker) << "x";
    writeDebugLine((blocker / "trace.txt").wstring(), L"nothing");
    EXPECT_EQ(contents(blocker), "x");
}

// In file order whatever the order they were noted in, with a hint where a key is near.
TEST_F(DebugTraceTest, UnknownKeysOneLineEachInFileOrder) {
    const fs::path file = m_dir / "trace.txt";
    writeUnknownKeyLines(file.wstring(), {{9, L"movra.from.variable"}, {3, L"movra.main.clas"}});
    // An empty list must add nothing, not even a line end.
    writeUnknownKeyLines(file.wstring(), {});
    EXPECT_EQ(contents(file), std::string("Unknown key on line 3, ignored: movra.main.clas (did you mean "
                                          "movra.main.class?)") +
                                  kLineEnd + "Unknown key on line 9, ignored: movra.from.variable" +
                                  kLineEnd);
}

TEST_F(DebugTraceTest, ACharacterTheFileCannotHoldDoesNotLoseTheLine) {
    const fs::path file = m_dir / "trace.txt";
    writeDebugLine(file.wstring(), L"a\u00e9b\u0416c");
    writeDebugLine(file.wstring(), L"next");
#ifdef _WIN32
    // The literals are split because a hex escape takes every hex digit after it: "\xe9b" would be
    // read as one escape.
    EXPECT_EQ(contents(file), std::string("a\xe9"
                                          "b?c") +
                                  kLineEnd + "next" + kLineEnd);
#else
    EXPECT_EQ(contents(file), std::string("a\xc3\xa9"
                                          "b\xd0\x96"
                                          "c") +
                                  kLineEnd + "next" + kLineEnd);
#endif
}

} // namespace
