/*
 * Passes console control events to a single handler and writes lines to the standard streams. The
 * handler is kept in a shared atomic, because Windows calls the registered routine on a thread of
 * its own. It is stored before the routine is registered, so an early event already finds it.
 * Lines reach a real console as wide text and a redirected stream as bytes.
 */
#include "platform/Console.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include <atomic>

namespace platform {
namespace {

std::atomic<ConsoleCtrlHandler> g_consoleCtrlHandler{nullptr};

BOOL WINAPI consoleCtrlRoutine(DWORD ctrlType) {
    const ConsoleCtrlHandler handler = g_consoleCtrlHandler.load();
    // FALSE passes the event on to the next handler, in the end to the system's default one.
    return handler != nullptr && handler(ctrlType) ? TRUE : FALSE;
}

} // namespace

bool addConsoleCtrlHandler(ConsoleCtrlHandler handler) {
    g_consoleCtrlHandler.store(handler);
    return SetConsoleCtrlHandler(consoleCtrlRoutine, TRUE) != FALSE;
}

void removeConsoleCtrlHandler(ConsoleCtrlHandler) {
    SetConsoleCtrlHandler(consoleCtrlRoutine, FALSE);
}

void writeConsoleLine(StandardStream stream, const std::wstring& text) {
    const HANDLE handle =
        GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::wstring line = text + L"\r\n";
    DWORD mode = 0;
    DWORD written = 0;
    // Fails for a file or pipe, for which WriteConsoleW does not work.
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const UINT consolePage = GetConsoleOutputCP();
    // Without a console the page is 0, and the system's ANSI page is used.
    const UINT codePage = consolePage != 0 ? consolePage : CP_ACP;
    const int length = static_cast<int>(line.size());
    // This first call only measures the bytes needed.
    const int size = WideCharToMultiByte(codePage, 0, line.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, line.data(), length, bytes.data(), size, nullptr, nullptr);
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

} // namespace platform
