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

namespace {

TEST(LogRotation, ExactlyFillingTheRoomWithoutALineEndDoesNotRotate) {
    EXPECT_EQ(platform::bytesBeforeRotation(6, 10, "abcd"), 4u);
    EXPECT_EQ(platform::bytesBeforeRotation(0, 4, "abcd"), 4u);
}

TEST(LogRotation, AnUnfinishedLineWaitsForItsEnd) {
    struct Case {
        const char* data;
        std::uint64_t max;
        bool atEnd;
        std::size_t writable;
    };
    for (const Case& c : {
             Case{"abc\nde", 10, false, 4},     // the whole lines
             Case{"abcde", 10, false, 0},       // nothing finished yet
             Case{"abcdefghij", 10, false, 10}, // as long as a file: cut, as it can never fit whole
             Case{"abc\nde", 10, true, 6},      // at the end, everything
             Case{"", 10, true, 0},
         }) {
        EXPECT_EQ(platform::writableLogBytes(c.max, c.data, c.atEnd), c.writable) << c.data;
    }
}

// With more old files than move on, a rotation renames one file and removes one: the next number after the
// highest found, the one the count no longer keeps; a first rotation also clears older numbers.
TEST(LogRotation, ManyOldFilesTakeTheNextNumber) {
    std::vector<std::wstring> steps;
    std::vector<std::wstring> entries{L"t.log",   L"t.log.2",    L"t.log.30",
                                      L"t.log.x", L"t.log.3.gz", L"u.log.99"};
    platform::RotatedLogs logs(
        L"/var/log/t.log", 25,
        {.renameOver = [&](const std::wstring& from,
                           const std::wstring& to) { steps.push_back(from + L">" + to); },
         .remove = [&](const std::wstring& name) { steps.push_back(L"-" + name); },
         .folderEntries = [&] { return entries; }});
    logs.rotate();
    logs.rotate();
    EXPECT_EQ(steps, (std::vector<std::wstring>{L"-/var/log/t.log.2", L"/var/log/t.log>/var/log/t.log.31",
                                                L"-/var/log/t.log.6", L"/var/log/t.log>/var/log/t.log.32",
                                                L"-/var/log/t.log.7"}));
    steps.clear();
    platform::RotatedLogs few(
        L"t.log", platform::kShiftedLogFiles,
        {.renameOver = [&](const std::wstring& from,
                           const std::wstring& to) { steps.push_back(from + L">" + to); },
         .remove = [&](const std::wstring& name) { steps.push_back(L"-" + name); },
         .folderEntries = [&] { return entries; }});
    few.rotate();
    EXPECT_EQ(steps.size(), platform::kShiftedLogFiles);
    EXPECT_EQ(steps.back(), L"t.log>t.log.1");
}

} // namespace
