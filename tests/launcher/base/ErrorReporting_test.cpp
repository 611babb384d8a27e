// The failure reporting mechanism: the two handler forms, the default text and detail settings, the box.
#include "../support/ReportingFixture.h"
#include "platform/Process.h"

#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// Makes operations fail inside guarded() and checks the one message box each failure leads to. The
// fixture's reportOf runs an action and gives back the box it caused, so a test reads text, title
// and style without a window. A table covers handler form, context, kind of throw and detail
// setting; the tests after it cover nesting, return values and the two settings. Those settings
// are globals, so a test changes them before the failure and relies on the fixture to restore
// them.
const wchar_t* const kContext = L"Error while doing the work.";

// What fails inside a guarded operation.
const std::function<void()> kThrowsMessage = [] { fail(L"Cannot create Java VM."); };
// Throws a bare wide string pointer, not an exception object; the table expects its text to be
// treated as a message like that of fail().
const std::function<void()> kThrowsLiteral = [] { throw L"A literal message."; };
// The what() text of this exception is never expected in a box: the context stands in for it.
const std::function<void()> kThrowsBadAlloc = [] { throw std::bad_alloc(); };
// One more than max_size() makes the library throw std::length_error before it allocates anything.
const std::function<void()> kThrowsLengthError = [] { std::wstring().resize(std::wstring().max_size() + 1); };
const std::function<void()> kThrowsInteger = [] { throw 42; };

