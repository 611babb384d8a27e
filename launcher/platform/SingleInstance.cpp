#include "platform/SingleInstance.h"

#include "platform/Text.h"

#include <cstdint>
#include <thread>

namespace platform {

namespace {

// Low byte first on every machine, four bytes in all: 300 (0x12C) is written as 2C 01 00 00.
void appendCount(std::string& out, std::size_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

std::optional<std::uint32_t> readCount(std::string_view& bytes) {
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Without the unsigned cast a byte above 0x7F could sign-extend and overwrite the higher
        // bits.
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    bytes.remove_prefix(4);
    return value;
}

void appendText(std::string& out, const std::wstring& text) {
    const std::string utf8 = encodeUtf8(text, '?').value_or(std::string());
    appendCount(out, utf8.size());
    out += utf8;
}

std::optional<std::wstring> readText(std::string_view& bytes) {
    const std::optional<std::uint32_t> length = readCount(bytes);
    // readCount has already removed the length, so this compares it with the text bytes that are
    // left.
    if (!length || *length > bytes.size()) {
        return std::nullopt;
    }
    std::wstring text = decodeUtf8(bytes.substr(0, *length));
    bytes.remove_prefix(*length);
    return text;
}

} // namespace

bool isInstanceName(std::wstring_view name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (const wchar_t c : name) {
        const bool allowed = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                             (c >= L'0' && c <= L'9') || c == L'.' || c == L'_' || c == L'-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::string encodeInstanceMessage(const InstanceMessage& message) {
    std::string out;
    // One more for the working directory, so a count is at least 1 and the decoder can refuse 0.
    appendCount(out, message.arguments.size() + 1);
    appendText(out, message.workingDirectory);
    for (const std::wstring& argument : message.arguments) {
        appendText(out, argument);
    }
    return out;
}

std::optional<InstanceMessage> decodeInstanceMessage(std::string_view bytes) {
    const std::optional<std::uint32_t> count = readCount(bytes);
    // Each text takes at least its four-byte length.
    if (!count || *count == 0 || *count > bytes.size() / 4) {
        return std::nullopt;
    }
    InstanceMessage message;
    for (std::uint32_t i = 0; i < *count; ++i) {
        std::optional<std::wstring> text = readText(bytes);
        if (!text) {
            return std::nullopt;
        }
        if (i == 0) {
            message.workingDirectory = std::move(*text);
        } else {
            message.arguments.push_back(std::move(*text));
        }
    }
    if (!bytes.empty()) {
        return std::nullopt;
    }
    return message;
}

InstanceClaim unavailableClaim(std::wstring why) {
    InstanceClaim claim;
    claim.detail = std::move(why);
    return claim;
}

std::optional<InstanceClaim> afterHandOverAttempt(HandOverAttempt attempt, const std::wstring& place,
                                                  const std::wstring& why,
                                                  std::chrono::steady_clock::time_point deadline) {
    constexpr auto kRetryPause = std::chrono::milliseconds(20);
    switch (attempt) {
    case HandOverAttempt::handedOver: {
        InstanceClaim claim;
        claim.outcome = InstanceClaim::Outcome::handedOver;
        claim.place = place;
        return claim;
    }
    case HandOverAttempt::otherUser:
        return unavailableClaim(why);
    case HandOverAttempt::notTaken:
        break;
    }
    if (std::chrono::steady_clock::now() + kRetryPause > deadline) {
        return unavailableClaim(why + L" (waited " + std::to_wstring(kInstancePatience.count() / 1000) +
                                L" s)");
    }
    std::this_thread::sleep_for(kRetryPause);
    return std::nullopt;
}

} // namespace platform
