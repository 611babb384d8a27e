// One copy per user and name: the first start holds a lock on "<name>.lock" in $XDG_RUNTIME_DIR for its whole
// life (the kernel drops it however the process ends, so no name is ever stale) and listens on "<name>.sock"
// beside it; a later start finds the lock taken, connects, sends its message and waits for the first copy's
// acknowledgement.
#include "platform/SingleInstance.h"

#include "platform/Process.h"
#include "platform/Text.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kAcknowledged = 1;
// How long a later start tries to reach a first copy that holds the lock but does not listen yet, and how
// long either side waits for the other's bytes.
constexpr auto kConnectPatience = std::chrono::seconds(5);
// Five seconds and no microseconds, set as SO_RCVTIMEO, so it bounds a single recv call.
constexpr timeval kReadPatience{5, 0};

// Reads errno, so nothing that may change it should run between the failing call and this one.
std::wstring systemError(const char* what) {
    return decodeUtf8(std::string(what) + ": " + std::strerror(errno));
}

// Sole owner of a descriptor, with -1 for none. Copying is ruled out because two owners would
// close the same number twice, and the second close could hit a descriptor opened since.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor to the caller, who must close it from then on.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the loop drops what went and sends the rest.
        // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE could end
        // the process.
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Everything the peer sends until it shuts its side, at most kMaxInstanceMessage bytes.
std::optional<std::string> readAll(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        // A result of 0 is the end of the message, which comes when the sender shuts its writing
        // side. A read that times out is an error here, so a partial message is not returned.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > kMaxInstanceMessage) {
            return std::nullopt;
        }
    }
}

// The kernel supplies these credentials, so the peer cannot choose them. Both sides of the
// connection ask.
bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// The runtime folder: set, the user's own and closed to everyone else.
std::optional<std::string> runtimeFolder(std::wstring& why) {
    const std::wstring folder = getEnvironmentVariable(L"XDG_RUNTIME_DIR");
    const std::optional<std::string> path = encodeUtf8(folder);
    struct stat info {};
    // The order matters: each later branch uses the path that the first one has checked. lstat
    // does not follow a link, so a link at that name is refused as not being a folder.
    if (folder.empty() || !path) {
        why = L"XDG_RUNTIME_DIR is not set";
    } else if (::lstat(path->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = L"XDG_RUNTIME_DIR " + folder + L" is not a folder";
    } else if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        why = L"XDG_RUNTIME_DIR " + folder + L" is not this user's alone (owner and mode 0700)";
    } else {
        return path;
    }
    return std::nullopt;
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

// The first copy's side: the lock, the listening socket and the thread that answers later starts.
class Listener {
public:
    Listener(int lock, int socket, std::string socketPath, InstanceReceiver receive)
        : m_lock(lock), m_socket(socket), m_socketPath(std::move(socketPath)), m_receive(std::move(receive)),
          m_thread([this] { serve(); }) {}

    // Shutting the socket down wakes the thread from accept4, and the join waits for a receiver
    // still at work, so the receiver must not destroy this object itself. The socket file goes
    // while the lock is still held; after that, the name could already belong to a new first copy.
    ~Listener() {
        ::shutdown(m_socket.get(), SHUT_RDWR);
        m_thread.join();
        ::unlink(m_socketPath.c_str());
    }

    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    // Serves one peer at a time; other starts wait in the socket's backlog meanwhile.
    void serve() {
        for (;;) {
            FileDescriptor peer(::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (peer.get() < 0) {
                // A signal or a peer that left before it was accepted does not end the service.
                // The destructor's shutdown shows up as a different error and does.
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                return;
            }
            ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &kReadPatience, sizeof kReadPatience);
            if (!peerIsThisUser(peer.get())) {
                continue;
            }
            const std::optional<std::string> bytes = readAll(peer.get());
            std::optional<InstanceMessage> message = bytes ? decodeInstanceMessage(*bytes) : std::nullopt;
            // The answer goes out before the receiver runs, so the later start need not wait for
            // the work. If it cannot be sent, the message is dropped, since the sender will not
            // count it as handed over.
            if (message && writeAll(peer.get(), std::string_view(&kAcknowledged, 1))) {
                m_receive(std::move(*message));
            }
        }
    }

    // Held for its lifetime alone: closing it frees the name. As the first member it is destroyed
    // last.
    FileDescriptor m_lock;
    FileDescriptor m_socket;
    std::string m_socketPath;
    InstanceReceiver m_receive;
    // Must stay the last member: the thread starts during construction and uses the members above.
    std::thread m_thread;
};

InstanceClaim unavailable(std::wstring why) {
    InstanceClaim claim;
    claim.detail = std::move(why);
    return claim;
}

// Takes over the lock descriptor: a failure closes it, success passes it to the Listener.
InstanceClaim listenAsFirst(int lock, const std::string& socketPath, const InstanceReceiver& receive) {
    sockaddr_un address{};
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0 || !socketAddress(socketPath, address)) {
        ::close(lock);
        return unavailable(systemError("cannot make the instance socket"));
    }
    // The lock is ours, so a socket file left there belongs to a copy that has ended.
    ::unlink(socketPath.c_str());
    // bind creates the file and chmod narrows it before listen, so connections are refused until
    // the mode is right; handOver retries in that time.
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(socket.get(), 16) != 0) {
        // The text is made before the lock is closed, because close may change errno.
        const std::wstring why = systemError("cannot listen on the instance socket");
        ::close(lock);
        return unavailable(why + L" (" + decodeUtf8(socketPath) + L")");
    }
    InstanceClaim claim;
    claim.outcome = InstanceClaim::Outcome::first;
    // The thread is running once this returns. The name stays claimed until the last copy of hold
    // is gone.
    claim.hold = std::make_shared<Listener>(lock, socket.release(), socketPath, receive);
    return claim;
}

