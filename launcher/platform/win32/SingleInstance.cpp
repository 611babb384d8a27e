// One copy per user, session and name: the first start creates the named mutex "Local\Movra.Instance.<name>"
// (the system ends it with its last holder, so no name is ever stale) and serves a named pipe whose name
// holds the session and the user's SID and whose access list admits that user alone. A later start that finds
// the mutex checks that the pipe's server runs as the same user, sends its message, and on the holder's
// "taken" confirms, lets the first copy bring its window forward and ends; on anything else it looks for the
// mutex again, until the patience runs out. The holder serves every connection on a thread of its own, each
// for a bounded time, and makes the call only for a start that confirmed.
#include "platform/SingleInstance.h"

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <thread>

// windows.h before sddl.h, which builds on it.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The holder waits a little longer than a later start does, so that a start that confirms in time is heard.
constexpr auto kHolderGrace = std::chrono::seconds(2);

// The number is the calling thread's last error, so another Windows call between the failure and
// this one may change it.
std::wstring lastError(const wchar_t* what) {
    return std::wstring(what) + L" (error " + std::to_wstring(GetLastError()) + L")";
}

// unique_ptr counts just nullptr as empty, but CreateFileW and CreateNamedPipeW fail with
// INVALID_HANDLE_VALUE; the deleter accepts both, while code that tests a pipe handle must compare
// with INVALID_HANDLE_VALUE.
struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The SID of the user a token or this process runs as, as text ("S-1-5-21-...").
std::wstring tokenUser(HANDLE token) {
    DWORD size = 0;
    // This call is meant to fail: it gives the size needed. If size stays 0, the second call fails
    // as well and the result is empty.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<BYTE[]> buffer(new BYTE[size == 0 ? 1 : size]);
    wchar_t* text = nullptr;
    std::wstring sid;
    if (GetTokenInformation(token, TokenUser, buffer.get(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
        sid = text;
        LocalFree(text);
    }
    return sid;
}

// Empty on failure. Callers compare the result with a SID that claimInstance has found not empty,
// so a process that cannot be identified counts as another user's.
std::wstring processUser(DWORD processId) {
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    HANDLE token = nullptr;
    if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY, &token)) {
        return {};
    }
    const Handle owned(token);
    return tokenUser(token);
}

DWORD msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<DWORD>(left);
}

// One read or write on an overlapped pipe handle, given up (and cancelled) at the deadline. Returns the bytes
// moved, or nullopt; moreData is set when a message-mode read found more of the message than the buffer held.
std::optional<DWORD> transfer(HANDLE pipe, bool writing, void* buffer, DWORD size, Clock::time_point deadline,
                              bool* moreData = nullptr) {
    const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        return std::nullopt;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const BOOL done = writing ? WriteFile(pipe, buffer, size, nullptr, &overlapped)
                              : ReadFile(pipe, buffer, size, nullptr, &overlapped);
    if (!done && GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA) {
        return std::nullopt;
    }
    if (!done && WaitForSingleObject(event.get(), msUntil(deadline)) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
    }
    DWORD moved = 0;
    if (!GetOverlappedResult(pipe, &overlapped, &moved, TRUE)) {
        if (GetLastError() != ERROR_MORE_DATA || moreData == nullptr) {
            return std::nullopt;
        }
        *moreData = true;
    }
    return moved;
}

// One whole message of a message-mode pipe, at most kMaxInstanceMessage bytes, before the deadline.
std::optional<std::string> readMessage(HANDLE pipe, Clock::time_point deadline) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        bool moreData = false;
        const std::optional<DWORD> got = transfer(pipe, false, buffer, sizeof buffer, deadline, &moreData);
        if (!got) {
            return std::nullopt;
        }
        bytes.append(buffer, *got);
        if (bytes.size() > kMaxInstanceMessage) {
            return std::nullopt;
        }
        if (!moreData) {
            return bytes;
        }
    }
}

bool writeMessage(HANDLE pipe, std::string_view bytes, Clock::time_point deadline) {
    const std::optional<DWORD> written =
        transfer(pipe, true, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), deadline);
    return written && *written == bytes.size();
}

HANDLE createPipe(const std::wstring& name, const std::wstring& sid, bool first) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const HANDLE pipe = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &attributes);
    LocalFree(descriptor);
    return pipe;
}

// The first copy's side: the mutex, a thread that waits for connections, and one thread for each connected
// later start.
class PipeServer final : public InstanceHold {
public:
    PipeServer(Handle mutex, std::wstring pipeName, std::wstring sid, HANDLE firstPipe,
               InstanceReceiver receive)
        : m_mutex(std::move(mutex)), m_pipeName(std::move(pipeName)), m_sid(std::move(sid)),
          m_receive(std::move(receive)), m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_thread([this, firstPipe] { serve(firstPipe); }) {}

