#pragma once

// base/, below the launcher's other folders (platform/ aside): failure reporting (here), the debug trace's
// writer, the messages of the run and its reports, and the text helpers. Uses platform/ alone.

#include <string>
#include <utility>

// Failure reporting: every failure of the launcher ends in one warning message box titled with the
// executable's path, then exit code 1. A failure is thrown as a std::wstring holding its message; any other
// exception is a failure without a message. Operations that report their own failures wrap their work in
// guarded().

// The process-wide error text settings; changed only while the configuration is applied.
extern std::wstring g_errorDefaultText; // "Error in Java launcher." at start
extern bool g_errorShowDetail;          // true at start

// Replaces g_errorDefaultText with a copy of text (nothing happens when text is the global itself).
void setErrorDefaultText(const std::wstring& text);
void setErrorShowDetail(bool flag);

// Shows the default text, a blank and message (the default text alone when detail is off) and ends the
// process.
[[noreturn]] void showErrorAndExit(const std::wstring& message);
// Shows the report of showErrorAndExit and offers the web page url where what was missing can be had: the
// output asks whether to open it (a box with Yes and No) or, where it cannot ask, shows the address on a line
// after the text. An address that is not http:// or https:// is only shown, never opened. Ends the process.
[[noreturn]] void showErrorOfferingPageAndExit(const std::wstring& message, const std::wstring& url);
// Shows the default text alone, whatever the detail setting, and ends the process.
[[noreturn]] void showDefaultErrorAndExit();
// Shows the default text alone and returns.
void showDefaultError();

// Throws a launcher failure carrying message.
[[noreturn]] inline void fail(const std::wstring& message) {
    throw message;
}

// A failure whose report offers the web page url (see showErrorOfferingPageAndExit).
struct FailureWithPage {
    std::wstring message;
    std::wstring url;
};
[[noreturn]] inline void failOfferingPage(const std::wstring& message, const std::wstring& url) {
    throw FailureWithPage{message, url};
}

// How a guarded operation reports what fails inside it.
enum class HandlerForm {
    passing,   // a failure's own message (and page) is shown; one without a message shows the context message
    replacing, // every failure shows the context message; a message raised inside is dropped
};

// Reports a failure caught by a guarded operation (the current exception) and ends the process.
// context may be null: the operation has no context message, and the default text is shown alone.
[[noreturn]] void reportCurrentFailure(HandlerForm form, const wchar_t* context);

// Where the report goes. Tests replace it so that reporting can be watched in-process; their exit throws
// ReportedExit, which guarded() lets pass so that outer guarded operations do not report a second time.
struct ReportOutput {
    void (*showMessage)(const std::wstring& text, const std::wstring& title, unsigned style);
    void (*exitProcess)(int code);
    // Shows text (which ends in the question) asking Yes or No, and opens url on Yes; null where the output
    // cannot ask, which then shows the address after the text.
    void (*offerPage)(const std::wstring& text, const std::wstring& title, const std::wstring& url) = nullptr;
};
// Installs output and returns the one in force before.
ReportOutput setReportOutput(ReportOutput output);

// Thrown only by a test's replacement exit; never caught by guarded().
struct ReportedExit {
    int code;
};

// Runs work and returns its result; any failure that escapes it is reported by the given form and ends the
// process, so the innermost guarded operation decides what the user sees.
template <typename Work> decltype(auto) guarded(HandlerForm form, const wchar_t* context, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const ReportedExit&) {
        throw;
    } catch (...) {
        reportCurrentFailure(form, context);
    }
}
