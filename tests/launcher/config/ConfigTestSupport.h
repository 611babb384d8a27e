#pragma once

// Helpers of the configuration tests: real temporary folders and files, and a watch on the failure report.

#include "core/ErrorReporting.h"
#include "core/Messages.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

namespace cfgtest {

// The text with every character beyond ASCII as "?", for test names and messages.
inline std::string ascii(const std::wstring& text) {
    std::string result;
    for (const wchar_t c : text) {
        result += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return result;
}

// path + separator + name, with the launcher's own separator.
inline std::wstring joinPath(const std::wstring& path, const std::wstring& name) {
    return path + platform::kPathSeparator + name;
}

// A new empty folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0;; ++attempt) {
            m_path = base / ("movra-config-" + std::to_string(platform::getCurrentProcessId()) + "-" +
                             std::to_string(counter++));
            if (std::filesystem::create_directory(m_path)) {
                break;
            }
        }
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::wstring path() const { return m_path.wstring(); }
    std::wstring file(const std::wstring& name) const { return joinPath(path(), name); }

    // Writes bytes to the file name below the folder (sub-folders must exist).
    void write(const std::wstring& name, const std::string& bytes) const {
        std::ofstream out(m_path / name, std::ios::binary);
        out << bytes;
    }
    void makeDir(const std::wstring& name) const { std::filesystem::create_directories(m_path / name); }

private:
    std::filesystem::path m_path;
};

// What the failure report showed.
struct Report {
    bool shown = false;
    std::wstring text;
    std::wstring title;
    unsigned style = 0;
    int exitCode = -1;
};

// Replaces the report's box and exit while it lives, so a failure can be watched in the test's own process;
// puts back the default error settings afterwards.
class ReportWatch {
public:
    ReportWatch() {
        m_previous = setReportOutput({&showMessage, &exitProcess});
        current() = {};
    }
    ~ReportWatch() {
        setReportOutput(m_previous);
        setErrorDefaultText(coremsg::kErrorDefaultText);
        setErrorShowDetail(true);
    }
    ReportWatch(const ReportWatch&) = delete;
    ReportWatch& operator=(const ReportWatch&) = delete;

    // Runs work, which must end in a report; returns what was shown.
    Report expectReport(const std::function<void()>& work) {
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
    static void showMessage(const std::wstring& text, const std::wstring& title, unsigned style) {
        current().shown = true;
        current().text = text;
        current().title = title;
        current().style = style;
    }
    static void exitProcess(int code) {
        current().exitCode = code;
        throw ReportedExit{code};
    }

    ReportOutput m_previous{};
};

} // namespace cfgtest
