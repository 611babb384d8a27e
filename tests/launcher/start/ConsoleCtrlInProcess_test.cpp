// The console control handler under Windows, in-process with the test VM library: a console event arrives on
// a thread of its own while the Java main method runs. (The Linux build shows the same with real signals and
// the real VM in its end-to-end cases.)
#ifdef _WIN32

#include "../support/ReportCapture.h"
#include "config/JVM.h"
#include "config/Properties.h"
#include "start/JVMLauncher.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

namespace fs = std::filesystem;

// Each test gets a Java home of its own in the temporary folder, holding a copy of the test VM
// library, and two named events that keep test and VM in step. The usual order is startLaunch,
// consoleCtrlHandler, finishLaunch, then a look at the record. A test that calls startLaunch must
// reach finishLaunch, because destroying a thread that is still joinable terminates the process.
class ConsoleCtrlInProcessTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_dir =
            fs::temp_directory_path() / ("movra-ctrl-" + name + "-" + std::to_string(GetCurrentProcessId()));
        // Leftovers of an earlier process with the same id must go, as copy_file without options
        // fails on an existing target.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "home" / "bin" / "server");
        m_vmPath = m_dir / "home" / "bin" / "server" / "jvm.dll";
        fs::copy_file(fs::path(MOVRA_TEST_VM_LIBRARY), m_vmPath);
        m_jvm.setJvmPath(m_vmPath.wstring());
        m_jvm.setJavaHomePath((m_dir / "home").wstring());
        m_properties.setChosenJvm(&m_jvm);
        m_properties.setMainClass(L"com.acme.Main");
        m_properties.setTrapConsoleCtrl(L"yes");
        m_events = L"MovraCtrlTest" + std::to_wstring(GetCurrentProcessId());
        m_properties.addJavaSystemProperty(L"-Dtestvm.events=" + m_events);
        // Manual reset, initially unset: once set, an event stays set, so it doesn't matter
        // whether the wait or the signal comes first.
        m_inMain = CreateEventW(nullptr, TRUE, FALSE, (m_events + L".InMain").c_str());
        m_release = CreateEventW(nullptr, TRUE, FALSE, (m_events + L".Release").c_str());
    }
    void TearDown() override {
        CloseHandle(m_inMain);
        CloseHandle(m_release);
        // Windows deletes no loaded DLL, so every reference to jvm.dll must be released by now.
        fs::remove_all(m_dir);
    }

    // Starts the launch on a thread of its own; main waits until the test releases it.
    void startLaunch() {
        m_properties.addJavaSystemProperty(L"-Dtestvm.mode=main-waits");
        m_launchThread = std::thread([this] {
            ReportCapture capture;
            m_launchResult = capture
                                 .run([this] {
                                     JVMLauncher launcher(m_properties);
                                     launcher.launch();
                                 })
                                 .exitCode;
        });
        // A failure here leaves only startLaunch; the test body goes on to finishLaunch, which
        // still releases and joins the thread.
        ASSERT_EQ(WaitForSingleObject(m_inMain, 60000), WAIT_OBJECT_0) << "main never ran";
    }
    void finishLaunch() {
        // The release must come before the join, or main would wait on and the join would never
        // return.
        SetEvent(m_release);
        m_launchThread.join();
        EXPECT_EQ(m_launchResult, -1) << "the launch ended in a failure report";
    }

    // The record lies beside the copied jvm.dll, so TearDown removes it too. A missing file gives
    // an empty list.
    std::vector<std::string> record() const {
        std::ifstream in(m_vmPath.string() + ".record");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The record from the first line that begins with first on.
    std::vector<std::string> recordFrom(const std::string& first) const {
        const auto lines = record();
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            // With start position 0, rfind matches only at the beginning: "AttachCurrentThread"
            // finds "AttachCurrentThread args=null".
            if (it->rfind(first, 0) == 0) {
                return {it, lines.end()};
            }
        }
        return {};
    }

    fs::path m_dir;
    fs::path m_vmPath;
    JVM m_jvm;
    Properties m_properties;
    std::wstring m_events;
    HANDLE m_inMain = nullptr;
    HANDLE m_release = nullptr;
    std::thread m_launchThread;
    int m_launchResult = 0;
};

