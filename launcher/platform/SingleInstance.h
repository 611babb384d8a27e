#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a later start of the same program hands to the copy that runs already.
struct InstanceMessage {
    std::wstring workingDirectory;
    std::vector<std::wstring> arguments;
};

// What claiming an instance name found.
struct InstanceClaim {
    enum class Outcome {
        first,      // this process holds the name now; later starts reach it through the receiver
        handedOver, // a running copy holds the name and has taken this start's message
        unavailable // neither: the process runs as though no name were configured (detail says why)
    };
    Outcome outcome = Outcome::unavailable;
    std::wstring detail;
    // Holds the name, and keeps its listener running, while alive (set with Outcome::first).
    std::shared_ptr<void> hold;
};

// Called on the listener's own thread, once for each message a later start delivered.
using InstanceReceiver = std::function<void(InstanceMessage)>;

// Claims name for the user running this process (Windows: in this session). Only the same user can reach the
// holder, and a holder that has ended, however it ended, never keeps the name. Windows: a named mutex, and a
// named pipe whose access list admits only this user, whose server is checked to run as this user. Linux: a
// lock held on a file in $XDG_RUNTIME_DIR (which must be the user's own, mode 0700) and a Unix socket beside
// it, whose peers are checked to be this user (SO_PEERCRED).
InstanceClaim claimInstance(const std::wstring& name, const InstanceMessage& own,
                            const InstanceReceiver& receive);

// Same on every system.

// A name the file system and the system's object names take as it is: 1 to 64 letters, digits, '.', '_', '-'.
bool isInstanceName(std::wstring_view name);

// The bytes sent between two starts: the count of texts, then each text as its length and its UTF-8 bytes.
std::string encodeInstanceMessage(const InstanceMessage& message);
// Nullopt for bytes that are no whole message.
std::optional<InstanceMessage> decodeInstanceMessage(std::string_view bytes);

// The largest message a holder reads; a start with more argument text than this is not handed over.
inline constexpr std::size_t kMaxInstanceMessage = 1 << 20;

} // namespace platform
