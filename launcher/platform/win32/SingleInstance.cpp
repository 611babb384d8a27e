// One copy per user, session and name: the first start creates the named mutex "Local\Movra.Instance.<name>"
// (the system ends it with its last holder, so no name is ever stale) and serves a named pipe whose name
// holds the session and the user's SID and whose access list admits that user alone; a later start finds the
// mutex, checks that the pipe's server runs as the same user, sends its message, waits for the
// acknowledgement and lets the first copy bring its window forward.
#include "platform/SingleInstance.h"

#include <chrono>
#include <memory>
#include <thread>

// windows.h before sddl.h, which builds on it.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

namespace platform {

namespace {

constexpr char kAcknowledged = 1;
constexpr DWORD kPipePatienceMs = 5000;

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

// A message of 10000 bytes arrives as 4096, 4096 and 1808 bytes, the last with ReadFile
// succeeding. The limit is checked after each part, so an oversized message is dropped before it
// is read whole; one of exactly the limit passes.
bool readAll(HANDLE pipe, std::string& bytes) {
    // A message-mode pipe: the sender's one write is one message, read in parts while ERROR_MORE_DATA says
    // so.
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        const bool whole = ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != FALSE;
        if (!whole && GetLastError() != ERROR_MORE_DATA) {
            return false;
        }
        bytes.append(buffer, got);
        if (bytes.size() > kMaxInstanceMessage) {
            return false;
        }
        if (whole) {
            return true;
        }
    }
}

// Holds the claim for as long as it lives and answers one client at a time on its own thread. The
// destructor joins that thread before the members go, so the mutex outlasts the serving. The
// receiver runs on that thread too and must not release the last hold, or the thread would join
// itself.
class PipeServer {
public:
    PipeServer(Handle mutex, std::wstring pipeName, std::wstring sid, HANDLE firstPipe,
               InstanceReceiver receive)
        : m_mutex(std::move(mutex)), m_pipeName(std::move(pipeName)), m_sid(std::move(sid)),
          m_receive(std::move(receive)), m_thread([this, firstPipe] { serve(firstPipe); }) {}

    ~PipeServer() {
        // Set before the connection below, as serve looks at it once ConnectNamedPipe returns.
        m_stopping = true;
        // A connection of our own ends the wait for a client.
        Handle wake(CreateFileW(m_pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                0, nullptr));
        m_thread.join();
    }

    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    static HANDLE createPipe(const std::wstring& name, const std::wstring& sid, bool first) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // A protected list with one entry: full access for this SID, and nothing inherited.
        const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")";
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                  nullptr)) {
            return INVALID_HANDLE_VALUE;
        }
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        // With the first-instance flag, creation fails if the name already exists, so this process
        // cannot join a pipe that another one set up.
        const HANDLE pipe = CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &attributes);
        LocalFree(descriptor);
        return pipe;
    }

private:
    void serve(HANDLE pipe) {
        while (pipe != INVALID_HANDLE_VALUE) {
            const Handle connection(pipe);
            // A client may connect between the pipe's creation and this call, which then fails
            // with ERROR_PIPE_CONNECTED although the connection stands.
            const bool connected = ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
            if (m_stopping) {
                return;
            }
            if (connected) {
                answer(pipe);
                DisconnectNamedPipe(pipe);
            }
            // The old instance is still open here and closes at the end of the pass, so the name
            // does not vanish between clients; the first-instance flag would make this call fail.
            pipe = createPipe(m_pipeName, m_sid, false);
        }
    }

    void answer(HANDLE pipe) {
        ULONG client = 0;
        std::string bytes;
        if (!GetNamedPipeClientProcessId(pipe, &client) || processUser(client) != m_sid ||
            !readAll(pipe, bytes)) {
            return;
        }
        std::optional<InstanceMessage> message = decodeInstanceMessage(bytes);
        DWORD written = 0;
        if (message && WriteFile(pipe, &kAcknowledged, 1, &written, nullptr) && written == 1) {
            // Disconnecting discards unread bytes, so wait until the client has read the
            // acknowledgement. It says that the message was decoded, not that the receiver has
            // acted on it.
            FlushFileBuffers(pipe);
            m_receive(std::move(*message));
        }
    }

    Handle m_mutex;
    std::wstring m_pipeName;
    std::wstring m_sid;
    InstanceReceiver m_receive;
    volatile bool m_stopping = false;
    // Declared last because members are initialised in this order: the thread uses the ones above
    // as soon as it starts.
    std::thread m_thread;
};

