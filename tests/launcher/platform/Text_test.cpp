// The conversion module: lossless UTF-8 for what Linux gives, modified UTF-8 and UTF-16 for JNI, and the
// system-specific forms for the VM, the configuration file and the debug trace.
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Windows and Linux differ in a few expectations; the path separator tells which system runs the test.
bool onWindows() {
    return platform::kPathSeparator == L'\\';
}

// A wide string of code points, built the same way whatever the width of wchar_t.
std::wstring codePoints(std::initializer_list<char32_t> points) {
    std::wstring text;
    for (char32_t c : points) {
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            text.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            text.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<wchar_t>(c));
        }
    }
    return text;
}

struct Utf8Case {
    std::string bytes;
    std::wstring text;
};

TEST(Utf8, DecodesValidTextAndEscapesEveryOtherByte) {
    const Utf8Case cases[] = {
        {"", L""},
        {"abc", L"abc"},
        {"\xC3\xA9", codePoints({0xE9})},
        {"\xD0\x96", codePoints({0x416})},
        {"\xE2\x82\xAC", codePoints({0x20AC})},
        {"\xF0\x9F\x98\x80", codePoints({0x1F600})},
        {"\xFF", codePoints({0xDCFF})},
        {"a\x80z", codePoints({'a', 0xDC80, 'z'})},
        {"caf\xE9.jar", codePoints({'c', 'a', 'f', 0xDCE9, '.', 'j', 'a', 'r'})},
        // Cut short, overlong, an encoded surrogate, beyond U+10FFFF: each byte kept on its own.
        {"\xC3", codePoints({0xDCC3})},
        {"\xE2\x82", codePoints({0xDCE2, 0xDC82})},
        {"\xC0\x80", codePoints({0xDCC0, 0xDC80})},
        {"\xED\xA0\x80", codePoints({0xDCED, 0xDCA0, 0xDC80})},
        {"\xF4\x90\x80\x80", codePoints({0xDCF4, 0xDC90, 0xDC80, 0xDC80})},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(platform::decodeUtf8(c.bytes), c.text) << testing::PrintToString(c.bytes);
        EXPECT_EQ(platform::encodeUtf8(c.text), c.bytes) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8, EveryByteSequenceComesBackUnchanged) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
        all.push_back(static_cast<char>(255 - i));
    }
    EXPECT_EQ(platform::encodeUtf8(platform::decodeUtf8(all)), all);
}

TEST(Utf8, LoneSurrogateIsRefusedOrReplaced) {
    const std::wstring lone = codePoints({'a', 0xD800, 'b'});
    EXPECT_EQ(platform::encodeUtf8(lone), std::nullopt);
    EXPECT_EQ(platform::encodeUtf8(lone, '?'), "a?b");
    EXPECT_EQ(platform::encodeUtf8(codePoints({0xDC7F})), std::nullopt);
}

TEST(ModifiedUtf8, NulAndSupplementaryCharactersAsJniWantsThem) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"com/acme/Main", "com/acme/Main"},
        {std::wstring(L"a\0b", 3), "a\xC0\x80"
                                   "b"},
        {codePoints({0xE9}), "\xC3\xA9"},
        {codePoints({0x416}), "\xD0\x96"},
        {codePoints({0x1F600}), "\xED\xA0\xBD\xED\xB8\x80"},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(platform::toModifiedUtf8(text), bytes) << testing::PrintToString(bytes);
    }
}

TEST(Utf16, SupplementaryCharactersBecomePairs) {
    EXPECT_EQ(platform::toUtf16(codePoints({'a', 0x416, 0x1F600})),
              (std::u16string{u'a', 0x416, 0xD83D, 0xDE00}));
    EXPECT_EQ(platform::toUtf16(L""), u"");
}

TEST(JvmBytes, WholeStringInTheSystemsEncodingOrRefused) {
    struct Case {
        std::wstring text;
        std::optional<std::string> windows; // the Western code page 1252
        std::optional<std::string> linux;
    };
    const Case cases[] = {
        {L"-Xss1m", "-Xss1m", "-Xss1m"},
        {L"", "", ""},
        {codePoints({'-', 'D', 'x', '=', 0xE9}), "-Dx=\xE9", "-Dx=\xC3\xA9"},
        {codePoints({0x20AC}), "\x80", "\xE2\x82\xAC"},
        // No exact byte in the code page: refused, never a best-fit look-alike ("A" for U+0100).
        {codePoints({'a', 0x416}), std::nullopt, "a\xD0\x96"},
        {codePoints({0x100}), std::nullopt, "\xC4\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::toJvmBytes(c.text), onWindows() ? c.windows : c.linux)
            << testing::PrintToString(c.text);
    }
}

TEST(TraceBytes, UnwritableCharacterBecomesQuestionMarkAndTheLineGoesOn) {
    const std::wstring text = codePoints({'a', 0xE9, 0x416, 0x1F600, 'b'});
    EXPECT_EQ(platform::toTraceBytes(text), onWindows() ? "a\xE9??b"
                                                        : "a\xC3\xA9\xD0\x96\xF0\x9F\x98\x80"
                                                          "b");
    EXPECT_EQ(platform::toTraceBytes(codePoints({'x', 0xD800, 'y'})), "x?y");
}

// UTF-8 after a byte-order mark or when the whole text is valid UTF-8; otherwise the system's encoding (the
// tests run Wine with the Western code page 1252).
TEST(ConfigurationText, Utf8WhenMarkedOrValidElseTheSystemsEncoding) {
    struct Case {
        std::string bytes;
        std::wstring windows;
        std::wstring linux;
    };
    const std::wstring euro = codePoints({'k', '=', 0x20AC, 'u', 'r', 'o'});
    const Case cases[] = {
        {"k=\xE2\x82\xACuro", euro, euro},
        {"\xEF\xBB\xBFk=\xE2\x82\xACuro", euro, euro},
        {"\xEF\xBB\xBF", L"", L""},
        {"k=\x80uro", euro, codePoints({'k', '=', 0xDC80, 'u', 'r', 'o'})},
        // One byte that is not UTF-8 makes the whole text the system's, where UTF-8 elsewhere reads as two.
        {"a=\xC3\xA9\nb=\xE9", codePoints({'a', '=', 0xC3, 0xA9, '\n', 'b', '=', 0xE9}),
         codePoints({'a', '=', 0xE9, '\n', 'b', '=', 0xDCE9})},
        // After the mark the text is UTF-8 whatever it holds; a stray byte stays losslessly.
        {"\xEF\xBB\xBFk=\x80", codePoints({'k', '=', 0xDC80}), codePoints({'k', '=', 0xDC80})},
        // A mark later in the text is an ordinary character.
        {"k=\xEF\xBB\xBF", codePoints({'k', '=', 0xFEFF}), codePoints({'k', '=', 0xFEFF})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::decodeConfigurationText(c.bytes), onWindows() ? c.windows : c.linux)
            << testing::PrintToString(c.bytes);
    }
}

} // namespace
