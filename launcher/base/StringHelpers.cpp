#include "base/StringHelpers.h"

#include "platform/FileSystem.h"

#include <cstdlib>
#include <cwchar>

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n';
}

std::wstring trim(const std::wstring& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::wstring lowerCaseAsciiLetters(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return text;
}

bool parseBoolean(const std::wstring& text) {
    const std::wstring trimmed = trim(text);
    if (trimmed.empty()) {
        return false;
    }
    const wchar_t first = trimmed.front();
    return first == L'T' || first == L't' || first == L'Y' || first == L'y';
}

double parseNumber(const std::wstring& text) {
    // Only the decimal form counts: digits with an optional sign, point and exponent. wcstod would also take
    // hexadecimal numbers, "inf" and "nan", and its blanks and decimal point depend on the locale.
    std::size_t i = 0;
    const std::size_t end = text.size();
    while (i < end && isBlank(text[i])) {
        ++i;
    }
    const auto isDigit = [&](std::size_t at) { return at < end && text[at] >= L'0' && text[at] <= L'9'; };
    const std::size_t start = i;
    if (i < end && (text[i] == L'+' || text[i] == L'-')) {
        ++i;
    }
    bool digits = false;
    while (isDigit(i)) {
        ++i, digits = true;
    }
    if (i < end && text[i] == L'.') {
        ++i;
        while (isDigit(i)) {
            ++i, digits = true;
        }
    }
    if (!digits) {
        return -1;
    }
    if (i < end && (text[i] == L'e' || text[i] == L'E')) {
        std::size_t exponent = i + 1;
        if (exponent < end && (text[exponent] == L'+' || text[exponent] == L'-')) {
            ++exponent;
        }
        if (isDigit(exponent)) {
            while (isDigit(exponent)) {
                ++exponent;
            }
            i = exponent;
        }
    }
    std::string number;
    for (std::size_t k = start; k < i; ++k) {
        number.push_back(static_cast<char>(text[k]));
    }
    return std::strtod(number.c_str(), nullptr);
}

bool fileExists(const std::wstring& path) {
    return platform::findAny(path);
}
