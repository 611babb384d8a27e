#pragma once

#include "core/ErrorReporting.h"

#include <functional>
#include <string>

// Watches the failure report in-process: while it lives, a report is recorded instead of shown and the exit
// throws ReportedExit, so a test sees the text and the code.
class ReportCatcher {
public:
    ReportCatcher() : m_previous(setReportOutput({&record, &exitByThrowing})) {
        s_text.clear();
        s_title.clear();
        s_style = 0;
    }
    ~ReportCatcher() { setReportOutput(m_previous); }

    ReportCatcher(const ReportCatcher&) = delete;
    ReportCatcher& operator=(const ReportCatcher&) = delete;

    // Runs work; returns the exit code of the report it ended in, or -1 when it returned normally.
    int run(const std::function<void()>& work) {
        try {
            work();
        } catch (const ReportedExit& exit) {
            return exit.code;
        }
        return -1;
    }

    const std::wstring& text() const { return s_text; }
    const std::wstring& title() const { return s_title; }
    unsigned style() const { return s_style; }

private:
    static void record(const std::wstring& text, const std::wstring& title, unsigned style) {
        s_text = text;
        s_title = title;
        s_style = style;
    }
    [[noreturn]] static void exitByThrowing(int code) { throw ReportedExit{code}; }

    static inline std::wstring s_text;
    static inline std::wstring s_title;
    static inline unsigned s_style = 0;
    ReportOutput m_previous;
};
