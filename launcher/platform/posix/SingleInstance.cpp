// One copy per user and name: the first start holds a lock on "<name>.lock" in the user's runtime folder
// (held open through the trust layer, checked from the root down, so nothing is reached by name again) for
// its whole life (the kernel drops it however the process ends, so no name is ever stale) and listens on
// "<name>.sock" beside it. A later start that finds the lock taken connects, sends its message, and on the
// holder's "taken" confirms and ends; on anything else it tries the lock again, until the patience runs out.
// The holder serves every connection at once, each for a bounded time, and makes the call only for a start
// that confirmed, so an idle or stopped peer holds up no one and a start is never told "handed over" in vain.
#include "platform/SingleInstance.h"

#include "platform/Process.h"
#include "platform/Text.h"
#include "trust/TrustedFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The most later starts the holder talks to at once; a new one past this pushes out the one waiting longest.
constexpr std::size_t kMaxPeers = 64;

std::wstring systemError(const char* what, int error = errno) {
    return decodeUtf8(std::string(what) + ": " + std::strerror(error));
}

// Milliseconds until deadline for poll, at least 0.
int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

// Waits until fd is ready for events or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, msUntil(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0;
    }
}

// Sends all of bytes on a non-blocking socket before the deadline.
bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

std::optional<uid_t> peerUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return std::nullopt;
    }
    return peer.uid;
}

bool peerIsThisUser(int fd) {
    return peerUser(fd) == ::geteuid();
}

// The message as it goes over the socket: its length (four bytes, least significant first), then the bytes.
std::string framed(const InstanceMessage& message) {
    const std::string bytes = encodeInstanceMessage(message);
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((bytes.size() >> shift) & 0xFF));
    }
    return out + bytes;
}

