#pragma once

// What the launcher's fault tests share: a scratch folder of real files, and a watch on the failure report
// (ReportCapture) so that a failure can be seen in the test's own process (its text and its exit code).

#include "../support/ReportCapture.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <atomic>
#include <filesystem>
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

} // namespace faults
