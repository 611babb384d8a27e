// The conversions that are the same on every system: UTF-8 with surrogateescape, modified UTF-8, UTF-16, and
// the choice of encoding for the configuration file. Wide text is UTF-16 where wchar_t has 16 bits (Windows)
// and UTF-32 where it has 32 (Linux).
#include "platform/Text.h"

#include <cstdint>

namespace platform {
namespace {

// An undecodable byte b is kept as 0xDC00 + b. Bytes below 0x80 are valid by themselves, so the
// range starts at 0xDC80.
constexpr char32_t kEscapeFirst = 0xDC80;
constexpr char32_t kEscapeLast = 0xDCFF;

bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

bool isHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Walks wide text as code points; a surrogate pair (16-bit wchar_t only) is joined, a lone surrogate is given
// as it stands.
template <typename Visit> void forEachCodePoint(std::wstring_view text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (isHighSurrogate(c) && i + 1 < text.size() &&
                isLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
                // Steps over the low half, which would otherwise be visited again as a lone
                // surrogate.
                ++i;
            }
        }
        visit(c);
    }
}

// The reverse of the joining in forEachCodePoint: with 16-bit wchar_t a character above U+FFFF
// takes two units, with 32-bit wchar_t one.
void appendCodePoint(std::wstring& out, char32_t c) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(c));
}

// The UTF-8 form of one code point below 0x110000 (surrogates included, as modified UTF-8 needs them).
void appendUtf8(std::string& out, char32_t c) {
    // The four forms hold 7, 11, 16 and 21 bits; the lead byte tells the length and each later
    // byte carries six bits. U+20AC needs three bytes: E2 82 AC.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Length of the valid UTF-8 sequence at the start of bytes and its code point; 0 when the first byte does not
// begin one (overlong forms, surrogates and values above U+10FFFF are not valid).
std::size_t decodeSequence(std::string_view bytes, char32_t& c) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // Read without a length check, so callers must pass at least one byte.
    const std::uint8_t first = byte(0);
    std::size_t length = 0;
    char32_t min = 0;
    if (first < 0x80) {
        c = first;
        return 1;
    } else if (first >= 0xC2 && first <= 0xDF) {
        // C0 and C1 are left out because they could begin only overlong forms, and F5 upwards
        // because they would pass U+10FFFF. min is the smallest value that needs this length.
        length = 2, c = first & 0x1F, min = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, c = first & 0x0F, min = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, c = first & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and the loop below relies on all its
    // bytes being there.
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        // c is built up in place, so after a return of 0 it may hold a partial value that callers
        // must not use.
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 gives 0, below 0x800; ED A0 80 gives
    // the surrogate D800; F4 90 80 80 gives 0x110000.
    if (c < min || c > 0x10FFFF || isSurrogate(c)) {
        return 0;
    }
    return length;
}

bool isValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        char32_t c = 0;
        const std::size_t length = decodeSequence(bytes, c);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

std::wstring decodeUtf8(std::string_view bytes) {
    std::wstring out;
    // One unit per byte is enough on either system, since even a four-byte sequence yields at most
    // two units.
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        std::size_t length = decodeSequence(bytes, c);
        if (length == 0) {
            // Only the one bad byte is escaped, and decoding resumes at the next: C3 41 becomes
            // U+DCC3 followed by "A", so no readable character is swallowed.
            c = kEscapeFirst - 0x80 + static_cast<std::uint8_t>(bytes[0]);
            length = 1;
        }
        appendCodePoint(out, c);
        bytes.remove_prefix(length);
    }
    return out;
}

std::optional<std::string> encodeUtf8(std::wstring_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    bool encodable = true;
    forEachCodePoint(text, [&](char32_t c) {
        // Tested before the surrogate case, because the escape range lies inside the surrogates
        // and would otherwise be replaced or refused.
        if (c >= kEscapeFirst && c <= kEscapeLast) {
            out.push_back(static_cast<char>(c - kEscapeFirst + 0x80));
        } else if (isSurrogate(c) || c > 0x10FFFF) {
            if (replacement == 0) {
                // The walk cannot be stopped from inside the visitor, so the failure is remembered
                // and the partly built text is dropped after it.
                encodable = false;
            }
            out.push_back(replacement);
        } else {
            appendUtf8(out, c);
        }
    });
    if (!encodable) {
        return std::nullopt;
    }
    return out;
}

std::string toModifiedUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) {
        if (c == 0) {
            out.append("\xC0\x80");
        } else if (c >= 0x10000 && c <= 0x10FFFF) {
            // Each half is encoded as a three-byte sequence, six bytes for the character: U+1F600
            // becomes ED A0 BD ED B8 80. Standard UTF-8 would use four.
            c -= 0x10000;
            appendUtf8(out, 0xD800 + (c >> 10));
            appendUtf8(out, 0xDC00 + (c & 0x3FF));
        } else if (c > 0x10FFFF) {
            // Reached only with 32-bit wchar_t, which can hold values beyond Unicode; U+FFFD
            // stands in, so the conversion has no failure result.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    });
    return out;
}

std::u16string toUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else if (c > 0x10FFFF) {
            out.push_back(u'\uFFFD');
        } else {
            // A lone surrogate passes through unchanged, escaped bytes included, as UTF-16 strings
            // in Java may hold one.
            out.push_back(static_cast<char16_t>(c));
        }
    });
    return out;
}

namespace {

constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// UTF-16 in the given byte order; a lone surrogate, and an odd last byte, become U+FFFD.
std::wstring decodeUtf16(std::string_view bytes, bool bigEndian) {
    std::wstring out;
    out.reserve(bytes.size() / 2);
    // Takes a byte index, not a unit index, and reads two bytes there. The bytes 3D D8 give D83D
    // in little-endian order.
    const auto unit = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    // Rounds down, so an odd last byte is never read as half of a unit.
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(2 * i);
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // falls through to the replacement below.
        if (isHighSurrogate(c) && i + 1 < units && isLowSurrogate(unit(2 * i + 2))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(2 * i + 2) - 0xDC00);
            ++i;
        } else if (isSurrogate(c)) {
            c = 0xFFFD;
        }
        appendCodePoint(out, c);
    }
    if (bytes.size() % 2 != 0) {
        appendCodePoint(out, 0xFFFD);
    }
    return out;
}

} // namespace

// The marks are tested before UTF-8 validity. FF and FE never occur in valid UTF-8, so valid UTF-8
// text cannot be mistaken for UTF-16.
std::wstring decodeConfigurationText(std::string_view bytes) {
    if (bytes.starts_with(kUtf16LittleEndianMark)) {
        return decodeUtf16(bytes.substr(kUtf16LittleEndianMark.size()), false);
    }
    if (bytes.starts_with(kUtf16BigEndianMark)) {
        return decodeUtf16(bytes.substr(kUtf16BigEndianMark.size()), true);
    }
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        return decodeUtf8(bytes.substr(kUtf8ByteOrderMark.size()));
    }
    // The whole text is checked first, so a single invalid byte moves all of it to the system's
    // encoding and the two are never mixed within one file. Plain ASCII and empty text count as
    // UTF-8.
    return isValidUtf8(bytes) ? decodeUtf8(bytes) : decodeSystemText(bytes);
}

} // namespace platform
