// Windows: the Java VM reads its options in the ANSI code page, and text saved without UTF-8 is in that code
// page too; the debug trace holds one byte per character up to U+00FF.
#include "platform/Text.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

namespace platform {

std::optional<std::string> toJvmBytes(std::wstring_view text) {
    if (text.empty()) {
        return std::string();
    }
    const int length = static_cast<int>(text.size());
    // The UTF-8 code page takes no best-fit flag and reports unpaired surrogates through
    // WC_ERR_INVALID_CHARS.
    const UINT codePage = GetACP();
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int size =
        WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, usedDefaultOut);
    if (size <= 0 || usedDefault) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(codePage, flags, text.data(), length, out.data(), size, nullptr,
                            usedDefaultOut) != size ||
        usedDefault) {
        return std::nullopt;
    }
    return out;
}

std::wstring decodeSystemText(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0 && MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, out.data(), size) != size) {
        out.clear();
    }
    return out;
}

std::string toTraceBytes(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
        // A surrogate pair is one character, so one "?".
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
        }
    }
    return out;
}

} // namespace platform
