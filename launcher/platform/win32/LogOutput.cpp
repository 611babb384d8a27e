// The output kept in a log file on Windows: the standard output and error handles, and the C runtime's
// descriptors 1 and 2, lead into a pipe that a thread drains into the file.
#include "platform/LogOutput.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include "platform/LogRotation.h"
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
    std::uint64_t size = 0;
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
    rotateLogFiles(
        log.settings.path, log.settings.keep,
        [](const std::wstring& from, const std::wstring& to) {
            MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
        },
        [](const std::wstring& name) { DeleteFileW(name.c_str()); });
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

void drainPipe(Log* log) {
    char buffer[8192];
    DWORD count = 0;
    while (ReadFile(log->pipeRead, buffer, sizeof buffer, &count, nullptr) && count > 0) {
        std::string_view data(buffer, count);
        while (!data.empty() && log->file != INVALID_HANDLE_VALUE) {
            const std::size_t fits = bytesBeforeRotation(log->size, log->settings.maxBytes, data);
            if (fits == 0) {
                CloseHandle(log->file);
                rotate(*log);
                std::wstring reason;
                bool unsafe = false;
                log->file = openLog(*log, reason, unsafe);
                log->size = 0;
                continue;
            }
            DWORD written = 0;
            if (!WriteFile(log->file, data.data(), static_cast<DWORD>(fits), &written, nullptr) ||
                written == 0) {
                break;
            }
            log->size += written;
            data.remove_prefix(written);
        }
    }
    const std::lock_guard lock(log->doneMutex);
    log->done = true;
    log->doneSignal.notify_all();
}

} // namespace

std::optional<LogRefusal> startLogOutput(const LogFileSettings& settings) {
    if (settings.path.empty() || g_log != nullptr) {
        return std::nullopt;
    }
    auto log = std::make_unique<Log>();
    log->settings = settings;
    LogRefusal refusal;
    log->file = openLog(*log, refusal.reason, refusal.unsafe);
    if (log->file == INVALID_HANDLE_VALUE) {
        return refusal;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(log->file, &size);
    log->size = static_cast<std::uint64_t>(size.QuadPart);
    if (!CreatePipe(&log->pipeRead, &log->pipeWrite, nullptr, 0)) {
        const DWORD error = GetLastError();
        CloseHandle(log->file);
        return LogRefusal{systemReason(error)};
    }
    std::fflush(stdout);
    std::fflush(stderr);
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
