// The failure report: one warning box titled with the executable's path, then exit code 1.
#include "base/ErrorReporting.h"

#include "base/Messages.h"
#include "platform/Process.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

std::wstring g_errorDefaultText = basemsg::kErrorDefaultText;
bool g_errorShowDetail = true;

namespace {

ReportOutput g_reportOutput{&platform::showMessageBox, &platform::exitProcess, platform::kOfferPageInBox};

[[noreturn]] void exitWithFailure() {
    g_reportOutput.exitProcess(1);
    // Only a replaced exit can come back here; the process must still end.
    std::exit(1);
}

// The text of a failure with message: the default text, then the message when detail is on.
std::wstring failureText(const std::wstring& message) {
    return g_errorShowDetail ? g_errorDefaultText + L" " + message : g_errorDefaultText;
}

bool isWebAddress(const std::wstring& url) {
    const auto startsWith = [&](std::wstring_view scheme) {
        return url.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), url.begin(), [](wchar_t s, wchar_t c) {
                   return s == (c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c);
               });
    };
    return startsWith(basemsg::kHttpScheme) || startsWith(basemsg::kHttpsScheme);
}

} // namespace

void setErrorDefaultText(const std::wstring& text) {
    if (&text != &g_errorDefaultText) {
        g_errorDefaultText = text;
    }
}

void setErrorShowDetail(bool flag) {
    g_errorShowDetail = flag;
}

void showDefaultError() {
    g_reportOutput.showMessage(g_errorDefaultText, platform::getModuleFileName(),
                               platform::kMessageBoxWarning);
}

void showErrorAndExit(const std::wstring& message) {
    g_reportOutput.showMessage(failureText(message), platform::getModuleFileName(),
                               platform::kMessageBoxWarning);
    exitWithFailure();
}

void showErrorOfferingPageAndExit(const std::wstring& message, const std::wstring& url) {
    const std::wstring text = failureText(message);
    const std::wstring title = platform::getModuleFileName();
    if (g_reportOutput.offerPage != nullptr && isWebAddress(url)) {
        g_reportOutput.offerPage(text + basemsg::kOfferPageStart + url + basemsg::kOfferPageEnd, title, url);
    } else {
        g_reportOutput.showMessage(text + basemsg::kPageAddressLine + url, title,
                                   platform::kMessageBoxWarning);
    }
    exitWithFailure();
}

void showDefaultErrorAndExit() {
    showDefaultError();
    exitWithFailure();
}

void reportCurrentFailure(HandlerForm form, const wchar_t* context) {
    if (form == HandlerForm::passing) {
        try {
            throw;
        } catch (const std::wstring& message) {
            showErrorAndExit(message);
        } catch (const FailureWithPage& failure) {
            showErrorOfferingPageAndExit(failure.message, failure.url);
        } catch (const wchar_t* message) {
            if (message != nullptr) {
                showErrorAndExit(message);
            }
        } catch (...) {
        }
    }
    if (context != nullptr) {
        showErrorAndExit(context);
    }
    showDefaultErrorAndExit();
}

ReportOutput setReportOutput(ReportOutput output) {
    const ReportOutput previous = g_reportOutput;
    g_reportOutput = output;
    return previous;
}