// The length a frame announces, once its first four bytes are there.
std::optional<std::size_t> frameLength(std::string_view bytes) {
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    std::size_t length = 0;
    for (int i = 3; i >= 0; --i) {
        length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return length;
}

// The folder that holds the name, and everything in it: the user's alone (owner and mode 0700), and every
// folder above it the user's or root's, written by no one else unless sticky.
trust::Rule runtimeRule() {
    trust::Rule rule;
    rule.userAlone = true;
    return rule;
}

// Why a folder is refused, for "<folder> is refused: ...".
std::wstring refusal(trust::Outcome outcome, const trust::Problem& problem, const std::string& path) {
    return outcome == trust::Outcome::Missing ? L"it does not exist"
                                              : decodeUtf8(trust::describe(problem, path));
}

// The folder that holds the name, held: $XDG_RUNTIME_DIR when it is set and fit, else /tmp/movra-<uid>, made
// by this user with mode 0700 in the held /tmp (never through a link planted there) and refused when anyone
// else owns it or may enter it (as terminal multiplexers do). place says which was used, why what was not.
std::optional<trust::Folder> runtimeFolder(std::wstring& place, std::wstring& why) {
    const std::wstring runtime = getEnvironmentVariable(L"XDG_RUNTIME_DIR");
    const std::optional<std::string> runtimePath = encodeUtf8(runtime);
    std::wstring notRuntime = L"XDG_RUNTIME_DIR is not set";
    trust::Folder folder;
    trust::Problem problem;
    if (!runtime.empty() && runtimePath) {
        const trust::Outcome outcome = folder.open(*runtimePath, runtimeRule(), problem);
        if (outcome == trust::Outcome::Trusted) {
            place = L"XDG_RUNTIME_DIR " + runtime;
            return folder;
        }
        notRuntime =
            L"XDG_RUNTIME_DIR " + runtime + L" is refused: " + refusal(outcome, problem, *runtimePath);
    }
    const std::string shared = "/tmp";
    const std::string name = "movra-" + std::to_string(::geteuid());
    const std::string fallback = shared + "/" + name;
    trust::Rule sticky;
    sticky.sharedFolder = true;
    trust::Folder above;
    trust::Outcome outcome = above.open(shared, sticky, problem);
    int error = 0;
    if (outcome == trust::Outcome::Trusted && !above.createFolder(name, 0700, error) && error != EEXIST) {
        why = notRuntime + L"; cannot make " + decodeUtf8(fallback) + L": " +
              decodeUtf8(trust::errorText(error));
        return std::nullopt;
    }
    if (outcome == trust::Outcome::Trusted) {
        outcome = above.enter(name, runtimeRule(), folder, problem);
    }
    if (outcome != trust::Outcome::Trusted) {
        why = notRuntime + L"; " + decodeUtf8(fallback) + L" is refused: " +
              refusal(outcome, problem, fallback);
        return std::nullopt;
    }
    place = decodeUtf8(fallback) + L" (" + notRuntime + L")";
    return folder;
}

bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminator too: with the 108 bytes Linux gives sun_path, 107 is
    // the longest that fits.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// One later start the holder talks to: its frame as it comes in, then, once answered "taken", its message
// until it confirms.
struct Peer {
    trust::Handle socket;
    Clock::time_point deadline;
    std::string bytes;
    std::optional<InstanceMessage> message; // set once answered "taken"
};

// The first copy's side: the lock, the listening socket and the thread that answers later starts.
class Listener final : public InstanceHold {
public:
    Listener(trust::Handle lock, trust::Handle socket, trust::Handle wakeRead, trust::Handle wakeWrite,
             trust::Folder folder, std::string socketName, InstanceReceiver receive)
        : m_lock(std::move(lock)), m_socket(std::move(socket)), m_wakeRead(std::move(wakeRead)),
          m_wakeWrite(std::move(wakeWrite)), m_folder(std::move(folder)), m_socketName(std::move(socketName)),
          m_receive(std::move(receive)), m_thread([this] { serve(); }) {}

    ~Listener() override { stopTaking(); }

    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void stopTaking() override {
        if (!m_thread.joinable()) {
            return;
        }
        const char wake = 0;
        while (::write(m_wakeWrite.fd(), &wake, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }

private:
    void serve() {
        bool taking = true;
        for (;;) {
            const auto now = Clock::now();
            m_peers.remove_if([&](Peer& peer) { return peer.deadline <= now && (letGo(peer), true); });
            if (!taking && std::none_of(m_peers.begin(), m_peers.end(),
                                        [](const Peer& peer) { return peer.message.has_value(); })) {
                return;
            }
            const bool listening = taking;
            std::vector<pollfd> entries{{m_wakeRead.fd(), POLLIN, 0}};
            if (listening) {
                entries.push_back({m_socket.fd(), POLLIN, 0});
            }
            for (const Peer& peer : m_peers) {
                entries.push_back({peer.socket.fd(), POLLIN, 0});
            }
            if (::poll(entries.data(), entries.size(), msUntil(nextDeadline())) < 0 && errno != EINTR) {
                return;
            }
            auto peer = m_peers.begin();
            for (std::size_t i = listening ? 2 : 1; i < entries.size(); ++i) {
                const auto current = peer++;
                if (entries[i].revents != 0 && !advance(*current, taking)) {
                    m_peers.erase(current);
                }
            }
            if (listening && entries[1].revents != 0) {
                accept();
            }
            if (entries[0].revents != 0) {
                taking = stopTakingNow();
            }
        }
    }

    // Leaves the listening socket: connections already queued are refused, and later starts find no one
    // answering; those still sending are let go, those answered "taken" are waited for.
    bool stopTakingNow() {
        m_socket.reset();
        m_folder.remove(m_socketName);
        m_peers.remove_if([](const Peer& peer) { return !peer.message.has_value(); });
        return false;
    }

    void accept() {
        trust::Handle peer(::accept4(m_socket.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        // Another user's start, even one past the folder, gets nothing.
        if (!peer.valid() || !peerIsThisUser(peer.fd())) {
            return;
        }
        if (m_peers.size() >= kMaxPeers) {
            letGo(m_peers.front());
            m_peers.pop_front();
        }
        m_peers.push_back({std::move(peer), Clock::now() + kInstancePatience, {}, std::nullopt});
    }

    // Reads what the peer sent and answers; false when the peer is done with.
    bool advance(Peer& peer, bool taking) {
        char buffer[4096];
        const ssize_t got = ::recv(peer.socket.fd(), buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            return true;
        }
        if (peer.message) {
            if (got == 1 && buffer[0] == kInstanceConfirm) {
                m_receive(std::move(*peer.message));
            }
            return false;
        }
        if (got <= 0) {
            return false;
        }
        peer.bytes.append(buffer, static_cast<std::size_t>(got));
        const std::optional<std::size_t> length = frameLength(peer.bytes);
        if (!length || peer.bytes.size() < 4 + *length) {
            return !length || *length <= kMaxInstanceMessage;
        }
        std::optional<InstanceMessage> message =
            peer.bytes.size() == 4 + *length ? decodeInstanceMessage(std::string_view(peer.bytes).substr(4))
                                             : std::nullopt;
        if (!message) {
            return false;
        }
        const char answer = taking ? kInstanceTaken : kInstanceEnding;
        if (!taking || ::send(peer.socket.fd(), &answer, 1, MSG_NOSIGNAL) != 1) {
            return false;
        }
        peer.message = std::move(message);
        return true;
    }

    // Lets a peer go. One answered "taken" is shut for reading first, so that its confirmation is either in
    // already (and counts) or fails on the peer's side (which then does not end as handed over).
    void letGo(Peer& peer) {
        if (!peer.message) {
            return;
        }
        ::shutdown(peer.socket.fd(), SHUT_RD);
        char confirm = 0;
        if (::recv(peer.socket.fd(), &confirm, 1, MSG_DONTWAIT) == 1 && confirm == kInstanceConfirm) {
            m_receive(std::move(*peer.message));
        }
    }

    Clock::time_point nextDeadline() const {
        Clock::time_point next = Clock::now() + std::chrono::seconds(60);
        for (const Peer& peer : m_peers) {
            next = std::min(next, peer.deadline);
        }
        return next;
    }

    trust::Handle m_lock;
    trust::Handle m_socket;
    trust::Handle m_wakeRead;
    trust::Handle m_wakeWrite;
    trust::Folder m_folder; // where the socket is, held
    std::string m_socketName;
    InstanceReceiver m_receive;
    std::list<Peer> m_peers;
    // Must stay the last member: the thread starts during construction and uses the members above.
    std::thread m_thread;
};

InstanceClaim listenAsFirst(trust::Handle lock, trust::Folder folder, const std::string& socketName,
                            const sockaddr_un& address, const InstanceReceiver& receive) {
    trust::Handle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    int wake[2];
    if (!socket.valid() || ::pipe2(wake, O_CLOEXEC) != 0) {
        return unavailableClaim(systemError("cannot make the instance socket"));
    }
    trust::Handle wakeRead(wake[0]);
    trust::Handle wakeWrite(wake[1]);
    // The lock is ours, so a socket file left there belongs to a copy that has ended.
    folder.remove(socketName);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(socket.fd(), SOMAXCONN) != 0) {
        const std::wstring why = systemError("cannot listen on the instance socket");
        return unavailableClaim(why + L" (" + decodeUtf8(folder.pathOf(socketName)) + L")");
    }
    InstanceClaim claim;
    claim.outcome = InstanceClaim::Outcome::first;
    claim.hold = std::make_shared<Listener>(std::move(lock), std::move(socket), std::move(wakeRead),
                                            std::move(wakeWrite), std::move(folder), socketName, receive);
    return claim;
}

// What one attempt to hand over found.
HandOverAttempt tryHandOver(const sockaddr_un& address, const std::string& frame, Clock::time_point deadline,
                            std::wstring& why) {
    trust::Handle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // A full backlog (EAGAIN), no listener (ECONNREFUSED) or no socket file yet (ENOENT): try again later.
    if (!socket.valid() ||
        ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        why = systemError("the running copy cannot be reached");
        return HandOverAttempt::notTaken;
    }
    if (!peerIsThisUser(socket.fd())) {
        why = L"the instance socket is held by another user";
        return HandOverAttempt::otherUser;
    }
    char answer = 0;
    if (!sendAll(socket.fd(), frame, deadline) || !waitFor(socket.fd(), POLLIN, deadline) ||
        ::recv(socket.fd(), &answer, 1, 0) != 1 || answer != kInstanceTaken) {
        why = L"the running copy did not take the arguments";
        return HandOverAttempt::notTaken;
    }
    // The holder makes the call once this byte is in; a holder that has given up refuses it.
    if (::send(socket.fd(), &kInstanceConfirm, 1, MSG_NOSIGNAL) != 1) {
        why = L"the running copy gave up waiting for this start";
        return HandOverAttempt::notTaken;
    }
    return HandOverAttempt::handedOver;
}

} // namespace

InstanceClaim claimInstance(const std::wstring& name, const InstanceMessage& own,
                            const InstanceReceiver& receive) {
    std::wstring place;
    std::wstring why;
    std::optional<trust::Folder> folder = runtimeFolder(place, why);
    if (!folder) {
        return unavailableClaim(why);
    }
    const std::string base = "movra-instance-" + encodeUtf8(name, '_').value_or("");
    const std::string lockName = base + ".lock";
    const std::string socketName = base + ".sock";
    // Bound and connected through the held folder, never by its name.
    sockaddr_un address{};
    if (!socketAddress(folder->heldPathOf(socketName), address)) {
        return unavailableClaim(L"the instance socket's path is too long");
    }
    const std::string frame = framed(own);
    const auto deadline = Clock::now() + kInstancePatience;
    for (;;) {
        // Made in the held folder when missing, never through a link; an existing one is checked as a trusted
        // file (this user's or root's, written by no one else, one name).
        trust::Handle lock;
        trust::Info info;
        trust::Problem problem;
        const trust::Outcome opened =
            folder->openForAppend(lockName, runtimeRule(), 0600, lock, info, problem);
        if (opened != trust::Outcome::Trusted) {
            return unavailableClaim(L"cannot open the instance lock: " +
                                    refusal(opened, problem, folder->pathOf(lockName)));
        }
        if (::flock(lock.fd(), LOCK_EX | LOCK_NB) == 0) {
            InstanceClaim claim =
                listenAsFirst(std::move(lock), std::move(*folder), socketName, address, receive);
            claim.place = place;
            return claim;
        }
        lock.reset();
        if (std::optional<InstanceClaim> claim =
                afterHandOverAttempt(tryHandOver(address, frame, deadline, why), place, why, deadline)) {
            return *claim;
        }
    }
}

} // namespace platform
