// Key files on Windows: a public key gets the folder's inherited access (a secret key is read by the trust
// layer).

#include "platform/Platform.h"

#include <windows.h>

namespace vrk::platform {

bool readPrivateFile(const std::string& path, std::string& data, std::string& problem) {
    return trust::readSecretFile(trust::fromNarrow(path), data, problem);
}

// CREATE_NEW fails if the name exists and returns before any deletion, so a file that was already
// there is left alone.
bool createPublicFile(const std::string& path, const std::string& data) {
    HANDLE created =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD done = 0;
    // The size is narrowed to DWORD, but done is compared with the full size, so data of 4 GiB or
    // more reports failure instead of a shortened file. Empty data passes with both at 0.
    bool ok = WriteFile(created, data.data(), DWORD(data.size()), &done, nullptr) && done == data.size() &&
              FlushFileBuffers(created);
    // CloseHandle stands first so that it runs after a failed write too. The file was opened with
    // no sharing, so the deletion below works only once this handle is closed.
    ok = CloseHandle(created) && ok;
    if (!ok) {
        DeleteFileA(path.c_str());
    }
    return ok;
}

} // namespace vrk::platform
