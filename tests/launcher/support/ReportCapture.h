#pragma once

// Watches the failure report in the test's own process: while a ReportCapture lives, every box the report
// would show is recorded instead and the exit throws ReportedExit, so a test sees the text, title, style and
// exit code. Afterwards the report's output and the default error settings are put back.

#include "base/ErrorReporting.h"
#include "base/Messages.h"

#include <functional>
#include <string>
#include <vector>

// One box the report showed.
struct ShownBox {
    std::wstring text;
    std::wstring title;
    unsigned style = 0;
};

// What one piece of work ended in: the last box it showed and the exit code it asked for.
struct Report {
    bool shown = false;
    std::wstring text;
    std::wstring title;
    unsigned style = 0;
    int exitCode = -1; // -1: the work returned without asking for an exit
};

class ReportCapture {
public:
    ReportCapture() : m_previous(setReportOutput({&record, &exitByThrowing, &recordOffer})) { clear(); }
    ~ReportCapture() {
        setReportOutput(m_previous);
        setErrorDefaultText(basemsg::kErrorDefaultText);
        setErrorShowDetail(true);
    }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    // Runs work and returns the report it ended in; what it showed is added to boxes() and exitCodes().
    Report run(const std::function<void()>& work) {
        const std::size_t firstBox = s_boxes.size();
        Report report;
        try {
            work();
        } catch (const ReportedExit& exit) {
            report.exitCode = exit.code;
        }
        if (s_boxes.size() > firstBox) {
            const ShownBox& last = s_boxes.back();
            report.shown = true;
            report.text = last.text;
            report.title = last.title;
            report.style = last.style;
        }
        return report;
    }

    // Every box shown and every exit asked for since the capture began or was last cleared, in order.
    const std::vector<ShownBox>& boxes() const { return s_boxes; }
    const std::vector<int>& exitCodes() const { return s_exitCodes; }
    // The pages offered (the box asking Yes or No is among boxes(), with style 52), in order.
    const std::vector<std::wstring>& offeredPages() const { return s_offeredPages; }
    void clear() {
        s_boxes.clear();
        s_exitCodes.clear();
        s_offeredPages.clear();
    }

private:
    static void record(const std::wstring& text, const std::wstring& title, unsigned style) {
        s_boxes.push_back({text, title, style});
    }
    static void recordOffer(const std::wstring& text, const std::wstring& title, const std::wstring& url) {
        s_boxes.push_back({text, title, kYesNoWarning});
        s_offeredPages.push_back(url);
    }
    [[noreturn]] static void exitByThrowing(int code) {
        s_exitCodes.push_back(code);
        throw ReportedExit{code};
    }

    static inline std::vector<ShownBox> s_boxes;
    static inline std::vector<int> s_exitCodes;
    static inline std::vector<std::wstring> s_offeredPages;
    static constexpr unsigned kYesNoWarning = 52; // MB_YESNO | MB_ICONWARNING, as the box asks
    ReportOutput m_previous;
};
