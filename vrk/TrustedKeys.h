#pragma once

// The public keys that may grant privileges. They live where only an administrator can write: the system's
// trusted-keys file (platform::systemTrustedKeysPath) or, when the system has none, the file that
// VRK_TRUSTED_KEYS names, under the same rule. A user who sets or unsets the variable gains nothing: without
// the system file privileges are not protected anyway, and a file the user could write is refused.

#include "grant/Ed25519.h"

#include <string>
#include <vector>

namespace vrk {

struct Trust {
    bool configured = false; // a trusted-keys file is named: only grants it trusts raise privileges
    std::string location;
    std::vector<ed25519::PublicKey> keys; // empty when the file is refused, unreadable or holds no key
    std::string problem;                  // why keys is empty, for the log
};

Trust trustedKeys();

} // namespace vrk
