#pragma once

// What the launcher's fault tests share: a scratch folder of real files, and a watch on the failure report so
// that a failure can be seen in the test's own process (its text and its exit code).

#include "core/ErrorReporting.h"
#include "core/Messages.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace faults {

// A new empty folder below the system's temporary folder, removed with all it holds at the end.
class Scratch {
public:
    Scratch() {
        static std::atomic<int> counter{0};
        const auto base = std::filesystem::temp_directory_path();
        do {
            m_path = base / ("movra-faults-" + std::to_string(platform::getCurrentProcessId()) + "-" +
                             std::to_string(counter++));
        } while (!std::filesystem::create_directory(m_path));
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // A path below the folder in the launcher's own form.
    std::wstring wide(const std::wstring& name) const {
        return m_path.wstring() + platform::kPathSeparator + name;
    }

private:
    std::filesystem::path m_path;
};

// The report a failure ended in.
struct Report {
    bool shown = false;
    std::wstring text;
    int exitCode = -1; // -1: the work returned without a report
};

// While it lives, the report's box and exit are replaced: the text is kept and the exit throws ReportedExit.
class ReportWatch {
public:
    ReportWatch() : m_previous(setReportOutput({&show, &exit})) {}
    ~ReportWatch() {
        setReportOutput(m_previous);
        setErrorDefaultText(coremsg::kErrorDefaultText);
        setErrorShowDetail(true);
    }
    ReportWatch(const ReportWatch&) = delete;
    ReportWatch& operator=(const ReportWatch&) = delete;

    Report run(const std::function<void()>& work) {
        current() = {};
        try {
            work();
        } catch (const ReportedExit&) {
        }
        return current();
    }

private:
    static Report& current() {
        static Report report;
        return report;
    }
    static void show(const std::wstring& text, const std::wstring&, unsigned) {
        current().shown = true;
        current().text = text;
    }
    static void exit(int code) {
        current().exitCode = code;
        throw ReportedExit{code};
    }

    ReportOutput m_previous;
};

} // namespace faults
