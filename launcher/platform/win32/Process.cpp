// Windows process facilities: the real Win32 and C runtime calls; a detached program started by
// CreateProcessW.
#include "platform/Process.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <shellapi.h>
#include <string_view>
#include <vector>

namespace platform {

std::wstring getModuleFileName() {
    wchar_t buffer[kModuleFileNameLength] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(kModuleFileNameLength));
    // A path that does not fit makes the call return the full buffer length, so one less is taken
    // to leave out the closing NUL: with a buffer of 260, a longer path gives 260 and its first
    // 259 characters are kept. A failure gives 0 and so an empty text.
    return std::wstring(buffer, length < kModuleFileNameLength ? length : kModuleFileNameLength - 1);
}

void* getModuleHandle() {
    return GetModuleHandleW(nullptr);
}

std::uint32_t getCurrentProcessId() {
    return GetCurrentProcessId();
}

std::vector<std::wstring> splitCommandLine(const std::wstring& commandLine) {
    std::vector<std::wstring> items;
    // For an empty text CommandLineToArgvW returns the program's path as an item.
    if (commandLine.empty()) {
        return items;
    }
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &count);
    if (argv == nullptr) {
        return items;
    }
    for (int i = 0; i < count; ++i) {
        items.emplace_back(argv[i]);
    }
    // The array and its strings are one block, freed by this single call, so the items must be
    // copied out before it.
    LocalFree(argv);
    return items;
}

// Splits the process's whole command line and drops the first item, the program itself: app.exe -x
// "a b" gives -x and a b.
std::vector<std::wstring> getProgramArguments() {
    std::vector<std::wstring> items = splitCommandLine(GetCommandLineW());
    if (!items.empty()) {
        items.erase(items.begin());
    }
    return items;
}

void showMessageBox(const std::wstring& text, const std::wstring& title, unsigned style) {
    MessageBoxW(nullptr, text.c_str(), title.c_str(), style);
}

namespace {

void offerPageInBox(const std::wstring& text, const std::wstring& title, const std::wstring& url) {
    if (MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES) {
        ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

} // namespace

const PageOffer kOfferPageInBox = &offerPageInBox;

void exitProcess(int code) {
    // std::exit runs the atexit handlers, among them finishLogOutput once startLogOutput has
    // registered it, so the last output can still reach the log file. Destructors of the callers'
    // local objects do not run.
    std::exit(code);
}

std::wstring getEnvironmentVariable(const std::wstring& name) {
    // A name holding a NUL would be cut short there and so name another variable: it names none.
    if (name.find(L'\0') != std::wstring::npos) {
        return {};
    }
    const wchar_t* value = _wgetenv(name.c_str());
    // An unset variable gives a null pointer and comes back as an empty text.
    return value ? std::wstring(value) : std::wstring();
}

namespace {

// The null device, open for reading and writing and inheritable, closed when it goes.
struct NullDevice {
    HANDLE handle;
    NullDevice() {
        // The handle must be inheritable: a handle list for CreateProcessW takes no other kind.
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        handle = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~NullDevice() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    NullDevice(const NullDevice&) = delete;
    NullDevice& operator=(const NullDevice&) = delete;
};

// A list of attributes for CreateProcessW that names the one handle a program inherits.
struct InheritedHandleList {
    std::vector<unsigned char> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    HANDLE handle;

    explicit InheritedHandleList(HANDLE inherited) : handle(inherited) {
        SIZE_T size = 0;
        // This first call is expected to fail; it only reports how many bytes a list of one
        // attribute needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        const auto candidate = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (size == 0 || !InitializeProcThreadAttributeList(candidate, 1, 0, &size)) {
            // The list stays null on failure, which the caller must check; the destructor then has
            // nothing to delete.
            return;
        }
        list = candidate;
        // The list keeps a pointer to the handle member, not its value, so this object must stay
        // in place until CreateProcessW has returned. That is also why it cannot be copied.
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle, sizeof handle,
                                       nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list);
            list = nullptr;
        }
    }
    ~InheritedHandleList() {
        if (list != nullptr) {
            DeleteProcThreadAttributeList(list);
        }
    }
    InheritedHandleList(const InheritedHandleList&) = delete;
    InheritedHandleList& operator=(const InheritedHandleList&) = delete;
};

} // namespace

namespace {

// This process's environment block without the variables named in leftOut (names ignore case, as Windows'
// do): NUL-terminated "name=value" entries and one more NUL.
std::wstring environmentWithout(const std::vector<std::wstring>& leftOut) {
    std::wstring block;
    wchar_t* const strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        const bool dropped = std::any_of(leftOut.begin(), leftOut.end(), [&](const std::wstring& name) {
            // The equals sign must stand right after the name, so that a longer name with the same
            // beginning is kept: leaving out PATH drops "Path=C:\x" but keeps "PATHEXT=.EXE",
            // whose fifth character is E. The size check comes first to keep that index within the
            // entry.
            return text.size() > name.size() && text[name.size()] == L'=' &&
                   CompareStringOrdinal(text.data(), static_cast<int>(name.size()), name.c_str(),
                                        static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
        });
        if (!dropped) {
            block.append(text).push_back(L'\0');
        }
    }
    if (strings != nullptr) {
        FreeEnvironmentStringsW(strings);
    }
    block.push_back(L'\0');
    return block;
}

} // namespace

bool startDetached(const std::vector<std::wstring>& commandLine, const std::vector<std::wstring>& leftOut) {
    if (commandLine.empty()) {
        return false;
    }
    for (const std::wstring& item : commandLine) {
        if (item.find(L'\0') != std::wstring::npos) {
            return false;
        }
    }
    const NullDevice nul;
    if (nul.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const InheritedHandleList inherited(nul.handle);
    if (inherited.list == nullptr) {
        return false;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nul.handle;
    startup.StartupInfo.hStdOutput = nul.handle;
    startup.StartupInfo.hStdError = nul.handle;
    startup.lpAttributeList = inherited.list;
    std::wstring line = joinCommandLine(commandLine);
    std::wstring environment = environmentWithout(leftOut);
    constexpr DWORD kDetached = DETACHED_PROCESS | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP |
                                EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
    // A job that ends its processes with the launcher would end the step too: it leaves the job where the job
    // allows that, and starts inside it where not.
    for (const DWORD flags : {kDetached | CREATE_BREAKAWAY_FROM_JOB, kDetached}) {
        PROCESS_INFORMATION process{};
        if (CreateProcessW(commandLine[0].c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                           environment.data(), nullptr, &startup.StartupInfo, &process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            return true;
        }
        if (GetLastError() != ERROR_ACCESS_DENIED) {
            return false;
        }
    }
    return false;
}

} // namespace platform
