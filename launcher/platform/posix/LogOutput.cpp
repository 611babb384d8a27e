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
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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
    std::unique_ptr<RotatedLogs> oldFiles;
    std::unique_ptr<LogWriter> writer;
    // The standard error the process had before the log (-1 when none), and where else a loss is told.
    int originalError = -1;
    LogLossReport report;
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
    log.oldFiles->rotate();
}

std::vector<std::wstring> folderEntries(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::vector<std::wstring> entries;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            entries.push_back(decodeUtf8(entry->d_name));
        }
        ::closedir(dir);
    }
    return entries;
}

// The log and the folders above it: the user's or root's, written by no one else, the folder sticky if
// shared.
trust::Rule logRule() {
    trust::Rule rule;
    rule.sharedFolder = true;
    return rule;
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
                 : decodeUtf8(trust::describe(problem, folder.pathOf(name)));
    return -1;
}

// Writes as much of bytes as fd takes; the count written, and the reason when not all.
std::size_t writeAll(int fd, std::string_view bytes, std::wstring* reason = nullptr) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (reason != nullptr) {
                *reason = decodeUtf8(std::strerror(written < 0 ? errno : ENOSPC));
            }
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return done;
}

LogFileAccess fileAccess(Log& log) {
    return {
        .append = [&log](std::string_view bytes,
                         std::wstring& reason) { return writeAll(log.file, bytes, &reason); },
        .truncate = [&log](std::uint64_t size) { (void)::ftruncate(log.file, static_cast<off_t>(size)); },
        .hasRoom =
            [&log](std::uint64_t bytes) {
                struct statvfs disk {};
                return log.file < 0 || ::fstatvfs(log.file, &disk) != 0 ||
                       static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize >= bytes;
            },
        .reopen = [&log](bool rotateFirst, std::uint64_t& size) -> std::optional<std::wstring> {
            if (log.file >= 0) {
                ::close(log.file);
            }
            if (rotateFirst) {
                rotate(log);
            }
            std::wstring reason;
            bool unsafe = false;
            log.file = openLog(log, reason, unsafe);
            if (log.file < 0) {
                return reason;
            }
            struct stat status {};
            ::fstat(log.file, &status);
            size = static_cast<std::uint64_t>(status.st_size);
            return std::nullopt;
        },
    };
}

// The most bytes gathered for one write, and how long a small read waits for more to come with it.
constexpr std::size_t kBatchBytes = 1 << 16;
constexpr auto kGatherWait = std::chrono::milliseconds(5);

// Reads what the pipe holds into batch, up to kBatchBytes; blocks only for the first byte. False at the
// pipe's end with nothing read.
bool readBatch(int pipe, std::string& batch) {
    batch.resize(kBatchBytes);
    std::size_t got = 0;
    bool waited = false;
    for (;;) {
        const ssize_t count = ::read(pipe, batch.data() + got, kBatchBytes - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        got += static_cast<std::size_t>(count);
        if (waited || got >= kBatchBytes / 2) {
            break;
        }
        // A small read waits once for more, then takes all that came meanwhile in one read, so that a
        // program's many small writes cost one read and one write together.
        waited = true;
        std::this_thread::sleep_for(kGatherWait);
        pollfd entry{pipe, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0 || (entry.revents & POLLIN) == 0) {
            break;
        }
    }
    batch.resize(got);
    return got > 0;
}

// Appends what comes out of the pipe, whole lines at a time, until every writer has closed it.
void drainPipe(Log* log) {
    std::string batch;
    while (readBatch(log->pipeRead, batch)) {
        log->writer->take(batch);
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
    log->path = bytesOf(settings.path);
    log->oldFiles = std::make_unique<RotatedLogs>(
        settings.path, settings.keep,
        LogFileNames{
            .renameOver =
                [](const std::wstring& from, const std::wstring& to) {
                    ::rename(bytesOf(from).c_str(), bytesOf(to).c_str());
                },
            .remove = [](const std::wstring& name) { ::unlink(bytesOf(name).c_str()); },
            .folderEntries = [path = log->path] { return folderEntries(path); },
        });
    LogRefusal refusal;
    log->file = openLog(*log, refusal.reason, refusal.unsafe);
    if (log->file < 0) {
        return refusal;
    }
    struct stat status {};
    ::fstat(log->file, &status);
    // The drain passing a file-size limit is too little room, as a full disk is. Set here, before the VM
    // starts and before the drain runs, so the VM's own handler (which ignores the signal as well) replaces
    // it and nothing sets it behind the VM's back.
    trust::ignoreFileSizeSignal();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ::close(log->file);
        return LogRefusal{decodeUtf8(std::strerror(errno))};
    }
    // Room for a burst while the drain gathers a batch.
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    std::fflush(stdout);
    std::fflush(stderr);
    log->originalError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    log->report = report;
    Log* raw = log.get();
    log->writer = std::make_unique<LogWriter>(
        settings.path, settings.maxBytes, static_cast<std::uint64_t>(status.st_size), "\n", fileAccess(*raw),
        [raw](const std::wstring& text) {
            if (raw->originalError >= 0) {
                writeAll(raw->originalError, encodeUtf8(text, '?').value_or("") + "\n");
            }
            if (raw->report) {
                raw->report(text);
            }
        });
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
    writeAll(STDERR_FILENO, bytes);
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
