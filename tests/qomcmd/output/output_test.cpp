// The result printers' layouts and verbosity rules, on vectors built with the library's field formatters.
#include "output/Output.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A record for the test formatters: how many pairs to make, or a negative count for "cannot build".
struct Pairs {
    int count;
};

// Makes field0 = 0, field1 = 1 and so on: name and value carry the same index, so a dropped or
// shifted row shows in the printed text. A count of 0 gives an empty vector, which is distinct
// from the null of a negative count.
NameValueVector* pairsFormatter(const void* record) {
    const int count = static_cast<const Pairs*>(record)->count;
    if (count < 0) {
        return nullptr;
    }
    NameValueVector* vector = nvvNew();
    for (int i = 0; i < count; ++i) {
        qomFmtU32(vector, ("field" + std::to_string(i)).c_str(), static_cast<std::uint32_t>(i));
    }
    return vector;
}

// Returns what the call wrote to stdout. The call must not throw, or the capture stays open and
// the next one cannot start.
template <class Call> std::string printed(Call call) {
    ::testing::internal::CaptureStdout();
    call();
    return ::testing::internal::GetCapturedStdout();
}

// Counts newline characters, so a last line without one is not counted.
int countLines(const std::string& text) {
    int lines = 0;
    for (const char c : text) {
        lines += c == '\n';
    }
    return lines;
}

// The row count follows the shorter side: 40 against 38 pairs gives 38 rows, the last being
// field37. The rows field38 and field39 exist on one side only and are dropped.
TEST(ResultPair, PrintsAsManyLinesAsTheShorterVector) {
    CommandContext context{};
    const Pairs forty{40};
    const Pairs thirtyEight{38};
    const std::string text =
        printed([&] { printResultPair(&context, "GetState", &forty, &thirtyEight, pairsFormatter); });
    EXPECT_EQ(text.rfind("\nResults for GetState\n\n", 0), 0u);
    // The heading holds three newlines: the one before the title, the one ending it and the blank
    // line. They are taken off to leave the rows.
    EXPECT_EQ(countLines(text) - 3, 38);
    EXPECT_NE(text.find("field37 = 37"), std::string::npos);
    EXPECT_EQ(text.find("field38"), std::string::npos);
}

// Pins the exact spacing, including the padding between the left value and the bar; the right
// value is followed directly by the newline.
TEST(ResultPair, LaysOutBothColumns) {
    CommandContext context{};
    const Pairs one{1};
    EXPECT_EQ(printed([&] { printResultPair(&context, "TestUnit", &one, &one, pairsFormatter); }),
              "\nResults for TestUnit\n\n"
              "                              field0 = 0                          |"
              "                               field0 = 0\n");
}

// Both orders are tried because a null on one side must suppress the heading and the other side's
// rows too.
TEST(ResultPair, NullFromEitherFormatterPrintsOneLine) {
    CommandContext context{};
    const Pairs some{3};
    const Pairs none{-1};
    EXPECT_EQ(printed([&] { printResultPair(&context, "GetInfo", &some, &none, pairsFormatter); }),
              "GetInfo: result formatter returned NULL\n");
    EXPECT_EQ(printed([&] { printResultPair(&context, "GetInfo", &none, &some, pairsFormatter); }),
              "GetInfo: result formatter returned NULL\n");
}

// Each line is two spaces, then the name right-aligned in 34 columns: field0 has 6 letters, so 28
// spaces of padding join the indent of 2.
TEST(Results, AlignsNamesIn34Columns) {
    CommandContext context{};
    const Pairs two{2};
    EXPECT_EQ(printed([&] { printResults(&context, "Delay", &two, pairsFormatter); }),
              "Results for Delay\n"
              "                              field0 = 0\n"
              "                              field1 = 1\n");
}

// The heading must not appear either, so the null has to be noticed before anything is printed.
TEST(Results, NullFormatterPrintsOnlyItsLine) {
    CommandContext context{};
    const Pairs none{-1};
    EXPECT_EQ(printed([&] { printResults(&context, "Delay", &none, pairsFormatter); }),
              "Delay: result formatter returned NULL\n");
}

// The name has 46 letters, more than the 34 columns, so it gets no padding. It is printed whole
// after the two-space indent, and the rest of the line moves right.
TEST(Results, ALongNameShiftsItsLine) {
    CommandContext context{};
    NameValueVector* vector = nvvNew();
    qomFmtU32(vector, "smartVolatileMemoryBackupSourceFailureExceeded", 1);
    EXPECT_EQ(printed([&] { printResultVector(&context, "GetState", vector); }),
              "Results for GetState\n  smartVolatileMemoryBackupSourceFailureExceeded = 1\n");
}

// The null message obeys the same limit as the arguments: at -1, 0 and 1 neither appears, at 2
// both do.
TEST(Invocation, PrintsOnlyAboveVerbosity1) {
    CommandContext context{};
    const Pairs one{1};
    const Pairs none{-1};
    for (const int verbosity : {-1, 0, 1}) {
        context.verbosity = verbosity;
        EXPECT_EQ(printed([&] { printInvocation(&context, "Delay", &one, pairsFormatter); }), "");
        EXPECT_EQ(printed([&] { printInvocation(&context, "Delay", &none, pairsFormatter); }), "");
    }
    context.verbosity = 2;
    EXPECT_EQ(printed([&] { printInvocation(&context, "Delay", &one, pairsFormatter); }),
              "Invoke Delay\n                        field0 = 0\n");
    EXPECT_EQ(printed([&] { printInvocation(&context, "Delay", &none, pairsFormatter); }),
              "Delay: args formatter returned NULL\n");
}

// The other tests leave the context zeroed, and verbosity 0 still prints results; -1 is the first
// value that silences them.
TEST(Results, NothingBelowVerbosity0) {
    CommandContext context{};
    context.verbosity = -1;
    const Pairs one{1};
    EXPECT_EQ(printed([&] { printResults(&context, "Delay", &one, pairsFormatter); }), "");
    EXPECT_EQ(printed([&] { printResultPair(&context, "Delay", &one, &one, pairsFormatter); }), "");
}

// Both labels have 6 letters, so each gets 22 spaces. The result code appears as its name, not its
// number.
TEST(StatusLines, RightAlignTheLabelIn28Columns) {
    CommandContext context{};
    EXPECT_EQ(printed([&] {
                  printStatusLine(&context, "GetLog", QOM_RESULT_SUCCESS);
                  printTargetLine(&context, "gen4sas:drive0");
              }),
              "                      GetLog = Success\n"
              "                      target = gen4sas:drive0\n");
}

} // namespace
