#include "platform/Console.h"

#include <atomic>
#include <windows.h>

namespace platform {
namespace {

std::atomic<ConsoleCtrlHandler> g_consoleCtrlHandler{nullptr};

BOOL WINAPI consoleCtrlRoutine(DWORD ctrlType) {
    const ConsoleCtrlHandler handler = g_consoleCtrlHandler.load();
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

} // namespace platform
