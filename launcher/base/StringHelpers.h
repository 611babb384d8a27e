#pragma once

#include <string>

// Text helpers shared by the configuration, the selection and the launch.

// Blanks are space, tab and line feed.
bool isBlank(wchar_t c);
// The text without blanks at either end.
std::wstring trim(const std::wstring& text);

// The text with the letters A to Z lowered; every other character stays as it is.
std::wstring lowerCaseAsciiLetters(std::wstring text);

// Yes when the first non-blank character is T, t, Y or y; anything else, the empty text included, is no.
bool parseBoolean(const std::wstring& text);

// A decimal floating-point number read from the start of text (leading blanks skipped, the rest ignored);
// -1 when no number can be read.
double parseNumber(const std::wstring& text);

// True when a find-first search for path finds an entry, file or folder; a path with wildcards is true when
// anything matches.
bool fileExists(const std::wstring& path);