// The handler is called directly on the test's thread, which is not the launch thread, hence the
// attach and detach. Main is released only after the handler has returned, so "main returns"
// follows the whole request.
TEST_F(ConsoleCtrlInProcessTest, CtrlCWhileMainRunsCallsInitiateExitWithZero) {
    startLaunch();
    EXPECT_TRUE(JVMLauncher::consoleCtrlHandler(CTRL_C_EVENT));
    finishLaunch();
    EXPECT_EQ(recordFrom("AttachCurrentThread"),
              (std::vector<std::string>{"AttachCurrentThread args=null", "FindClass com/acme/Main",
                                        "GetStaticMethodID com/acme/Main initiateExit (I)V",
                                        "CallStaticVoidMethod com/acme/Main initiateExit 0",
                                        "DetachCurrentThread", "main returns", "DestroyJavaVM"}));
}

TEST_F(ConsoleCtrlInProcessTest, EveryExitEventGivesTheSameRequest) {
    startLaunch();
    for (DWORD event : {CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_SHUTDOWN_EVENT}) {
        EXPECT_TRUE(JVMLauncher::consoleCtrlHandler(event));
    }
    // Logoff is reported as handled but asks for no exit, so four events give three calls.
    EXPECT_TRUE(JVMLauncher::consoleCtrlHandler(CTRL_LOGOFF_EVENT));
    finishLaunch();
    int calls = 0;
    for (const auto& line : record()) {
        calls += line == "CallStaticVoidMethod com/acme/Main initiateExit 0";
    }
    EXPECT_EQ(calls, 3);
}

TEST_F(ConsoleCtrlInProcessTest, WithoutInitiateExitTheProgramRunsOn) {
    // This mode is added to main-waits from startLaunch, and both take effect: main waits, and the
    // method lookup fails. The error is described, no call follows, and the thread is still
    // detached.
    m_properties.addJavaSystemProperty(L"-Dtestvm.mode=no-initiate-exit");
    startLaunch();
    EXPECT_TRUE(JVMLauncher::consoleCtrlHandler(CTRL_C_EVENT));
    finishLaunch();
    EXPECT_EQ(recordFrom("AttachCurrentThread"),
              (std::vector<std::string>{"AttachCurrentThread args=null", "FindClass com/acme/Main",
                                        "GetStaticMethodID com/acme/Main initiateExit (I)V",
                                        "ExceptionDescribe java/lang/NoSuchMethodError",
                                        "DetachCurrentThread", "main returns", "DestroyJavaVM"}));
}

TEST_F(ConsoleCtrlInProcessTest, AfterTheVmIsDestroyedTheRequestEndsAtTheFailedAttach) {
    // Kept loaded beyond the launcher's FreeLibrary, to see what a late event would do.
    const HMODULE keep = LoadLibraryW(m_vmPath.wstring().c_str());
    ASSERT_NE(keep, nullptr);
    // Main doesn't wait here, so the launch runs to its end on the test's own thread. The launcher
    // is declared outside the capture and still exists when the event comes.
    JVMLauncher launcher(m_properties);
    ReportCapture capture;
    ASSERT_EQ(capture.run([&] { launcher.launch(); }).exitCode, -1);
    EXPECT_TRUE(JVMLauncher::consoleCtrlHandler(CTRL_C_EVENT));
    EXPECT_EQ(recordFrom("DestroyJavaVM"),
              (std::vector<std::string>{"DestroyJavaVM", "AttachCurrentThread args=null"}));
    // Drops the last reference, so that TearDown can delete the library.
    FreeLibrary(keep);
}

} // namespace

#endif
