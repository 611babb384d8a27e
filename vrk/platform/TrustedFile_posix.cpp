// Key files on Linux: a public key is made readable by everyone (a secret key is read by the trust layer).

#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrk::platform {

bool readPrivateFile(const std::string& path, std::string& data, std::string& problem) {
    return trust::readSecretFile(trust::fromNarrow(path), data, problem);
}

bool createPublicFile(const std::string& path, const std::string& data) {
    trust::Handle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.valid()) {
        return false;
    }
    // The umask may narrow the mode given to open; fchmod makes it exactly 0644.
    int error = 0;
    bool ok =
        ::fchmod(file.fd(), 0644) == 0 && trust::writeAll(file, data, error) && trust::syncFile(file, error);
    ok = ::close(int(file.release())) == 0 && ok;
    if (!ok) {
        ::unlink(path.c_str());
    }
    return ok;
}

} // namespace vrk::platform
