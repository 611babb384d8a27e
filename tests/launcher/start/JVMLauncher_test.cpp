/*
 * Checks the launcher as far as it gets without a running VM: its answer to console control
 * events, which launcher is current, and the report and exit code of a launch that fails. A
 * failure test first changes m_properties or m_jvm, then calls launch(), which runs a new
 * JVMLauncher under m_capture and stores the outcome in m_report. reported() therefore has meaning
 * only after launch().
 */
#include "../support/ReportCapture.h"
#include "config/JVM.h"
#include "config/Properties.h"
#include "platform/FileSystem.h"
#include "start/JVMLauncher.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct CtrlCase {
    unsigned long ctrlType;
    bool handled;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CtrlCase; otherwise a failing case is shown as raw bytes.
void PrintTo(const CtrlCase& c, std::ostream* out) {
    *out << "control type " << c.ctrlType;
}

class ConsoleCtrlHandlerTest : public testing::TestWithParam<CtrlCase> {};

TEST_P(ConsoleCtrlHandlerTest, HandlesTheFiveConsoleEventsOnly) {
    Properties properties;
    JVMLauncher launcher(properties);
    // Without a VM the exit request returns at once, so only the answer to Windows is seen here.
    EXPECT_EQ(JVMLauncher::consoleCtrlHandler(GetParam().ctrlType), GetParam().handled);
}

// Windows defines 0, 1, 2, 5 and 6 as Ctrl+C, Ctrl+Break, close, logoff and shutdown. The gap at 3
// and 4 and the values beyond 6 must be declined.
INSTANTIATE_TEST_SUITE_P(Events, ConsoleCtrlHandlerTest,
                         testing::Values(CtrlCase{0, true}, CtrlCase{1, true}, CtrlCase{2, true},
                                         CtrlCase{3, false}, CtrlCase{4, false}, CtrlCase{5, true},
                                         CtrlCase{6, true}, CtrlCase{7, false}, CtrlCase{0xFFFFFFFF, false}));

TEST(JVMLauncher, TheLatestLauncherIsTheCurrentOne) {
    Properties first;
    Properties second;
    JVMLauncher a(first);
    EXPECT_EQ(JVMLauncher::s_currentLauncher, &a);
    // The first launcher is still alive here, so construction alone moves the pointer.
    JVMLauncher b(second);
    EXPECT_EQ(JVMLauncher::s_currentLauncher, &b);
}

// Launches that end before a VM exists, in-process: the report and the exit code.
class LaunchFailureTest : public testing::Test {
protected:
    void SetUp() override {
        // A launch can change the working directory of the whole test process, so the old one is
        // kept for TearDown.
        m_startDir = fs::current_path();
        m_dir =
            fs::temp_directory_path() /
            ("movra-launch-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Tests set the path on m_jvm after this call and the launch sees it, so m_jvm must
        // outlive the launches.
        m_properties.setChosenJvm(&m_jvm);
    }
    void TearDown() override {
        // Leaving the folder comes first, because Windows does not delete a directory that is a
        // process's current one.
        fs::current_path(m_startDir);
        fs::remove_all(m_dir);
    }

    int launch() {
        m_report = m_capture.run([this] {
            JVMLauncher launcher(m_properties);
            launcher.launch();
        });
        return m_report.exitCode;
    }
    std::wstring reported() const { return m_report.text; }

    ReportCapture m_capture;
    Report m_report;
    fs::path m_startDir;
    fs::path m_dir;
    JVM m_jvm;
    Properties m_properties;
};

TEST_F(LaunchFailureTest, AMissingWorkingDirectoryIsReportedBeforeAnythingElse) {
    const std::wstring missing = (m_dir / "nowhere").wstring();
    m_properties.setWorkingDir(missing);
    m_properties.setDebugFile((m_dir / "trace.txt").wstring());
    EXPECT_EQ(launch(), 1);
    EXPECT_EQ(reported(), L"Error in Java launcher. Could not change directory to " + missing);
    // The absent trace shows the order: the directory change fails before the debug file is
    // written.
    EXPECT_FALSE(fs::exists(m_dir / "trace.txt"));
}

TEST_F(LaunchFailureTest, NoChosenJvmIsReported) {
    m_properties.setChosenJvm(nullptr);
    EXPECT_EQ(launch(), 1);
    EXPECT_EQ(reported(), L"Error in Java launcher. No Java VM was chosen.");
}

TEST_F(LaunchFailureTest, AVmLibraryThatDoesNotLoadIsNamed) {
    const fs::path notALibrary = m_dir / "jvm.dll";
    // The file exists but is plain text, so loading fails on its content and not on a missing
    // path.
    std::ofstream(notALibrary) << "not a library";
    m_jvm.setJvmPath(notALibrary.wstring());
    EXPECT_EQ(launch(), 1);
    EXPECT_EQ(reported(),
              L"Error in Java launcher. Cannot load the Java VM library " + notALibrary.wstring());
}

TEST_F(LaunchFailureTest, AVmLibraryWithoutCreateIsNamed) {
    // The build supplies this path; the library loads, so the launch gets as far as looking up
    // JNI_CreateJavaVM.
    const std::wstring library = fs::path(MOVRA_NOT_A_VM_LIBRARY).wstring();
    m_jvm.setJvmPath(library);
    EXPECT_EQ(launch(), 1);
    EXPECT_EQ(reported(), L"Error in Java launcher. The Java VM library has no JNI_CreateJavaVM: " + library);
}

TEST_F(LaunchFailureTest, TheTraceIsWrittenInTheWorkingDirectoryBeforeTheVmLoads) {
    fs::create_directories(m_dir / "work");
    m_properties.setWorkingDir((m_dir / "work").wstring());
    // A relative name, so finding the file under "work" below proves that the directory was
    // changed before the trace was written.
    m_properties.setDebugFile(L"trace.txt");
    m_properties.setMainClass(L"com.acme.Main");
    m_properties.addJavaSystemProperty(L"-Xss1m");
    m_properties.setMaxMemory(65536);
    // No such file exists, so the launch ends at loading the VM, after the trace is written.
    m_jvm.setJvmPath((m_dir / "missing.dll").wstring());
    EXPECT_EQ(launch(), 1);

    std::ifstream trace(m_dir / "work" / "trace.txt");
    std::string jvmLine, settingsLine, more;
    std::getline(trace, jvmLine);
    std::getline(trace, settingsLine);
    // A third read must fail, which limits the trace to exactly two lines.
    EXPECT_FALSE(std::getline(trace, more));
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(jvmLine.rfind("The chosen JVM: m_jvmPath=", 0), 0u) << jvmLine;
    EXPECT_EQ(settingsLine.rfind("The properties chosen: m_fullPathAndNameOfExe=", 0), 0u) << settingsLine;
    EXPECT_NE(settingsLine.find(",m_mainClass=com.acme.Main,"), std::string::npos) << settingsLine;
    EXPECT_NE(settingsLine.find(",m_javaSystemProperties[0]=-Xss1m"), std::string::npos) << settingsLine;
    // The maximum memory was set above, yet it must not show up in this line as an -Xmx option.
    EXPECT_EQ(settingsLine.find("-Xmx"), std::string::npos) << settingsLine;
}

} // namespace
