// The failure report: one warning box titled with the executable's path, then exit code 1.
#include "core/ErrorReporting.h"

#include "core/Messages.h"
#include "platform/Process.h"

#include <cstdlib>

std::wstring g_errorDefaultText = coremsg::kErrorDefaultText;
bool g_errorShowDetail = true;

namespace {

ReportOutput g_reportOutput{&platform::showMessageBox, &platform::exitProcess};

[[noreturn]] void exitWithFailure() {
    g_reportOutput.exitProcess(1);
    // Only a replaced exit can come back here; the process must still end.
    std::exit(1);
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
    if (g_errorShowDetail) {
        g_reportOutput.showMessage(g_errorDefaultText + L" " + message, platform::getModuleFileName(),
                                   platform::kMessageBoxWarning);
    } else {
        showDefaultError();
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
