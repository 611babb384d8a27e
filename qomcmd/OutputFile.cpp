// Output files written beside their name and renamed into place.

#include "OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
constexpr int kBinary = _O_BINARY;
#else
#include <unistd.h>
constexpr int kBinary = 0;
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kNameAttempts = 100;

// Whether the name holds something that cannot be replaced by a file: a device or a FIFO.
bool isDeviceOrFifo(const std::string& path) {
#ifdef _WIN32
    // The C runtime marks a handle of a character device (NUL, CON, a port) as a terminal.
    const int fd = ::_open(path.c_str(), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        return false;
    }
    const bool device = ::_isatty(fd) != 0;
    ::_close(fd);
    return device;
#else
    std::error_code error;
    const fs::file_type type = fs::symlink_status(path, error).type();
    return type == fs::file_type::character || type == fs::file_type::block || type == fs::file_type::fifo;
#endif
}

// Flushes and closes a file written here; false when any byte may not have reached it. The flush is checked
// on its own because some C runtimes (Wine's among them) report success from fclose after a failed flush.
bool closeWrittenFile(std::FILE* file) {
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    return std::fclose(file) == 0 && flushed;
}

} // namespace

OutputFile::OutputFile(const char* path) : m_path(path) {
    if (isDeviceOrFifo(m_path)) {
        m_stream = std::fopen(path, "wb");
        return;
    }
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = m_path + ".new-" + std::to_string(random()) + std::to_string(random());
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | kBinary, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return;
        }
        m_stream = ::fdopen(fd, "wb");
        if (m_stream == nullptr) {
            ::close(fd);
            std::remove(candidate.c_str());
            return;
        }
        m_temporary = candidate;
        return;
    }
}

OutputFile::~OutputFile() {
    if (m_stream != nullptr) {
        std::fclose(m_stream);
    }
    if (!m_temporary.empty()) {
        std::remove(m_temporary.c_str());
    }
}

bool OutputFile::commit() {
    if (m_stream == nullptr) {
        return false;
    }
    const bool written = closeWrittenFile(m_stream);
    m_stream = nullptr;
    if (!written || m_temporary.empty()) {
        return written;
    }
    std::error_code error;
    fs::rename(m_temporary, m_path, error);
    if (error) {
        return false;
    }
    m_temporary.clear();
    return true;
}
