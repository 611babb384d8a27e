// The output kept in a log file on Linux: descriptors 1 and 2 lead into a pipe that a thread drains into the
// file.
#include "platform/LogOutput.h"

#include "platform/LogRotation.h"
#include "platform/Text.h"
#include "trust/TrustedFiles.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

std::string bytesOf(const std::wstring& path) {
    return encodeUtf8(path, '?').value_or(std::string());
}

// What the log is written to, owned by the thread that drains the pipe.
struct Log {
    LogFileSettings settings;
    std::string path;
    int file = -1;
    std::uint64_t size = 0;
    int pipeRead = -1;
    std::thread drain;
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
};

// How long the end waits for the pipe to empty: a child process that took the output along keeps it open.
constexpr auto kDrainWait = std::chrono::seconds(2);

Log* g_log = nullptr;
std::mutex g_finishMutex;

void rotate(const Log& log) {
    rotateLogFiles(
        log.settings.path, log.settings.keep,
        [](const std::wstring& from, const std::wstring& to) {
            ::rename(bytesOf(from).c_str(), bytesOf(to).c_str());
        },
        [](const std::wstring& name) { ::unlink(bytesOf(name).c_str()); });
}

// The log and the folders above it: the user's or root's, written by no one else, the folder sticky if
// shared.
trust::Rule logRule() {
    trust::Rule rule;
    rule.sharedFolder = true;
    return rule;
}

// Why the log is refused, for "Cannot write the log file <path>: ...".
std::wstring refusalText(const trust::Problem& problem, const trust::Path& path) {
    const std::wstring what = decodeUtf8(problem.what);
    return problem.path == path ? L"it " + what : decodeUtf8(problem.path) + L" " + what;
}

// Opens the log for appending through the trust layer, without following a link; a link at the name is moved
// aside as an old file is, and the file made anew. Returns the descriptor, or -1 with the reason (unsafe: the
// file or a folder above it is refused).
int openLog(const Log& log, std::wstring& reason, bool& unsafe) {
    trust::Folder folder;
    trust::Path name;
    trust::Problem problem;
    trust::Handle file;
    trust::Info info;
    trust::Outcome outcome = folder.locate(log.path, logRule(), name, problem);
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
        return int(file.release());
    }
    reason = outcome == trust::Outcome::Missing ? decodeUtf8(std::strerror(ENOENT))
             : problem.what.starts_with("cannot be opened (") && problem.path == folder.pathOf(name)
                 ? decodeUtf8(problem.what.substr(18, problem.what.size() - 19))
                 : refusalText(problem, folder.pathOf(name));
    return -1;
}

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Appends what comes out of the pipe until every writer has closed it; a piece that would take the file past
// its size goes to a new file after the rotation.
void drainPipe(Log* log) {
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(log->pipeRead, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            const std::lock_guard lock(log->doneMutex);
            log->done = true;
            log->doneSignal.notify_all();
            return;
        }
        std::string_view data(buffer, static_cast<std::size_t>(count));
        while (!data.empty() && log->file >= 0) {
            const std::size_t fits = bytesBeforeRotation(log->size, log->settings.maxBytes, data);
            if (fits == 0) {
                ::close(log->file);
                rotate(*log);
                std::wstring reason;
                bool unsafe = false;
                log->file = openLog(*log, reason, unsafe);
                log->size = 0;
                continue;
            }
            writeAll(log->file, data.data(), fits);
            log->size += fits;
            data.remove_prefix(fits);
        }
    }
}

} // namespace

std::optional<LogRefusal> startLogOutput(const LogFileSettings& settings) {
    if (settings.path.empty() || g_log != nullptr) {
        return std::nullopt;
    }
    auto log = std::make_unique<Log>();
    log->settings = settings;
    log->path = bytesOf(settings.path);
    LogRefusal refusal;
    log->file = openLog(*log, refusal.reason, refusal.unsafe);
    if (log->file < 0) {
        return refusal;
    }
    struct stat status {};
    ::fstat(log->file, &status);
    log->size = static_cast<std::uint64_t>(status.st_size);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ::close(log->file);
        return LogRefusal{decodeUtf8(std::strerror(errno))};
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Only descriptors 1 and 2 hold the writing end, so the drain ends once both are closed.
    ::dup2(ends[1], STDOUT_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    log->pipeRead = ends[0];
    log->drain = std::thread(drainPipe, log.get());
    g_log = log.release();
    std::atexit(finishLogOutput);
    return std::nullopt;
}

void writeStandardError(std::string_view bytes) {
    writeAll(STDERR_FILENO, bytes.data(), bytes.size());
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
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(nowhere, STDOUT_FILENO);
    ::dup2(nowhere, STDERR_FILENO);
    ::close(nowhere);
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
