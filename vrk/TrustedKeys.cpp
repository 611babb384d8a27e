// Where the trusted keys are, whether they can be believed, and what they are.

#include "TrustedKeys.h"

#include "grant/Grant.h"
#include "platform/Platform.h"

#include <filesystem>

namespace vrk {

namespace {

const char* const kTrustedKeysVariable = "VRK_TRUSTED_KEYS";

// Looks at the link itself, not at its target, so a system file that is a dangling link still
// counts as present and the environment variable is not consulted.
bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace

Trust trustedKeys() {
    Trust trust;
    trust.location = platform::systemTrustedKeysPath();
    if (!exists(trust.location) &&
        (!platform::environment(kTrustedKeysVariable, trust.location) || trust.location.empty())) {
        // With neither a system file nor a variable, configured stays false and problem stays
        // empty: this is no error.
        return trust;
    }
    // Set before the file is read, so a refused or unreadable file still counts as configured,
    // with no keys to trust.
    trust.configured = true;
    std::string text;
    platform::TrustProblem problem;
    const platform::TrustedOutcome outcome = platform::readTrustedFile(
        trust.location, platform::Trustee::Administrators, platform::FinalLink::FollowTrusted, text, problem);
    if (outcome == platform::TrustedOutcome::Refused) {
        trust.problem =
            "the trusted keys " + trust.location + " are refused: " + problem.path + " " + problem.what;
    } else if (outcome != platform::TrustedOutcome::Read) {
        trust.problem = "the trusted keys " + trust.location + " cannot be read" +
                        (problem.what.empty() ? "" : ": " + problem.path + " " + problem.what);
    } else {
        std::vector<size_t> rejected;
        trust.keys = grant::parseTrustedKeys(text, rejected);
        if (!rejected.empty()) {
            trust.problem = "the trusted keys " + trust.location + " have a line that is not a key (line " +
                            std::to_string(rejected.front()) + ")";
        } else if (trust.keys.empty()) {
            trust.problem = "the trusted keys " + trust.location + " hold no key";
        }
    }
    // One bad line costs all the keys: three good lines and one bad one give an empty list, and
    // problem names the first bad line.
    if (!trust.problem.empty()) {
        trust.keys.clear();
    }
    return trust;
}

} // namespace vrk
