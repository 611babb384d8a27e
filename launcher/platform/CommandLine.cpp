// Writing a command line by the rules that splitCommandLine (CommandLineToArgvW) reads, alike on every
// system.
#include "platform/Process.h"

namespace platform {

namespace {

bool needsQuotes(const std::wstring& item) {
    return item.empty() || item.find_first_of(L" \t\"") != std::wstring::npos;
}

// An argument in quotes: a run of backslashes is doubled where a quote follows it (the item's own quote or
// the closing one), and the item's quotes are escaped; other backslashes stay literal.
std::wstring quotedArgument(const std::wstring& item) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : item) {
        if (c == L'\\') {
            ++backslashes;
        } else if (c == L'"') {
            quoted.append(backslashes + 1, L'\\');
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        quoted.push_back(c);
    }
    quoted.append(backslashes, L'\\');
    return quoted + L"\"";
}

} // namespace

std::wstring joinCommandLine(const std::vector<std::wstring>& items) {
    std::wstring line;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            line += L' ';
        }
        const std::wstring& item = items[i];
        if (!needsQuotes(item)) {
            line += item;
        } else if (i == 0) {
            // The program path ends at the next quote when it begins with one; nothing in it is escaped.
            line += L"\"" + item + L"\"";
        } else {
            line += quotedArgument(item);
        }
    }
    return line;
}

} // namespace platform
