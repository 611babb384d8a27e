// The output kept in a log file on Windows: the standard output and error handles, and the C runtime's
// descriptors 1 and 2, lead into a pipe that a thread drains into the file.
#include "platform/LogOutput.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include "platform/LogRotation.h"
#include "platform/Text.h"
#include "trust/TrustedFiles.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {
namespace {

struct Log {
    LogFileSettings settings;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::unique_ptr<RotatedLogs> oldFiles;
    std::unique_ptr<LogWriter> writer;
    // The standard error the process had before the log (none for a GUI program or a service), and where
    // else a loss is told.
    HANDLE originalError = nullptr;
    LogLossReport report;
    HANDLE pipeRead = nullptr;
    HANDLE pipeWrite = nullptr;
    int descriptor = -1; // owns pipeWrite once opened
    std::thread drain;
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
};

constexpr auto kDrainWait = std::chrono::seconds(2);

Log* g_log = nullptr;
std::mutex g_finishMutex;

std::wstring systemReason(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    return text;
}

void rotate(const Log& log) {
    log.oldFiles->rotate();
}

std::wstring folderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
}

std::vector<std::wstring> folderEntries(const std::wstring& path) {
    std::vector<std::wstring> entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folderOf(path) + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return entries;
    }
    do {
        entries.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

// The log and the folders above it: the user's or an administrator's, no one else may change them.
trust::Rule logRule() {
    trust::Rule rule;
    rule.sharedFolder = true;
    return rule;
}

// Opens the log for appending through the trust layer, never through a reparse point: one at the name is
// moved aside as an old file is, and the file made anew (full access for the user, SYSTEM and Administrators,
// none for anyone else, nothing inherited). unsafe: the file or a folder above it is refused.
HANDLE openLog(const Log& log, std::wstring& reason, bool& unsafe) {
    trust::Folder folder;
    trust::Path name;
    trust::Problem problem;
    trust::Handle file;
    trust::Info info;
    trust::Outcome outcome = folder.locate(log.settings.path, logRule(), name, problem);
    if (outcome == trust::Outcome::Trusted) {
        outcome = folder.openForAppend(name, logRule(), 0600, file, info, problem);
        bool isLink = false;
        if (outcome == trust::Outcome::Refused && folder.examine(name, info, isLink) && isLink) {
            rotate(log);
            outcome = folder.openForAppend(name, logRule(), 0600, file, info, problem);
        }
    }
    unsafe = outcome == trust::Outcome::Refused;
    if (outcome == trust::Outcome::Trusted) {
        return reinterpret_cast<HANDLE>(file.release());
    }
    const std::wstring what(problem.what.begin(), problem.what.end());
    reason = outcome == trust::Outcome::Missing    ? systemReason(ERROR_PATH_NOT_FOUND)
             : problem.path == folder.pathOf(name) ? L"it " + what
                                                   : problem.path + L" " + what;
    return INVALID_HANDLE_VALUE;
}

// Writes as much of bytes as the file takes; the count written, and the reason when not all.
std::size_t appendToFile(HANDLE file, std::string_view bytes, std::wstring& reason) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                       nullptr) ||
            written == 0) {
            reason = systemReason(written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL
                                                                                  : GetLastError());
            break;
        }
        done += written;
    }
    return done;
}

LogFileAccess fileAccess(Log& log) {
    return {
        .append = [&log](std::string_view bytes,
                         std::wstring& reason) { return appendToFile(log.file, bytes, reason); },
        // An append-only handle may not be cut: a line left unfinished by a full disk stays (Windows fails a
        // write that does not fit as a whole, where Linux writes part).
        .truncate =
            [&log](std::uint64_t size) {
                LARGE_INTEGER end{};
                end.QuadPart = static_cast<LONGLONG>(size);
                if (SetFilePointerEx(log.file, end, nullptr, FILE_BEGIN)) {
                    SetEndOfFile(log.file);
                }
            },
        .hasRoom =
            [&log](std::uint64_t bytes) {
                ULARGE_INTEGER free{};
                return !GetDiskFreeSpaceExW(folderOf(log.settings.path).c_str(), &free, nullptr, nullptr) ||
                       free.QuadPart >= bytes;
            },
        .reopen = [&log](bool rotateFirst, std::uint64_t& size) -> std::optional<std::wstring> {
            if (log.file != INVALID_HANDLE_VALUE) {
                CloseHandle(log.file);
            }
            if (rotateFirst) {
                rotate(log);
            }
            std::wstring reason;
            bool unsafe = false;
            log.file = openLog(log, reason, unsafe);
            if (log.file == INVALID_HANDLE_VALUE) {
                return reason;
            }
            LARGE_INTEGER current{};
            GetFileSizeEx(log.file, &current);
            size = static_cast<std::uint64_t>(current.QuadPart);
            return std::nullopt;
        },
    };
}

