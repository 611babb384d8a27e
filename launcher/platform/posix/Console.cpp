/*
 * Turns SIGINT, SIGHUP and SIGTERM into console control events for one handler, and writes text
 * lines to the standard streams. Installing prepares the semaphore, starts the watcher thread and
 * only then traps the signals; removing gives the signals back first, then stops and joins the
 * watcher before the semaphore goes. The trap, the watcher and both calls share the file-level
 * state below.
 */
#include "platform/Console.h"

#include "platform/Text.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

// The signal handlers only note the signal and post to a semaphore (both safe in a signal handler); a watcher
// thread then calls the launcher's handler outside signal context, as Windows calls it on a thread of its
// own.
namespace platform {
namespace {

struct TrappedSignal {
    int signal;
    unsigned long ctrlType;
};

// The position here also indexes g_pending and g_previousActions: SIGTERM uses slot 2 in both.
constexpr TrappedSignal kTrappedSignals[] = {
    {SIGINT, kCtrlCEvent},
    {SIGHUP, kCtrlCloseEvent},
    {SIGTERM, kCtrlShutdownEvent},
};
constexpr std::size_t kTrappedCount = std::size(kTrappedSignals);

// Flags, not counts: two SIGINTs noted before the watcher looks lead to one call of the handler.
std::atomic<int> g_pending[kTrappedCount];
std::atomic<bool> g_stopWatcher{false};
sem_t g_wakeWatcher;
struct sigaction g_previousActions[kTrappedCount];
pthread_t g_watcher;
bool g_installed = false;
ConsoleCtrlHandler g_handler = nullptr;

void onSignal(int signal) {
    for (std::size_t i = 0; i < kTrappedCount; ++i) {
        if (kTrappedSignals[i].signal == signal) {
            g_pending[i].store(1);
        }
    }
    sem_post(&g_wakeWatcher);
}

void* watchSignals(void*) {
    for (;;) {
        if (sem_wait(&g_wakeWatcher) != 0) {
            if (errno == EINTR) {
                continue;
            }
            return nullptr;
        }
        // Tested before the flags, so a signal still pending once the stop is seen is dropped.
        if (g_stopWatcher.load()) {
            return nullptr;
        }
        for (std::size_t i = 0; i < kTrappedCount; ++i) {
            // Reads and clears in one step; a signal that arrives during the handler's call sets
            // the flag again and its own post brings another round.
            if (g_pending[i].exchange(0) != 0) {
                g_handler(kTrappedSignals[i].ctrlType);
            }
        }
    }
}

// Puts back the first count actions: when trapping fails at index 2, slots 0 and 1 are restored.
void restorePreviousActions(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        sigaction(kTrappedSignals[i].signal, &g_previousActions[i], nullptr);
    }
}

} // namespace

bool addConsoleCtrlHandler(ConsoleCtrlHandler handler) {
    // A later call only swaps the handler; the watcher and the traps stay.
    if (g_installed) {
        g_handler = handler;
        return true;
    }
    if (sem_init(&g_wakeWatcher, 0, 0) != 0) {
        return false;
    }
    g_handler = handler;
    g_stopWatcher.store(false);
    for (auto& pending : g_pending) {
        pending.store(0);
    }
    if (pthread_create(&g_watcher, nullptr, watchSignals, nullptr) != 0) {
        sem_destroy(&g_wakeWatcher);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets restartable system calls resume after a trapped signal instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kTrappedCount; ++i) {
        if (sigaction(kTrappedSignals[i].signal, &action, &g_previousActions[i]) != 0) {
            restorePreviousActions(i);
            g_stopWatcher.store(true);
            sem_post(&g_wakeWatcher);
            pthread_join(g_watcher, nullptr);
            sem_destroy(&g_wakeWatcher);
            return false;
        }
    }
    g_installed = true;
    return true;
}

void removeConsoleCtrlHandler(ConsoleCtrlHandler) {
    if (!g_installed) {
        return;
    }
    restorePreviousActions(kTrappedCount);
    g_stopWatcher.store(true);
    sem_post(&g_wakeWatcher);
    pthread_join(g_watcher, nullptr);
    sem_destroy(&g_wakeWatcher);
    g_installed = false;
}

void writeConsoleLine(StandardStream stream, const std::wstring& text) {
    std::FILE* file = stream == StandardStream::output ? stdout : stderr;
    const std::string line = *encodeUtf8(text + L"\n", '?');
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
}

} // namespace platform
