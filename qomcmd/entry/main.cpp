// qomcmd: runs one device subcommand per invocation against the device library.
#include "entry/Dispatch.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>

// Text is UTF-8 (the manifest makes it the process's code page); a console shows it right in its UTF-8 code
// page, which is set for the run and put back afterwards. Nothing happens without a console.
class Utf8Console {
public:
    Utf8Console() : m_previous(GetConsoleOutputCP()) {
        if (m_previous != 0) {
            SetConsoleOutputCP(CP_UTF8);
        }
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;
    ~Utf8Console() {
        if (m_previous != 0) {
            SetConsoleOutputCP(m_previous);
        }
    }

private:
    UINT m_previous;
};
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    const Utf8Console console;
#endif
#ifdef SIGPIPE
    // A closed standard output is a failed write (exit code 1), not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return runCommandLine(argc, argv);
}
