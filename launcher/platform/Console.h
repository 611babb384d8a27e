#pragma once

#include <string>

// Console control events (Ctrl+C, Ctrl+Break, close, logoff, shutdown) delivered to a handler of the
// launcher.
namespace platform {

// Console control types as Windows numbers them.
inline constexpr unsigned long kCtrlCEvent = 0;
inline constexpr unsigned long kCtrlBreakEvent = 1;
inline constexpr unsigned long kCtrlCloseEvent = 2;
inline constexpr unsigned long kCtrlLogoffEvent = 5;
inline constexpr unsigned long kCtrlShutdownEvent = 6;

// Receives a console control type on a thread of its own; true when it handled the event.
using ConsoleCtrlHandler = bool (*)(unsigned long ctrlType);

// Windows: SetConsoleCtrlHandler (add). Linux: handlers for SIGINT, SIGHUP and SIGTERM that only post to a
// semaphore, and a watcher thread that calls the handler with 0, 2 and 6 for them. False when it fails.
bool addConsoleCtrlHandler(ConsoleCtrlHandler handler);

// Windows: SetConsoleCtrlHandler (remove). Linux: puts the previous signal handlers back and ends the
// watcher. Harmless when the handler was never added.
void removeConsoleCtrlHandler(ConsoleCtrlHandler handler);

// The two standard streams a console program writes its own lines to.
enum class StandardStream { output, error };

// Writes text and a line end to the stream. Windows: WriteConsoleW to a console; a redirected stream gets the
// console's output code page (the ANSI code page without a console) and CRLF. Linux: UTF-8 and LF. A stream
// that cannot be written is skipped.
void writeConsoleLine(StandardStream stream, const std::wstring& text);

} // namespace platform
