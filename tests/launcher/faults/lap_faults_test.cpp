// A .lap file that cannot be read as a file (a folder, a broken link, a link loop, a FIFO without a writer, a
// file locked by another program) ends the launcher with "Could not open file " and the file's name and exit
// code 1; a file just below the 16 MiB limit loads without trouble, a single line of that size is refused
// with a message, and a file above the limit is refused unread.

#include "base/Messages.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "FaultSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr const wchar_t* kExecutableName = L"Tool.exe";
#else
constexpr const wchar_t* kExecutableName = L"Tool";
#endif

int g_selections = 0;

const JVM* countSelection(Properties&) {
    ++g_selections;
    return nullptr;
}

bool fixedMemory(platform::MemoryStatus& status) {
    status.totalPhysical = 8ULL << 30;
    status.availablePhysical = 2ULL << 30;
    return true;
}

class LapFault : public ::testing::Test {
protected:
    void SetUp() override {
        g_selections = 0;
        m_properties.setFullPathAndNameOfExe(m_scratch.wide(kExecutableName));
    }

    std::filesystem::path lapPath() const { return m_scratch.path() / "Tool.lap"; }
    std::wstring lapName() const { return m_scratch.wide(L"Tool.lap"); }
    std::wstring cannotOpen() const {
        return std::wstring(basemsg::kErrorDefaultText) + L" Could not open file " + lapName();
    }

    Report load() {
        return m_watch.run([this] {
            PropertiesFile file(m_properties, {countSelection, fixedMemory});
            file.load();
        });
    }

    void expectCannotOpen(const Report& report) {
        EXPECT_TRUE(report.shown);
        EXPECT_EQ(report.text, cannotOpen());
        EXPECT_EQ(report.exitCode, 1);
        EXPECT_EQ(g_selections, 0);
    }

    faults::Scratch m_scratch;
    ReportCapture m_watch;
    Properties m_properties;
};

TEST_F(LapFault, FolderInPlaceOfTheFile) {
    std::filesystem::create_directory(lapPath());
    expectCannotOpen(load());
}

// A link whose target is missing, and two links that point at each other.
TEST_F(LapFault, BrokenLinksInPlaceOfTheFile) {
    std::error_code error;
    std::filesystem::create_symlink(m_scratch.path() / "missing.lap", lapPath(), error);
    if (error) {
        GTEST_SKIP() << "symbolic links cannot be made here: " << error.message();
    }
    expectCannotOpen(load());

    std::filesystem::remove(lapPath());
    std::filesystem::create_symlink(m_scratch.path() / "other.lap", lapPath());
    std::filesystem::create_symlink(lapPath(), m_scratch.path() / "other.lap");
    expectCannotOpen(load());
}

#ifdef _WIN32
// Another program holds the file open without sharing it: the launcher's shared open is refused.
TEST_F(LapFault, FileLockedByAnotherHandle) {
    std::ofstream(lapPath()) << "movra.main.class=a.B\n";
    HANDLE handle = CreateFileW(lapName().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const Report report = load();
    CloseHandle(handle);
    expectCannotOpen(report);
}
#else
// Opening a FIFO for reading waits for a writer; the launcher must not wait for one that never comes. The
// load runs on a thread of its own; if it is still waiting after the grace time, the test opens the FIFO for
// writing so that the thread can end, and fails.
TEST_F(LapFault, FifoWithoutWriter) {
    ASSERT_EQ(::mkfifo(lapPath().c_str(), 0600), 0);
    auto loading = std::async(std::launch::async, [this] { return load(); });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int writer = ::open(lapPath().c_str(), O_WRONLY);
        ::close(writer);
        loading.wait();
        FAIL() << "loading a .lap that is a FIFO without a writer waits for a writer forever";
    }
    expectCannotOpen(loading.get());
}
#endif

// Just below the size limit: comment lines, with an option line now and then that uses a variable, and the
// main class at the end: every entry is applied, the selection runs once, nothing is reported.
TEST_F(LapFault, FileJustBelowTheSizeLimitLoads) {
    const std::string last = "movra.main.class=big.Main\n";
    const std::size_t target = PropertiesFile::kMaxFileSize - last.size();
    const std::string padding = "# " + std::string(76, 'p') + "\n";
    std::size_t written = 0;
    int options = 0;
    {
        std::ofstream out(lapPath(), std::ios::binary);
        for (std::size_t line = 0; written + padding.size() <= target; ++line) {
            const std::string text =
                line % 5000 == 0 ? "-Dbig." + std::to_string(options++) + "=${SELF_HOME}\n" : padding;
            out << text;
            written += text.size();
        }
        out << std::string(target - written, '\n') << last;
    }
    ASSERT_EQ(std::filesystem::file_size(lapPath()), PropertiesFile::kMaxFileSize);
    const Report report = load();
    EXPECT_FALSE(report.shown) << std::string(report.text.begin(), report.text.end());
    EXPECT_EQ(g_selections, 1);
    EXPECT_EQ(m_properties.getMainClass(), L"big.Main");
    ASSERT_EQ(m_properties.getJavaSystemProperties().size(), static_cast<std::size_t>(options));
    EXPECT_EQ(m_properties.getJavaSystemProperties().back(),
              L"-Dbig." + std::to_wstring(options - 1) + L"=" + m_properties.getSelfHomePath());
}

// One line as long as the size limit allows is far beyond the line limit: refused with a message that names
// the line and the file.
TEST_F(LapFault, SingleLineAtTheSizeLimitIsRefused) {
    {
        std::ofstream out(lapPath(), std::ios::binary);
        out << "movra.main.class=" << std::string(PropertiesFile::kMaxFileSize - 17, 'x');
    }
    const Report report = load();
    EXPECT_TRUE(report.shown);
    EXPECT_EQ(report.text, std::wstring(basemsg::kErrorDefaultText) + L" Line 1 of " + lapName() +
                               L" is longer than 4999 characters.");
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_EQ(g_selections, 0);
}

// One byte above the limit, and a sparse file of 1 GiB (which would take seconds and gigabytes to read): both
// refused by their size, with the file and the limit named, before the selection.
TEST_F(LapFault, FileAboveTheSizeLimitIsRefusedUnread) {
    for (const std::uint64_t size : {PropertiesFile::kMaxFileSize + 1, std::uint64_t{1} << 30}) {
        {
            std::ofstream out(lapPath(), std::ios::binary | std::ios::trunc);
            out << "movra.main.class=a.B\n";
        }
        std::filesystem::resize_file(lapPath(), size);
        const Report report = load();
        EXPECT_EQ(report.text, std::wstring(basemsg::kErrorDefaultText) + L" The configuration file " +
                                   lapName() + L" is larger than 16 MiB.")
            << size;
        EXPECT_EQ(report.exitCode, 1);
        EXPECT_EQ(g_selections, 0);
        EXPECT_EQ(m_properties.getMainClass(), L"");
    }
}

} // namespace
