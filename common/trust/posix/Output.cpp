// Outputs on Linux: the object the name leads to decides. What is no regular file is written in place, a
// block device is refused, and a regular file is replaced by a new file made in the named folder.

#include "trust/TrustedFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace trust {

namespace {

constexpr const char* kBlockDevice = "a block device is not an output";

bool sameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor of this process, open for writing, on the object of status (what /dev/stdout, /dev/fd/N and
// /proc/self/fd/N lead to); -1 when there is none.
int ownDescriptorOn(const struct stat& status) {
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr) {
        return -1;
    }
    int found = -1;
    const int own = ::dirfd(listing);
    for (const dirent* entry = ::readdir(listing); entry != nullptr && found < 0;
         entry = ::readdir(listing)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat opened {};
        if (end == entry->d_name || *end != '\0' || fd == own || ::fstat(int(fd), &opened) != 0 ||
            !sameObject(opened, status)) {
            continue;
        }
        const int flags = ::fcntl(int(fd), F_GETFL);
        if (flags != -1 && (flags & O_ACCMODE) != O_RDONLY) {
            found = int(fd);
        }
    }
    ::closedir(listing);
    return found;
}

// Opens for writing, in place, the object an O_PATH descriptor holds (a device, a FIFO): the same object,
// whatever the name leads to now. A FIFO waits for its reader, as for a shell.
int reopenForWriting(const Handle& object, const Path& path, const struct stat& status) {
    int fd =
        ::open(("/proc/self/fd/" + std::to_string(object.fd())).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) { // no /proc: by name, then made sure it is the same object
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !sameObject(opened, status))) {
        ::close(fd);
        errno = ESTALE;
        return -1;
    }
    return fd;
}

// The folder part and the last name of a path as given.
void splitName(const Path& path, Path& folder, Path& name) {
    const std::size_t slash = path.rfind('/');
    folder = slash == Path::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == Path::npos ? path : path.substr(slash + 1);
}

// Whether a folder is the system's device folder or a process or kernel file system: entries there are the
// system's, and no output makes a new one (a name that is not there is not created).
bool isSystemFolder(const Path& folder) {
    struct stat status {};
    struct stat devices {};
    struct statfs system {};
    if (::stat(folder.c_str(), &status) != 0) {
        return false;
    }
    if (::stat("/dev", &devices) == 0 && sameObject(status, devices)) {
        return true;
    }
    return ::statfs(folder.c_str(), &system) == 0 &&
           (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC);
}

} // namespace

Output::Output() = default;

Output::~Output() {
    abandon();
}

bool Output::open(const Path& path) {
    abandon();
    m_failed = false;
    m_reason.clear();
    if (path.empty() || path.find('\0') != Path::npos) {
        m_reason = "the name is empty or not a path";
        return false;
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0) {
        if (S_ISBLK(named.st_mode)) {
            m_reason = kBlockDevice;
            return false;
        }
        if (const int own = ownDescriptorOn(named); own >= 0) {
            // What the process buffered for the descriptor goes first.
            std::fflush(nullptr);
            m_file.reset(::fcntl(own, F_DUPFD_CLOEXEC, 0));
            m_reason = m_file.valid() ? "" : errorText(errno);
            return m_file.valid();
        }
    }
    const Handle object(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat status {};
    if (object.valid() && ::fstat(object.fd(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode)) {
        if (S_ISBLK(status.st_mode)) {
            m_reason = kBlockDevice;
            return false;
        }
        m_file.reset(reopenForWriting(object, path, status));
        m_reason = m_file.valid() ? "" : errorText(errno);
        return m_file.valid();
    }
    Path folder;
    splitName(path, folder, m_name);
    if (!object.valid() && isSystemFolder(folder)) {
        m_reason = errorText(ENOENT);
        return false;
    }
    auto held = std::make_unique<Folder>();
    int error = 0;
    if (!held->hold(folder, error)) {
        m_reason = errorText(error);
        return false;
    }
    // Dead writers' new files go first, so that they never fill the disk.
    removeLeftoversBeside(path);
    // The new file gets the permissions of a new file, whatever the file it replaces had.
    if (!held->createTemporary(m_name, 0666, m_file, m_temporary, error)) {
        m_reason = errorText(error);
        m_temporary.clear();
        return false;
    }
    m_folder = std::move(held);
    return true;
}

bool Output::check(const Path& path) {
    abandon();
    m_reason.clear();
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
        if (S_ISBLK(named.st_mode)) {
            m_reason = kBlockDevice;
            return false;
        }
        // Looked at, not opened: a FIFO would wait for its reader.
        if (ownDescriptorOn(named) < 0 && ::access(path.c_str(), W_OK) != 0) {
            m_reason = errorText(errno);
            return false;
        }
        return true;
    }
    const bool made = open(path);
    abandon();
    return made;
}

bool Output::commit() {
    if (!m_file.valid()) {
        return false;
    }
    bool ok = !m_failed;
    int error = 0;
    if (ok && m_folder && !syncFile(m_file, error)) {
        m_reason = errorText(error);
        ok = false;
    }
    if (::close(int(m_file.release())) != 0 && ok) {
        m_reason = errorText(errno);
        ok = false;
    }
    if (ok && m_folder) {
        if (!m_folder->rename(m_temporary, m_name, error)) {
            m_reason = errorText(error);
            ok = false;
        } else {
            m_temporary.clear();
            if (!m_folder->sync(error)) {
                m_reason = "the folder " + m_folder->path() + " cannot be synced (" + errorText(error) + ")";
                ok = false;
            }
        }
    }
    abandon();
    return ok;
}

void Output::abandon() {
    m_file.reset();
    if (m_folder && !m_temporary.empty()) {
        m_folder->remove(m_temporary);
    }
    m_temporary.clear();
    m_folder.reset();
}

} // namespace trust
