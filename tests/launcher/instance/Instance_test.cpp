#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

namespace {

using platform::decodeInstanceMessage;
using platform::encodeInstanceMessage;
using platform::InstanceMessage;

TEST(InstanceMessage, RoundTrips) {
    const InstanceMessage cases[] = {
        {L"C:\\Users\\me", {}},
        {L"/home/me", {L"one", L"two words", L"", L"\u00FC\u0416\u20AC"}},
        {L"", {L"only an argument"}},
    };
    for (const InstanceMessage& message : cases) {
        const std::optional<InstanceMessage> back = decodeInstanceMessage(encodeInstanceMessage(message));
        ASSERT_TRUE(back.has_value()) << testing::PrintToString(message.arguments);
        EXPECT_EQ(back->workingDirectory, message.workingDirectory);
        EXPECT_EQ(back->arguments, message.arguments);
    }
}

// What a peer may send that is no whole message: each is refused, none reads past the bytes.
TEST(InstanceMessage, RefusesWhatIsNoWholeMessage) {
    const std::string whole = encodeInstanceMessage({L"/w", {L"arg"}});
    const std::string cases[] = {
        "",
        std::string("\0\0\0\0", 4),                  // no working directory
        whole.substr(0, whole.size() - 1),           // cut short
        whole + "x",                                 // trailing bytes
        std::string("\xFF\xFF\xFF\xFF", 4),          // a count no bytes can hold
        std::string("\x01\0\0\0\xFF\xFF\xFF\x7F", 8) // a text longer than the bytes
    };
    for (const std::string& bytes : cases) {
        EXPECT_FALSE(decodeInstanceMessage(bytes).has_value()) << testing::PrintToString(bytes);
    }
}

TEST(InstanceName, OnlyPlainNames) {
    EXPECT_TRUE(platform::isInstanceName(L"Cafe-Tool_2.0"));
    EXPECT_TRUE(platform::isInstanceName(std::wstring(64, L'a')));
    for (const wchar_t* name : {L"", L"a/b", L"a\\b", L"..\\x", L"caf\u00E9", L"a b", L"Global\\x"}) {
        EXPECT_FALSE(platform::isInstanceName(name)) << testing::PrintToString(std::wstring(name));
    }
    EXPECT_FALSE(platform::isInstanceName(std::wstring(65, L'a')));
}

} // namespace
