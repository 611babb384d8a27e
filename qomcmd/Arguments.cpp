// Argument access over the words of the command line (see Arguments.h).
#include "Arguments.h"

#include "AsciiCase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A number as the C library's base-0 conversion reads it, with its sign kept apart from its magnitude.
struct SignedMagnitude {
    // Set by a leading minus even for "-0", so the range checks look at the magnitude as well.
    bool negative;
    std::uint64_t magnitude;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // 99 is above every base in use, so a loop testing for a value below the base also stops at
    // the terminating null.
    return 99;
}

// Reads the whole text as one number; nothing may follow it. A magnitude beyond 2^64-1 is no number.
std::optional<SignedMagnitude> readWholeNumber(const char* text) {
    // Only a text with no characters reads as 0; blanks or a sign alone go on to the digit test
    // below and are refused.
    if (*text == '\0') {
        return SignedMagnitude{false, 0};
    }
    const char* p = text;
    while (isBlank(*p)) {
        ++p;
    }
    SignedMagnitude number{false, 0};
    if (*p == '+' || *p == '-') {
        number.negative = *p == '-';
        ++p;
    }
    int base = 10;
    // The prefix counts only with a hexadecimal digit behind it. A bare "0x" therefore goes to the
    // octal branch, reads its 0 and is refused at the 'x' by the check for trailing text.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2]) < 16) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        // The leading 0 is not skipped, so a lone "0" still has the digit that the next test
        // demands. "010" gives 8, while "09" stops at the 9 and is refused.
        base = 8;
    }
    if (digitValue(*p) >= base) {
        return std::nullopt;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; digitValue(*p) < base; ++p) {
        const auto digit = static_cast<std::uint64_t>(digitValue(*p));
        // Tested before multiplying, because the unsigned product would wrap silently. In decimal,
        // 1844674407370955161 may still take a 5, which gives exactly 2^64-1; with a 6 the limit
        // drops to 1844674407370955160 and the text is refused.
        if (number.magnitude > (kMax - digit) / static_cast<std::uint64_t>(base)) {
            return std::nullopt;
        }
        number.magnitude = number.magnitude * static_cast<std::uint64_t>(base) + digit;
    }
    if (*p != '\0') {
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<std::uint32_t> parseNumber32(const char* text) {
    const auto number = readWholeNumber(text);
    if (!number) {
        return std::nullopt;
    }
    if (number->negative) {
        // The magnitude may reach 2^31, one more than the largest positive signed value. "-1"
        // becomes 2^32 - 1, all ones, and "-2147483648" becomes 0x80000000; for "-0" the
        // difference is 2^32, which the cast reduces to 0.
        if (number->magnitude > 0x80000000ULL) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(0x100000000ULL - number->magnitude);
    }
    if (number->magnitude > 0xFFFFFFFFULL) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number->magnitude);
}

std::optional<std::uint64_t> parseNumber64(const char* text) {
    const auto number = readWholeNumber(text);
    // "-0" passes as 0; any other negative number is refused rather than wrapped to a huge count.
    if (!number || (number->negative && number->magnitude != 0)) {
        return std::nullopt;
    }
    return number->magnitude;
}

const char* getArg(CommandContext* context, const char* name) {
    const std::size_t nameLength = std::strlen(name);
    for (int i = context->subcommandIndex; i < context->wordCount; ++i) {
        const char* word = context->words[i];
        if (word != nullptr && startsWithIgnoringCase(word, name) && word[nameLength] == '=') {
            return word + nameLength + 1;
        }
    }
    return nullptr;
}

namespace {

// Shared by the two string accessors. The required flag decides only whether absence is reported;
// the result is 1 either way.
int copyArgInto(CommandContext* context, const char* name, char* field, std::size_t fieldSize,
                bool required) {
    const char* value = getArg(context, name);
    if (value == nullptr && required) {
        std::printf("ERROR missing %s=\n", name);
    }
    // Clearing the whole field also supplies the terminating null, since at most fieldSize - 1
    // characters are copied over it. In a field of 8 a value of 7 characters fits; one of 8 leaves
    // its first 7 and fails. fieldSize must be at least 1.
    std::memset(field, 0, fieldSize);
    if (value == nullptr) {
        return 1;
    }
    const std::size_t length = std::strlen(value);
    std::memcpy(field, value, length < fieldSize ? length : fieldSize - 1);
    if (length >= fieldSize) {
        std::printf("ERROR value too long for %s=\n", name);
        return 1;
    }
    return 0;
}

} // namespace

int getArgStr(CommandContext* context, const char* name, char* field, std::size_t fieldSize) {
    return copyArgInto(context, name, field, fieldSize, true);
}

int getArgStrOpt(CommandContext* context, const char* name, char* field, std::size_t fieldSize) {
    return copyArgInto(context, name, field, fieldSize, false);
}

const char* getArgPtr(CommandContext* context, const char* name) {
    const char* value = getArg(context, name);
    if (value == nullptr) {
        std::printf("ERROR missing %s=\n", name);
    }
    return value;
}

int getArgInt(CommandContext* context, const char* name, std::uint32_t* value) {
    // getArgPtr has already reported a missing value, so the null branch below returns without a
    // message. An empty value ("name=") is present and reads as 0.
    const char* text = getArgPtr(context, name);
    *value = 0xFFFFFFFFU;
    if (text == nullptr) {
        return 1;
    }
    const auto number = parseNumber32(text);
    if (!number) {
        std::printf("ERROR bad %s=\n", name);
        return 1;
    }
    *value = *number;
    return 0;
}

int getArgInt(CommandContext* context, const char* name, std::int32_t* value) {
    // Goes through the unsigned reader and keeps its bits, so 4294967295 and -1 both arrive as -1.
    // That is also the output after a failure, so only the result tells them apart.
    std::uint32_t bits = 0;
    const int failed = getArgInt(context, name, &bits);
    *value = static_cast<std::int32_t>(bits);
    return failed;
}
