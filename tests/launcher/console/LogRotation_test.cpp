// The rotation of the log file that keeps a program's output: where a piece of output is cut, and how the old
// files move on.
#include "platform/LogRotation.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(LogRotation, APieceIsCutAtTheLastLineEndThatFits) {
    struct Case {
        std::uint64_t size;
        std::uint64_t max;
        const char* data;
        std::size_t fits;
    };
    for (const Case& c : {
             Case{0, 10, "abc\n", 4},            // fits whole
             Case{6, 10, "abc\n", 4},            // exactly fills the file
             Case{7, 10, "abc\n", 0},            // no line end fits: rotate first
             Case{2, 10, "ab\ncdefgh\nij\n", 3}, // the first line fits, the second would not
             Case{0, 4, "abcdefgh\n", 4},        // a line longer than a file is cut where the file is full
             Case{10, 10, "a\n", 0},             // a full file
         }) {
        EXPECT_EQ(platform::bytesBeforeRotation(c.size, c.max, c.data), c.fits) << c.data << " at " << c.size;
    }
}

TEST(LogRotation, OldFilesMoveOnAndTheOldestGoes) {
    std::vector<std::wstring> steps;
    const auto renameOver = [&](const std::wstring& from, const std::wstring& to) {
        steps.push_back(from + L">" + to);
    };
    const auto remove = [&](const std::wstring& name) { steps.push_back(L"-" + name); };
    platform::rotateLogFiles(L"t.log", 3, renameOver, remove);
    EXPECT_EQ(steps, (std::vector<std::wstring>{L"t.log.2>t.log.3", L"t.log.1>t.log.2", L"t.log>t.log.1"}));
    steps.clear();
    platform::rotateLogFiles(L"t.log", 0, renameOver, remove);
    EXPECT_EQ(steps, (std::vector<std::wstring>{L"-t.log"}));
}

} // namespace
