#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one conversion module of the launcher: every conversion between its wide strings and bytes goes through
// here, never through the C runtime's locale (which differs between Windows and Wine).
namespace platform {

// Same on every system.

// UTF-8 to wide text. A byte that is not part of valid UTF-8 becomes U+DC80 to U+DCFF (surrogateescape), so
// encodeUtf8 gives the same bytes back.
std::wstring decodeUtf8(std::string_view bytes);

// Wide text to UTF-8; U+DC80 to U+DCFF become the byte they stand for. Another lone surrogate cannot be
// encoded: replacement is written in its place, or, when replacement is 0, the result is empty (nullopt).
std::optional<std::string> encodeUtf8(std::wstring_view text, char replacement = 0);

// Modified UTF-8, as JNI's FindClass takes it: U+0000 as C0 80, characters above U+FFFF as two encoded
// surrogates.
std::string toModifiedUtf8(std::wstring_view text);

// Wide text to UTF-16, as JNI's NewString takes it (Windows: the characters as they are; Linux: characters
// above U+FFFF as surrogate pairs).
std::u16string toUtf16(std::wstring_view text);

// The text of the configuration file: after a leading UTF-16 byte-order mark (FF FE little-endian, FE FF
// big-endian, as Windows PowerShell writes by default), UTF-16; after a leading UTF-8 byte-order mark
// (skipped), UTF-8; without a mark, UTF-8 when all of it is valid UTF-8, otherwise the system's own encoding
// (decodeSystemText).
std::wstring decodeConfigurationText(std::string_view bytes);

// Differs by system.

// A JVM option or the splash file path as the VM reads it. Windows: the ANSI code page through
// WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS); nullopt when a character has no exact byte form there.
// Linux: UTF-8 (surrogateescape kept); nullopt for a lone surrogate.
std::optional<std::string> toJvmBytes(std::wstring_view text);

// Text saved in the system's own encoding. Windows: the ANSI code page through MultiByteToWideChar(CP_ACP); a
// byte the code page leaves undefined becomes the character the system gives it. Linux: UTF-8 with
// surrogateescape.
std::wstring decodeSystemText(std::string_view bytes);

// A debug trace line. Windows: each character up to U+00FF as the byte of its value. Linux: UTF-8. A
// character that cannot be written becomes "?" and the line goes on.
std::string toTraceBytes(std::wstring_view text);

} // namespace platform
