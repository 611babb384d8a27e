// The Windows registry, read only, in its 64-bit view.
#include "platform/Registry.h"

#include <algorithm>
#include <vector>
#include <windows.h>

namespace platform {

struct OpenRegistryKey {
    HKEY handle;
};

// Closes the handle first, since deleting the key loses it.
void RegistryKeyCloser::operator()(OpenRegistryKey* key) const {
    RegCloseKey(key->handle);
    delete key;
}

RegistryKey openKey(RegistryRoot root, const std::wstring& path) {
    HKEY handle = nullptr;
    const HKEY rootHandle = root == RegistryRoot::currentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (RegOpenKeyExW(rootHandle, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS) {
        return nullptr;
    }
    return RegistryKey(new OpenRegistryKey{handle});
}

bool enumerateSubkey(OpenRegistryKey& key, std::uint32_t index, std::size_t capacity, std::wstring& name) {
    std::vector<wchar_t> buffer(capacity + 1, L'\0');
    // The length counts the closing NUL going in but not coming out: a capacity of 256 takes names
    // of up to 255 characters. A longer name returns false, just as the end of the subkeys does.
    DWORD length = static_cast<DWORD>(capacity);
    if (RegEnumKeyExW(key.handle, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    name.assign(buffer.data(), std::min<std::size_t>(length, capacity));
    return true;
}

bool queryValue(OpenRegistryKey& key, const std::wstring& name, std::size_t capacity, std::wstring& value) {
    std::vector<wchar_t> buffer(capacity, L'\0');
    DWORD size = static_cast<DWORD>(capacity * sizeof(wchar_t));
    // The value's type is not asked for, so data of another type is read as wide characters too.
    if (RegQueryValueExW(key.handle, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS) {
        return false;
    }
    // The data need not end in a NUL; a text that leaves no room for one did not fit.
    const auto end = buffer.begin() + std::min<std::size_t>(size / sizeof(wchar_t), capacity);
    const auto nul = std::find(buffer.begin(), end, L'\0');
    // With a capacity of 4, "abc" and its NUL fit, and "ab" stored without a NUL ends at the
    // data's end; "abcd" fills the buffer and is refused.
    if (nul == buffer.end()) {
        return false;
    }
    value.assign(buffer.begin(), nul);
    return true;
}

} // namespace platform