InstanceClaim handOver(const std::string& socketPath, const InstanceMessage& own) {
    sockaddr_un address{};
    if (!socketAddress(socketPath, address)) {
        return unavailable(L"the instance socket's path is too long");
    }
    // A steady clock keeps the wait at five seconds even if the system time is changed.
    const auto giveUp = std::chrono::steady_clock::now() + kConnectPatience;
    for (;;) {
        // A new socket for each try, as one whose connect failed is not reliably usable again; the
        // old one closes at the end of the round.
        FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (socket.get() >= 0 &&
            ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &kReadPatience, sizeof kReadPatience);
            char answer = 0;
            if (!peerIsThisUser(socket.get())) {
                return unavailable(L"the instance socket is held by another user");
            }
            // Shutting the writing side marks the end that readAll waits for; without it both
            // sides would wait for each other until the timeout.
            if (writeAll(socket.get(), encodeInstanceMessage(own)) &&
                ::shutdown(socket.get(), SHUT_WR) == 0 && ::recv(socket.get(), &answer, 1, 0) == 1 &&
                answer == kAcknowledged) {
                InstanceClaim claim;
                claim.outcome = InstanceClaim::Outcome::handedOver;
                return claim;
            }
            return unavailable(L"the running copy did not take the arguments");
        }
        // Tested after a try, so at least one is made; with pauses of 20 ms there are at most
        // about 250.
        if (std::chrono::steady_clock::now() > giveUp) {
            return unavailable(systemError("the running copy cannot be reached"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

InstanceClaim claimInstance(const std::wstring& name, const InstanceMessage& own,
                            const InstanceReceiver& receive) {
    std::wstring why;
    const std::optional<std::string> folder = runtimeFolder(why);
    if (!folder) {
        return unavailable(why);
    }
    const std::string base = *folder + "/movra-instance-" + encodeUtf8(name, '_').value_or("");
    // The file may remain from earlier runs, as the lock and not the file makes the claim.
    // O_CLOEXEC keeps programs started later from inheriting the descriptor, which would hold the
    // lock after this process ends.
    const int lock = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) {
        return unavailable(systemError("cannot open the instance lock"));
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        return listenAsFirst(lock, base + ".sock", receive);
    }
    ::close(lock);
    return handOver(base + ".sock", own);
}

} // namespace platform
