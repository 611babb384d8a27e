// Output files on Windows: a device (NUL, CON, a port) or a pipe is written in place, a disk in the device
// namespace is refused, everything else is a new file renamed over the name. Every call is the wide one, with
// the path converted once from the process's code page (UTF-8 for qomcmd, whose manifest sets it).

#include "platform/Platform.h"
#include "platform/PlatformShared.h"

#include <windows.h>

namespace vrk::platform {

namespace {

std::wstring widePath(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), wide.data(), length);
    return wide;
}

std::string systemMessage(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

bool inDeviceNamespace(const std::wstring& path) {
    return path.rfind(L"\\\\.\\", 0) == 0 || path.rfind(L"\\\\?\\GLOBALROOT", 0) == 0;
}

// Creates a new file beside path under a name nothing else has (CREATE_NEW never opens what is there).
HANDLE createBeside(const std::string& path, std::string& created) {
    // Dead writers' new files go first, so that they never fill the disk.
    removeLeftoversBeside(path);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        created = temporaryNameBeside(path);
        HANDLE file = CreateFileW(widePath(created).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

bool renameReplacing(const std::wstring& from, const std::wstring& to) {
    // A reader that opened the old file without delete sharing (another program, a virus scanner) makes the
    // replace fail for a moment; try again before giving up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            SetLastError(error);
            return false;
        }
        Sleep(10);
    }
    return false;
}

} // namespace

bool OutputFile::open(const std::string& path) {
    abandon();
    m_path = path;
    m_failed = false;
    m_reason.clear();
    const std::wstring wide = widePath(path);
    if (wide.empty()) {
        m_reason = "the name is empty or not valid text";
        return false;
    }
    // What is there already, if it is a device or a pipe, takes the bytes in place.
    HANDLE existing = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(existing);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            m_handle = reinterpret_cast<intptr_t>(existing);
            return true;
        }
        CloseHandle(existing);
        if (inDeviceNamespace(wide)) {
            m_reason = "a disk is not an output";
            return false;
        }
    }
    HANDLE file = createBeside(path, m_temporary);
    if (file == INVALID_HANDLE_VALUE) {
        m_reason = systemMessage(GetLastError());
        m_temporary.clear();
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    return true;
}

bool OutputFile::check(const std::string& path) {
    const bool made = open(path);
    abandon();
    return made;
}

bool OutputFile::write(std::string_view data) {
    if (m_handle == -1 || m_failed) {
        return false;
    }
    HANDLE file = reinterpret_cast<HANDLE>(m_handle);
    size_t written = 0;
    while (written < data.size()) {
        const DWORD chunk = DWORD(data.size() - written > 0x40000000 ? 0x40000000 : data.size() - written);
        DWORD done = 0;
        if (!WriteFile(file, data.data() + written, chunk, &done, nullptr) || done == 0) {
            m_reason = systemMessage(GetLastError());
            m_failed = true;
            return false;
        }
        written += done;
    }
    return true;
}

bool OutputFile::commit() {
    if (m_handle == -1) {
        return false;
    }
    HANDLE file = reinterpret_cast<HANDLE>(m_handle);
    m_handle = -1;
    bool ok = !m_failed;
    if (ok && !m_temporary.empty() && !FlushFileBuffers(file)) {
        m_reason = systemMessage(GetLastError());
        ok = false;
    }
    if (!CloseHandle(file) && ok) {
        m_reason = systemMessage(GetLastError());
        ok = false;
    }
    if (ok && !m_temporary.empty()) {
        if (!renameReplacing(widePath(m_temporary), widePath(m_path))) {
            m_reason = systemMessage(GetLastError());
            ok = false;
        } else {
            m_temporary.clear();
        }
    }
    abandon();
    return ok;
}

void OutputFile::abandon() {
    if (m_handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
        m_handle = -1;
    }
    if (!m_temporary.empty()) {
        DeleteFileW(widePath(m_temporary).c_str());
        m_temporary.clear();
    }
}

int processId() {
    return int(GetCurrentProcessId());
}

bool processGone(int process) {
    if (process <= 0) {
        return false;
    }
    HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, DWORD(process));
    if (!handle) {
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    const bool exited = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    CloseHandle(handle);
    return exited;
}

} // namespace vrk::platform