// Tells a loss on the standard error the process had before the log: a console takes the text as it is,
// anything else its UTF-8 bytes.
void writeOriginalError(HANDLE handle, const std::wstring& text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    DWORD written = 0;
    const std::wstring line = text + L"\r\n";
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const std::string bytes = encodeUtf8(line, '?').value_or("");
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The pipe's room, and the most one read takes. Each read takes all that came while the file was written, in
// one write to the file. The read never waits on purpose: under Wine a write into a pipe completes only once
// it is read (two round trips to the Wine server each), so a reader that paused would hold the program back.
constexpr DWORD kPipeBytes = 1 << 20;
constexpr DWORD kReadBytes = 1 << 16;

// Appends what comes out of the pipe, whole lines at a time, until every writer has closed it.
void drainPipe(Log* log) {
    std::string buffer(kReadBytes, '\0');
    DWORD got = 0;
    while (ReadFile(log->pipeRead, buffer.data(), kReadBytes, &got, nullptr) && got > 0) {
        log->writer->take(std::string_view(buffer.data(), got));
    }
    log->writer->finish();
    const std::lock_guard lock(log->doneMutex);
    log->done = true;
    log->doneSignal.notify_all();
}

} // namespace

std::optional<LogRefusal> startLogOutput(const LogFileSettings& settings, const LogLossReport& report) {
    if (settings.path.empty() || g_log != nullptr) {
        return std::nullopt;
    }
    auto log = std::make_unique<Log>();
    log->settings = settings;
    log->oldFiles = std::make_unique<RotatedLogs>(
        settings.path, settings.keep,
        LogFileNames{
            .renameOver =
                [](const std::wstring& from, const std::wstring& to) {
                    MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
                },
            .remove = [](const std::wstring& name) { DeleteFileW(name.c_str()); },
            .folderEntries = [path = settings.path] { return folderEntries(path); },
        });
    LogRefusal refusal;
    log->file = openLog(*log, refusal.reason, refusal.unsafe);
    if (log->file == INVALID_HANDLE_VALUE) {
        return refusal;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(log->file, &size);
    if (!CreatePipe(&log->pipeRead, &log->pipeWrite, nullptr, kPipeBytes)) {
        const DWORD error = GetLastError();
        CloseHandle(log->file);
        return LogRefusal{systemReason(error)};
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // A copy of its own: the C runtime's descriptor 2, about to be replaced, closes the handle it held.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE &&
        !DuplicateHandle(GetCurrentProcess(), error, GetCurrentProcess(), &log->originalError, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        log->originalError = nullptr;
    }
    log->report = report;
    Log* raw = log.get();
    log->writer = std::make_unique<LogWriter>(settings.path, settings.maxBytes,
                                              static_cast<std::uint64_t>(size.QuadPart), "\r\n",
                                              fileAccess(*raw), [raw](const std::wstring& text) {
                                                  writeOriginalError(raw->originalError, text);
                                                  if (raw->report) {
                                                      raw->report(text);
                                                  }
                                              });
    // The VM's own C runtime takes the standard handles when it loads; this program's takes descriptors 1
    // and 2.
    SetStdHandle(STD_OUTPUT_HANDLE, log->pipeWrite);
    SetStdHandle(STD_ERROR_HANDLE, log->pipeWrite);
    log->descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(log->pipeWrite), _O_WRONLY | _O_BINARY);
    if (log->descriptor >= 0) {
        _dup2(log->descriptor, 1);
        _dup2(log->descriptor, 2);
    }
    log->drain = std::thread(drainPipe, log.get());
    g_log = log.release();
    std::atexit(finishLogOutput);
    return std::nullopt;
}

void writeStandardError(std::string_view bytes) {
    DWORD written = 0;
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

bool isLogOutputOn() {
    return g_log != nullptr;
}

void finishLogOutput() {
    const std::lock_guard lock(g_finishMutex);
    if (g_log == nullptr || !g_log->drain.joinable()) {
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Every writing end goes: the descriptors' own copies, then the handle itself (which the descriptor
    // opened on it owns).
    _close(1);
    _close(2);
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
    if (g_log->descriptor >= 0) {
        _close(g_log->descriptor);
    } else {
        CloseHandle(g_log->pipeWrite);
    }
    std::unique_lock done(g_log->doneMutex);
    if (g_log->doneSignal.wait_for(done, kDrainWait, [] { return g_log->done; })) {
        done.unlock();
        g_log->drain.join();
    } else {
        done.unlock();
        g_log->drain.detach();
    }
}

} // namespace platform
