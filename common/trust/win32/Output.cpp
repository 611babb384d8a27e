// Outputs on Windows: a device (NUL, CON, a port) or a pipe is written in place, a name in the device
// namespace is refused, everything else is a new file made in the named folder and renamed over the name.

#include "trust/TrustedFiles.h"

#include <windows.h>

namespace trust {

namespace {

bool inDeviceNamespace(const Path& path) {
    const auto startsWith = [&](const wchar_t* prefix) {
        return path.size() >= wcslen(prefix) && _wcsnicmp(path.c_str(), prefix, wcslen(prefix)) == 0;
    };
    return startsWith(L"\\\\.\\") || startsWith(L"//./") || startsWith(L"\\\\?\\GLOBALROOT");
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
    if (path.empty() || path.find(L'\0') != Path::npos) {
        m_reason = "the name is empty or not valid text";
        return false;
    }
    // A disk, a volume or a partition named by its device path: never written, whatever it is.
    if (inDeviceNamespace(path)) {
        m_reason = "a disk is not an output";
        return false;
    }
    // What is there already, if it is a device or a pipe, takes the bytes in place.
    Handle existing(reinterpret_cast<std::intptr_t>(
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (existing.valid()) {
        const DWORD type = GetFileType(reinterpret_cast<HANDLE>(existing.get()));
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            m_file = std::move(existing);
            return true;
        }
        existing.reset();
    }
    const std::size_t separator = path.find_last_of(L"\\/:");
    const Path folder = separator == Path::npos                         ? Path(L".")
                        : path[separator] == L':'                       ? path.substr(0, separator + 1) + L"."
                        : separator == 0 || path[separator - 1] == L':' ? path.substr(0, separator + 1)
                                                                        : path.substr(0, separator);
    m_name = separator == Path::npos ? path : path.substr(separator + 1);
    auto held = std::make_unique<Folder>();
    int error = 0;
    if (!held->hold(folder, error)) {
        m_reason = errorText(error);
        return false;
    }
    // Dead writers' new files go first, so that they never fill the disk.
    removeLeftoversBeside(held->pathOf(m_name));
    if (!held->createTemporary(m_name, 0666, m_file, m_temporary, error)) {
        m_reason = errorText(error);
        m_temporary.clear();
        return false;
    }
    m_folder = std::move(held);
    return true;
}

bool Output::check(const Path& path) {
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
    if (!CloseHandle(reinterpret_cast<HANDLE>(m_file.release())) && ok) {
        m_reason = errorText(int(GetLastError()));
        ok = false;
    }
    if (ok && m_folder) {
        if (!m_folder->rename(m_temporary, m_name, error)) {
            m_reason = errorText(error);
            ok = false;
        } else {
            m_temporary.clear();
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