InstanceClaim unavailable(std::wstring why) {
    InstanceClaim claim;
    claim.detail = std::move(why);
    return claim;
}

InstanceClaim handOver(const std::wstring& pipeName, const std::wstring& sid, const InstanceMessage& own) {
    // The first copy may have its mutex and not yet its pipe.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPipePatienceMs);
    Handle pipe;
    for (;;) {
        // SECURITY_IDENTIFICATION lets the server learn who the client is but not act in its name.
        pipe.reset(CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (pipe.get() != INVALID_HANDLE_VALUE) {
            break;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            return unavailable(lastError(L"the running copy cannot be reached"));
        }
        // Busy means that the pipe exists with no free instance, so wait for one; for a missing
        // pipe WaitNamedPipeW would return at once, hence the sleep.
        if (GetLastError() == ERROR_PIPE_BUSY) {
            WaitNamedPipeW(pipeName.c_str(), 200);
        } else {
            Sleep(20);
        }
    }
    ULONG server = 0;
    // Checked before the write, so the arguments do not reach another user's process.
    if (!GetNamedPipeServerProcessId(pipe.get(), &server) || processUser(server) != sid) {
        return unavailable(L"the instance pipe is served by another user");
    }
    // A client's end opens in byte mode whatever the pipe's type.
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr);
    const std::string bytes = encodeInstanceMessage(own);
    DWORD written = 0;
    char answer = 0;
    DWORD got = 0;
    if (!WriteFile(pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !ReadFile(pipe.get(), &answer, 1, &got, nullptr) || got != 1 ||
        answer != kAcknowledged) {
        return unavailable(L"the running copy did not take the arguments");
    }
    // Windows lets a background process take the foreground if one that may do so itself passes
    // the right on.
    AllowSetForegroundWindow(server);
    InstanceClaim claim;
    claim.outcome = InstanceClaim::Outcome::handedOver;
    return claim;
}

} // namespace

// Sends own if a copy is running, else keeps receive for later starts. The caller must keep hold,
// as releasing it ends the claim.
InstanceClaim claimInstance(const std::wstring& name, const InstanceMessage& own,
                            const InstanceReceiver& receive) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return unavailable(lastError(L"cannot read this process's user"));
    }
    const std::wstring sid = tokenUser(Handle(token).get());
    DWORD session = 0;
    // Pipe names are shared by all sessions, unlike "Local\" names, so the session number goes
    // into the pipe's name.
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    if (sid.empty()) {
        return unavailable(lastError(L"cannot read this process's user"));
    }
    const std::wstring pipeName =
        L"\\\\.\\pipe\\Movra.Instance." + std::to_wstring(session) + L"." + sid + L"." + name;
    // The mutex is never waited on or owned: its existence is the claim.
    Handle mutex(CreateMutexW(nullptr, FALSE, (L"Local\\Movra.Instance." + sid + L"." + name).c_str()));
    if (!mutex) {
        return unavailable(lastError(L"cannot create the instance mutex"));
    }
    // CreateMutexW also succeeds for an existing mutex; just the error code tells the cases apart.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        return handOver(pipeName, sid, own);
    }
    // Created here and not on the thread, so that a failure reaches the caller; the mutex then
    // closes on return.
    const HANDLE firstPipe = PipeServer::createPipe(pipeName, sid, true);
    if (firstPipe == INVALID_HANDLE_VALUE) {
        return unavailable(lastError(L"cannot create the instance pipe"));
    }
    InstanceClaim claim;
    claim.outcome = InstanceClaim::Outcome::first;
    claim.hold = std::make_shared<PipeServer>(std::move(mutex), pipeName, sid, firstPipe, receive);
    return claim;
}

} // namespace platform
