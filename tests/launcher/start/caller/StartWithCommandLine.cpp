// Starts a program with a command line taken literally from the environment variable MOVRA_COMMAND_LINE, as
// a caller of CreateProcessW passes it (no shell and no Wine quoting in between), waits for it and returns
// its exit code. Usage: StartWithCommandLine.exe PROGRAM
#include <cstdlib>
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    const wchar_t* commandLine = _wgetenv(L"MOVRA_COMMAND_LINE");
    if (argc != 2 || commandLine == nullptr) {
        return 100;
    }
    std::wstring text = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[1], text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return 101;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 102;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
