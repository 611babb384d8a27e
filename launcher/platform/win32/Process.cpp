// Windows process facilities: the real Win32 and C runtime calls.
#include "platform/Process.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdlib>
#include <shellapi.h>

namespace platform {

std::wstring getModuleFileName() {
    wchar_t buffer[kModuleFileNameLength] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(kModuleFileNameLength));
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
    LocalFree(argv);
    return items;
}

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

void exitProcess(int code) {
    std::exit(code);
}

std::wstring getEnvironmentVariable(const std::wstring& name) {
    // A name holding a NUL would be cut short there and so name another variable: it names none.
    if (name.find(L'\0') != std::wstring::npos) {
        return {};
    }
    const wchar_t* value = _wgetenv(name.c_str());
    return value ? std::wstring(value) : std::wstring();
}

} // namespace platform
