#pragma once

// Helpers of the configuration tests: real temporary folders and files, and a watch on the failure report
// (ReportCapture).

#include "../support/ReportCapture.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <atomic>
#include <filesystem>
#include <fstream>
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

} // namespace cfgtest
