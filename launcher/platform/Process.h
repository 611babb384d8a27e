#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The running process: its executable, id, command line, environment, message box and exit; a program it
// runs.
namespace platform {

// Length of the module file name buffer, in wide characters, terminating NUL included.
inline constexpr std::size_t kModuleFileNameLength = 260;

// Full path of the running executable. Windows: GetModuleFileNameW of the main module into 260 characters
// (a longer path comes back cut). Linux: /proc/self/exe. Empty when it cannot be read.
std::wstring getModuleFileName();

// Handle of the executable's module. Windows: GetModuleHandleW(nullptr). Linux: null (nothing needs it).
void* getModuleHandle();

// Windows: GetCurrentProcessId. Linux: getpid.
std::uint32_t getCurrentProcessId();

// Splits a command line into items by the Windows rules (quotes removed, backslashes before quotes halved).
// The first item is read as a program path (a quote ends it, a backslash is never special).
// Windows: CommandLineToArgvW. Linux: the same rules, written out. An empty or all-blank text gives no items.
std::vector<std::wstring> splitCommandLine(const std::wstring& commandLine);

// The command line that splitCommandLine splits into exactly these items, the first one a program path (which
// is quoted when it holds a blank; a program path holding a quote cannot be written). The same on every
// system.
std::wstring joinCommandLine(const std::vector<std::wstring>& items);

// Starts a program (the first item, a full path) with the other items as its arguments, detached: nothing
// waits for it, it outlives this process and no signal or console event of this process's session reaches
// it. Its standard input, output and error are the null device and it inherits nothing else; its
// environment is this process's without the variables named in leftOut. True when it started.
// Linux: posix_spawn with POSIX_SPAWN_SETSID (a session and process group of its own), /dev/null on
// descriptors 0 to 2, every other descriptor closed, the signals the VM handles set back to their defaults
// and none blocked. Windows: CreateProcessW with DETACHED_PROCESS | CREATE_NO_WINDOW |
// CREATE_NEW_PROCESS_GROUP, out of this process's job (CREATE_BREAKAWAY_FROM_JOB) where the job allows it,
// the command line of joinCommandLine, and handles to NUL as the only ones it inherits.
bool startDetached(const std::vector<std::wstring>& commandLine,
                   const std::vector<std::wstring>& leftOut = {});

// The arguments the program was started with, its own name left out; every argument, the first included,
// follows the ordinary splitting rules. Windows: the whole command line (GetCommandLineW) split by
// splitCommandLine, the program item dropped (the text a GUI entry point is given would have its first
// argument read as a program path). Linux: the items of /proc/self/cmdline after the first, decoded as UTF-8
// with surrogateescape. Every entry point builds its argument vector from this.
std::vector<std::wstring> getProgramArguments();

// Message box style value of a warning with one OK button (MB_ICONWARNING).
inline constexpr unsigned kMessageBoxWarning = 48;

// Shows text in a modal box titled title and returns when it is closed. Windows: MessageBoxW with no owner.
// Linux: one line on standard error, title, ": ", then text.
void showMessageBox(const std::wstring& text, const std::wstring& title, unsigned style);

// Shows text in a modal warning box with Yes and No, and opens url with the system's handler when Yes is
// chosen. Windows: MessageBoxW with MB_YESNO | MB_ICONWARNING (52), then ShellExecuteW with "open" on IDYES.
// Linux: null; there is no box to ask in.
using PageOffer = void (*)(const std::wstring& text, const std::wstring& title, const std::wstring& url);
extern const PageOffer kOfferPageInBox;

// Ends the process through the C runtime's exit (exit-time clean-up runs).
[[noreturn]] void exitProcess(int code);

// Value of an environment variable, empty when it is not set. Windows: _wgetenv (names ignore case).
// Linux: getenv (names are case-sensitive), decoded as UTF-8 with surrogateescape.
std::wstring getEnvironmentVariable(const std::wstring& name);

} // namespace platform