// One table row. A null context stands for an operation that gives none; a throw without a message
// then leaves the default text alone.
struct FormCase {
    const char* name;
    HandlerForm form;
    const wchar_t* context;
    std::function<void()> failure;
    bool showDetail;
    const wchar_t* expectedText;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name; otherwise it would
// dump the bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

class HandlerForms : public ReportingTest, public testing::WithParamInterface<FormCase> {};

TEST_P(HandlerForms, ShowTheExpectedText) {
    const FormCase& c = GetParam();
    // Set before the guarded call, because the text is put together when the failure is reported.
    setErrorShowDetail(c.showDetail);
    const Box box = reportOf([&] { guarded(c.form, c.context, c.failure); });
    EXPECT_EQ(box.text, c.expectedText);
    // The number itself is pinned here, while BoxIsTitledWithExecutablePathAndWarns compares the
    // style with the named constant, so a changed constant fails this test.
    EXPECT_EQ(box.style, 48u);
}

// The passing form adds the message to the default text, or the context where there is no message;
// the replacing form adds the context even when there is a message. With detail off just the
// default text is left. The last argument makes each row's name part of the test name, so names
// must be unique and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Table, HandlerForms,
    testing::Values(FormCase{"PassingShowsMessage", HandlerForm::passing, kContext, kThrowsMessage, true,
                             L"Error in Java launcher. Cannot create Java VM."},
                    FormCase{"PassingShowsLiteralMessage", HandlerForm::passing, kContext, kThrowsLiteral,
                             true, L"Error in Java launcher. A literal message."},
                    FormCase{"PassingWithoutMessageShowsContext", HandlerForm::passing, kContext,
                             kThrowsBadAlloc, true, L"Error in Java launcher. Error while doing the work."},
                    FormCase{"PassingLengthErrorShowsContext", HandlerForm::passing, kContext,
                             kThrowsLengthError, true,
                             L"Error in Java launcher. Error while doing the work."},
                    FormCase{"PassingAnyOtherThrowShowsContext", HandlerForm::passing, kContext,
                             kThrowsInteger, true, L"Error in Java launcher. Error while doing the work."},
                    FormCase{"PassingWithoutContextShowsDefaultAlone", HandlerForm::passing, nullptr,
                             kThrowsBadAlloc, true, L"Error in Java launcher."},
                    FormCase{"PassingWithoutContextStillShowsMessage", HandlerForm::passing, nullptr,
                             kThrowsMessage, true, L"Error in Java launcher. Cannot create Java VM."},
                    FormCase{"ReplacingDropsMessage", HandlerForm::replacing, kContext, kThrowsMessage, true,
                             L"Error in Java launcher. Error while doing the work."},
                    FormCase{"ReplacingWithoutMessage", HandlerForm::replacing, kContext, kThrowsBadAlloc,
                             true, L"Error in Java launcher. Error while doing the work."},
                    FormCase{"DetailOffPassingMessage", HandlerForm::passing, kContext, kThrowsMessage, false,
                             L"Error in Java launcher."},
                    FormCase{"DetailOffPassingWithoutMessage", HandlerForm::passing, kContext,
                             kThrowsBadAlloc, false, L"Error in Java launcher."},
                    FormCase{"DetailOffReplacing", HandlerForm::replacing, kContext, kThrowsMessage, false,
                             L"Error in Java launcher."}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST_F(ReportingTest, BoxIsTitledWithExecutablePathAndWarns) {
    const Box box = reportOf([] { showErrorAndExit(L"x"); });
    EXPECT_EQ(box.title, platform::getModuleFileName());
    // Two empty strings would pass the comparison above, so the title is also checked for content.
    EXPECT_FALSE(box.title.empty());
    EXPECT_EQ(box.style, platform::kMessageBoxWarning);
}

TEST_F(ReportingTest, InnermostGuardedOperationDecides) {
    // The outer form is passing and would show "Raised inside." if the failure reached it; the
    // inner replacing form has already reported its own context.
    const Box box = reportOf([] {
        guarded(HandlerForm::passing, L"Outer context.",
                [] { guarded(HandlerForm::replacing, L"Inner context.", [] { fail(L"Raised inside."); }); });
    });
    EXPECT_EQ(box.text, L"Error in Java launcher. Inner context.");
}

TEST_F(ReportingTest, OuterOperationSeesFailuresOutsideInnerOnes) {
    // The inner operation ends normally before fail() runs, so its passing form has no say and the
    // outer replacing form drops the message.
    const Box box = reportOf([] {
        guarded(HandlerForm::replacing, L"Outer context.", [] {
            guarded(HandlerForm::passing, L"Inner context.", [] {});
            fail(L"Raised outside the inner operation.");
        });
    });
    EXPECT_EQ(box.text, L"Error in Java launcher. Outer context.");
}

TEST_F(ReportingTest, GuardedGivesBackTheResult) {
    EXPECT_EQ(guarded(HandlerForm::passing, kContext, [] { return std::wstring(L"value"); }), L"value");
    EXPECT_EQ(guarded(HandlerForm::replacing, kContext, [] { return 7; }), 7);
    // Success must leave no box behind, whichever form is used.
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ReportingTest, DefaultTextReplacedForLaterFailures) {
    const Box before = reportOf([] { showErrorAndExit(L"First."); });
    setErrorDefaultText(L"Tool failed.");
    // Clears the first box so that the second report is not mixed up with it.
    clearReports();
    const Box after = reportOf([] { showErrorAndExit(L"Second."); });
    EXPECT_EQ(before.text, L"Error in Java launcher. First.");
    EXPECT_EQ(after.text, L"Tool failed. Second.");
}

TEST_F(ReportingTest, DefaultTextGivenItselfStaysTheSame) {
    setErrorDefaultText(L"Custom.");
    // The argument is the global itself; a setter that emptied the global before reading its
    // argument would lose the text.
    setErrorDefaultText(g_errorDefaultText);
    EXPECT_EQ(g_errorDefaultText, L"Custom.");
}

TEST_F(ReportingTest, DefaultErrorAndExitIgnoresDetail) {
    // Detail is switched on explicitly, so the bare default text comes from the function and not
    // from the setting.
    setErrorShowDetail(true);
    EXPECT_EQ(reportOf([] { showDefaultErrorAndExit(); }).text, L"Error in Java launcher.");
}

TEST_F(ReportingTest, DefaultErrorShowsAndReturns) {
    showDefaultError();
    // Stops the test when there is no box, since front() on an empty container is undefined.
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().front().text, L"Error in Java launcher.");
    EXPECT_TRUE(exitCodes().empty());
}

TEST_F(ReportingTest, StartsWithDefaultSettings) {
    // The values the process starts with, restored by the fixture after every test.
    EXPECT_EQ(g_errorDefaultText, L"Error in Java launcher.");
    EXPECT_TRUE(g_errorShowDetail);
}

} // namespace
