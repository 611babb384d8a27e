/*
 * Runs a program as a child process, with one interface over CreateProcess on Windows and
 * posix_spawn elsewhere. The constructor starts it, and wait or endsWithin collects its exit code
 * once and stores it, after which later calls answer from the stored value. Three flags (started,
 * waited, killed) decide what each method may still do with the process. A child not yet waited
 * for when the object goes away is killed and collected, so a test that stops early leaves none
 * running.
 */
#pragma once

// Starts vrk_client (or another program of the build) as a separate process, waits for it or kills it.

#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare this; it is handed to posix_spawn so that the child
// gets the current environment, including variables a test has just set.
extern char** environ;
#endif

namespace vrktest {

inline std::filesystem::path programPath(const std::string& name) {
#if defined(_WIN32)
    return std::filesystem::path(MOVRA_BINARY_DIR) / "bin" / (name + ".exe");
#else
    return std::filesystem::path(MOVRA_BINARY_DIR) / "bin" / name;
#endif
}

class ChildProcess {
public:
    // Starts the program with the arguments; its standard output goes to outputFile and its standard error to
    // errorFile (each when not empty).
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& outputFile = {}, const std::filesystem::path& errorFile = {}) {
#if defined(_WIN32)
        // Windows takes one command line, not a list. The program comes first as the child's
        // argv[0], and quotes keep a path with spaces as one argument.
        std::string commandLine = "\"" + program.string() + "\"";
        for (const std::string& argument : arguments) {
            commandLine += " \"" + argument + "\"";
        }
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        HANDLE output = INVALID_HANDLE_VALUE;
        HANDLE error = INVALID_HANDLE_VALUE;
        // TRUE makes the file handles inheritable; without it the child could not use them even
        // though CreateProcessA is told to pass handles on.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        auto create = [&](const std::filesystem::path& file) {
            return CreateFileA(file.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        if (!outputFile.empty() || !errorFile.empty()) {
            output = outputFile.empty() ? INVALID_HANDLE_VALUE : create(outputFile);
            error = errorFile.empty() ? INVALID_HANDLE_VALUE : create(errorFile);
            // This flag makes Windows take all three standard handles from startup, so a stream
            // without a file must be given this process's own.
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = outputFile.empty() ? GetStdHandle(STD_OUTPUT_HANDLE) : output;
            startup.hStdError = errorFile.empty() ? GetStdHandle(STD_ERROR_HANDLE) : error;
            startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        }
        PROCESS_INFORMATION info = {};
        m_started = CreateProcessA(program.string().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, nullptr, &startup, &info);
        // The child has its own copies by now. Keeping these would hold the output files open here
        // after the child ends.
        for (HANDLE handle : {output, error}) {
            if (handle != INVALID_HANDLE_VALUE) {
                CloseHandle(handle);
            }
        }
        if (m_started) {
            CloseHandle(info.hThread);
            m_process = info.hProcess;
        }
#else
        std::vector<std::string> words = {program.string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // Holds pointers into the strings of words, so words must be complete first and stay
        // unchanged until the spawn.
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!outputFile.empty()) {
            // Carried out in the child before the program runs, so this process's own standard
            // output stays as it was.
            posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        if (!errorFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        m_started = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
#endif
    }

    ~ChildProcess() {
        // Killing comes before waiting, or a child that never ends would block here. The wait also
        // lets a POSIX system drop the ended process's entry.
        if (m_started && !m_waited) {
            kill();
            wait();
        }
#if defined(_WIN32)
        if (m_started) {
            CloseHandle(m_process);
        }
#endif
    }

    // A copy would own the same process and end or close it a second time.
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const {
        return m_started;
    }

    // The exit code; -1 when the process did not start or was killed.
    int wait() {
        if (!m_started) {
            return -1;
        }
        // A POSIX child can be collected only once, so a second call must use the stored code.
        if (!m_waited) {
#if defined(_WIN32)
            WaitForSingleObject(m_process, INFINITE);
            DWORD code = 0;
            GetExitCodeProcess(m_process, &code);
            // A terminated process reports the 137 given in kill; the flag turns that into -1, as
            // on POSIX.
            m_exitCode = m_killed ? -1 : int(code);
#else
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0) {
            }
            // An exit with 3 gives 3; an end by a signal has no exit code and gives -1.
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
            m_waited = true;
        }
        return m_exitCode;
    }

    // Whether the process ended within the time (its exit code is then what wait returns).
    bool endsWithin(int milliseconds) {
        if (!m_started || m_waited) {
            return m_started;
        }
#if defined(_WIN32)
        if (WaitForSingleObject(m_process, DWORD(milliseconds)) != WAIT_OBJECT_0) {
            return false;
        }
#else
        // Looks every 10 ms, and looks before testing the limit, so 0 still gives one look. With
        // 25 it looks at 0, 10, 20 and 30, then gives up.
        for (int waited = 0;; waited += 10) {
            int status = 0;
            const pid_t ended = waitpid(m_pid, &status, WNOHANG);
            if (ended == m_pid) {
                // This waitpid has already collected the process, so its code must be kept now;
                // wait could not fetch it again.
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                m_waited = true;
                return true;
            }
            if (waited >= milliseconds) {
                return false;
            }
            usleep(10000);
        }
#endif
        wait();
        return true;
    }

    int processId() const {
#if defined(_WIN32)
        return int(GetProcessId(m_process));
#else
        return int(m_pid);
#endif
    }

#if !defined(_WIN32)
    // Stops the process as kill -STOP does, and lets it go on.
    void stop() {
        ::kill(m_pid, SIGSTOP);
    }
    void resume() {
        ::kill(m_pid, SIGCONT);
    }
#endif

    // Ends the process at once, as a crash or a power loss would.
    void kill() {
        // Once collected, the process number may belong to another process, so no signal is sent
        // after that. The call does not wait for the end; wait does.
        if (m_started && !m_waited) {
            m_killed = true;
#if defined(_WIN32)
            TerminateProcess(m_process, 137);
#else
            ::kill(m_pid, SIGKILL);
#endif
        }
    }

private:
    bool m_started = false;
    bool m_waited = false;
    bool m_killed = false;
    int m_exitCode = -1;
#if defined(_WIN32)
    HANDLE m_process = nullptr;
#else
    pid_t m_pid = -1;
#endif
};

} // namespace vrktest
