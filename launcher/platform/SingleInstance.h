#pragma once

#include <chrono>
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

// What the first copy keeps while it holds the name.
class InstanceHold {
public:
    virtual ~InstanceHold() = default;
    // From now on no later start is taken: each waits for the name to be free. Returns once every start that
    // was being taken has either been taken (its message given to the receiver) or let go.
    virtual void stopTaking() = 0;
};

// What claiming an instance name found.
struct InstanceClaim {
    enum class Outcome {
        first,      // this process holds the name now; later starts reach it through the receiver
        handedOver, // a running copy holds the name and will make this start's call
        unavailable // neither: the process runs as though no name were configured (detail says why)
    };
    Outcome outcome = Outcome::unavailable;
    std::wstring detail;
    // Where the name lives, for the debug trace (Linux: the folder and why it was chosen; Windows: the pipe).
    std::wstring place;
    // Holds the name, and keeps its listener running, while alive (set with Outcome::first).
    std::shared_ptr<InstanceHold> hold;
};

// Called on the listener's thread, once for each message a later start delivered: that start has been told
// its call will be made.
using InstanceReceiver = std::function<void(InstanceMessage)>;

// Claims name for the user running this process (Windows: in this session). Only the same user can reach the
// holder, and a holder that has ended, however it ended, never keeps the name. A later start is told it was
// handed over only once the holder has taken its message for good; while the holder does not take it (it
// has stopped taking, or does not answer), the start waits for the name to be free, at most
// kInstancePatience in all, and then runs on its own. Windows: a named mutex, and a named pipe whose access
// list admits only this user, whose server is checked to run as this user. Linux: a lock held on a file in
// $XDG_RUNTIME_DIR (which must be the user's own, mode 0700), else in /tmp/movra-<uid> (made mode 0700, the
// user's own), and a Unix socket beside it, whose peers are checked to be this user (SO_PEERCRED).
InstanceClaim claimInstance(const std::wstring& name, const InstanceMessage& own,
                            const InstanceReceiver& receive);

// How long a later start waits in all, for a running copy to answer or for the name to be free; a holder
// gives a start that long to send its message and confirm.
inline constexpr std::chrono::milliseconds kInstancePatience{5000};

// The bytes of a hand-over, after the message: the holder's answer, then the later start's confirmation.
inline constexpr char kInstanceTaken = 1;   // the holder will make the call once the start confirms
inline constexpr char kInstanceEnding = 2;  // the holder takes no more starts: wait for the name
inline constexpr char kInstanceConfirm = 1; // the start ends as handed over

// Same on every system.

// A name the file system and the system's object names take as it is: 1 to 64 letters, digits, '.', '_', '-'.
bool isInstanceName(std::wstring_view name);

// The bytes sent between two starts: the count of texts, then each text as its length and its UTF-8 bytes.
std::string encodeInstanceMessage(const InstanceMessage& message);
// Nullopt for bytes that are no whole message.
std::optional<InstanceMessage> decodeInstanceMessage(std::string_view bytes);

// The largest message a holder reads; a start with more argument text than this is not handed over.
inline constexpr std::size_t kMaxInstanceMessage = 1 << 20;

// What one try of a later start to hand itself over found.
enum class HandOverAttempt { handedOver, notTaken, otherUser };
// A claim that could not be had, and why: the process runs as though no name were configured.
InstanceClaim unavailableClaim(std::wstring why);
// What a later start ends with after a try to hand itself over to the holder at place; nothing when it may
// try again before the deadline, which it does after a short pause (taken here).
std::optional<InstanceClaim> afterHandOverAttempt(HandOverAttempt attempt, const std::wstring& place,
                                                  const std::wstring& why,
                                                  std::chrono::steady_clock::time_point deadline);

} // namespace platform
