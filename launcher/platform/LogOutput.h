#pragma once

#include "platform/LogRotation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The program's standard output and error kept in a log file: this process's output and error handles lead
// into a pipe, and a thread of the launcher appends what comes out of it to the file, so the Java VM (which
// takes the process's handles) and the Java program write there too. The file is rotated at a size, a number
// of old files kept beside it (name.1 the newest).
//
// The file is the user's own, by the trust layer: every folder above it the user's or an administrator's and
// written by no one else unless sticky (a shared folder such as /tmp is fine); opened without following a
// link (a link at its name is moved aside like an old file and a new file made; where it cannot be, as
// another user's link in a sticky folder, the log is refused); created so that only its owner can write it
// (Linux: mode 0600; Windows: a protected access list for the user, SYSTEM and Administrators); an existing
// file is used only when it is a regular file of the user (or an administrator) that no one else can write,
// with one name.
namespace platform {

struct LogFileSettings {
    std::wstring path;          // empty: no log
    std::uint64_t maxBytes = 0; // the size at which the file is rotated
    std::uint32_t keep = 0;     // old files kept: name.1 to name.<keep>; 0 keeps none
};

// Why the log is not kept. unsafe: the file or a folder above it is refused as not the user's own (someone
// else could read or redirect what it gets): the program runs with its output where it would go without a
// log. Otherwise the file cannot be written at all.
struct LogRefusal {
    std::wstring reason;
    bool unsafe = false;
};

// Starts keeping the output in the log; nothing when settings.path is empty. Returns why when the file cannot
// be used (nothing is changed then). Linux: pipe, dup2 onto descriptors 1 and 2. Windows: CreatePipe,
// SetStdHandle, the C runtime's descriptors 1 and 2. The output goes to the file in batches of whole lines
// (Linux: a small piece waits a few milliseconds for more). When the file cannot take the output (a full
// disk), the loss is told, once when it begins and once when it ends with the bytes lost, on the standard
// error the process had before (when it had one) and to report.
std::optional<LogRefusal> startLogOutput(const LogFileSettings& settings, const LogLossReport& report = {});

// Writes bytes to the process's standard error as it stands now (the log, while it is kept). Windows:
// WriteFile on the standard error handle. Linux: write on descriptor 2.
void writeStandardError(std::string_view bytes);

// True while the output is kept in a log.
bool isLogOutputOn();

// Writes what is still on its way to the file and stops: the output handles then lead nowhere. Safe to call
// more than once and from any thread; also runs at the process's exit.
void finishLogOutput();

} // namespace platform