    ~PipeServer() override { stopTaking(); }

    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    void stopTaking() override {
        if (!m_thread.joinable()) {
            return;
        }
        m_taking = false;
        SetEvent(m_stop.get());
        m_thread.join();
        for (Worker& worker : m_workers) {
            worker.thread.join();
        }
        m_workers.clear();
    }

private:
    // Waits for each connection, hands it to a thread of its own and offers the next pipe instance, until
    // the holder stops taking.
    void serve(HANDLE first) {
        Handle pipe(first);
        const Handle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        while (pipe.get() != INVALID_HANDLE_VALUE && connected) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = connected.get();
            ResetEvent(connected.get());
            bool isConnected =
                ConnectNamedPipe(pipe.get(), &overlapped) || GetLastError() == ERROR_PIPE_CONNECTED;
            if (!isConnected && GetLastError() == ERROR_IO_PENDING) {
                const HANDLE events[] = {connected.get(), m_stop.get()};
                if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    CancelIoEx(pipe.get(), &overlapped);
                    DWORD ignored = 0;
                    GetOverlappedResult(pipe.get(), &overlapped, &ignored, TRUE);
                    return;
                }
                DWORD ignored = 0;
                isConnected = GetOverlappedResult(pipe.get(), &overlapped, &ignored, FALSE) != FALSE;
            }
            if (!m_taking) {
                return;
            }
            if (isConnected) {
                answerOnItsOwn(std::move(pipe));
            }
            pipe.reset(createPipe(m_pipeName, m_sid, false));
        }
    }

    void answerOnItsOwn(Handle pipe) {
        m_workers.remove_if([](Worker& worker) {
            if (!*worker.done) {
                return false;
            }
            worker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, done, connection = std::move(pipe)] {
            answer(connection.get());
            DisconnectNamedPipe(connection.get());
            *done = true;
        });
        m_workers.push_back({std::move(thread), std::move(done)});
    }

    void answer(HANDLE pipe) {
        const auto deadline = Clock::now() + kInstancePatience + kHolderGrace;
        ULONG client = 0;
        // Another user's start, even one that reached the pipe, gets nothing.
        if (!GetNamedPipeClientProcessId(pipe, &client) || processUser(client) != m_sid) {
            return;
        }
        const std::optional<std::string> bytes = readMessage(pipe, deadline);
        std::optional<InstanceMessage> message = bytes ? decodeInstanceMessage(*bytes) : std::nullopt;
        if (!message) {
            return;
        }
        const char answer = m_taking ? kInstanceTaken : kInstanceEnding;
        if (!writeMessage(pipe, std::string_view(&answer, 1), deadline) || answer != kInstanceTaken) {
            return;
        }
        const std::optional<std::string> confirm = readMessage(pipe, deadline);
        if (confirm && *confirm == std::string(1, kInstanceConfirm)) {
            m_receive(std::move(*message));
        }
    }

    Handle m_mutex;
    std::wstring m_pipeName;
    std::wstring m_sid;
    InstanceReceiver m_receive;
    std::atomic<bool> m_taking{true};
    Handle m_stop;
    // The threads of the connections, touched by the waiting thread alone while it runs.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> m_workers;
    // Declared last because members are initialised in this order: the thread uses the ones above
    // as soon as it starts.
    std::thread m_thread;
};

// What one attempt to hand over found.
HandOverAttempt tryHandOver(const std::wstring& pipeName, const std::wstring& sid, const std::string& message,
                            Clock::time_point deadline, std::wstring& why) {
    // No instance (the first copy does not listen yet, or no more) or every instance busy: try again later.
    const Handle pipe(CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                  nullptr));
    if (pipe.get() == INVALID_HANDLE_VALUE) {
        why = lastError(L"the running copy cannot be reached");
        return HandOverAttempt::notTaken;
    }
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(pipe.get(), &server) || processUser(server) != sid) {
        why = L"the instance pipe is served by another user";
        return HandOverAttempt::otherUser;
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr);
    const std::optional<std::string> answer =
        writeMessage(pipe.get(), message, deadline) ? readMessage(pipe.get(), deadline) : std::nullopt;
    if (!answer || *answer != std::string(1, kInstanceTaken)) {
        why = L"the running copy did not take the arguments";
        return HandOverAttempt::notTaken;
    }
    // The holder makes the call once this message is in, and waits for it longer than this start's patience.
    if (Clock::now() >= deadline ||
        !writeMessage(pipe.get(), std::string_view(&kInstanceConfirm, 1), deadline)) {
        why = L"the running copy gave up waiting for this start";
        return HandOverAttempt::notTaken;
    }
    AllowSetForegroundWindow(server);
    return HandOverAttempt::handedOver;
}

} // namespace

InstanceClaim claimInstance(const std::wstring& name, const InstanceMessage& own,
                            const InstanceReceiver& receive) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return unavailableClaim(lastError(L"cannot read this process's user"));
    }
    const std::wstring sid = tokenUser(Handle(token).get());
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    if (sid.empty()) {
        return unavailableClaim(lastError(L"cannot read this process's user"));
    }
    const std::wstring pipeName =
        L"\\\\.\\pipe\\Movra.Instance." + std::to_wstring(session) + L"." + sid + L"." + name;
    const std::wstring mutexName = L"Local\\Movra.Instance." + sid + L"." + name;
    const std::string message = encodeInstanceMessage(own);
    const auto deadline = Clock::now() + kInstancePatience;
    std::wstring why;
    for (;;) {
        Handle mutex(CreateMutexW(nullptr, FALSE, mutexName.c_str()));
        if (!mutex) {
            return unavailableClaim(lastError(L"cannot create the instance mutex"));
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            const HANDLE firstPipe = createPipe(pipeName, sid, true);
            if (firstPipe == INVALID_HANDLE_VALUE) {
                return unavailableClaim(lastError(L"cannot create the instance pipe"));
            }
            InstanceClaim claim;
            claim.outcome = InstanceClaim::Outcome::first;
            claim.place = pipeName;
            claim.hold = std::make_shared<PipeServer>(std::move(mutex), pipeName, sid, firstPipe, receive);
            return claim;
        }
        // A start that waits keeps no handle: the mutex goes with the holder's last one.
        mutex.reset();
        if (std::optional<InstanceClaim> claim = afterHandOverAttempt(
                tryHandOver(pipeName, sid, message, deadline, why), pipeName, why, deadline)) {
            return *claim;
        }
    }
}

} // namespace platform
