// The text form of the output and the functions handlers call (see Output.h).
#include "output/Output.h"

#include "base/InventoryDiagnosis.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h> // isatty: POSIX, and MinGW's io.h under the same name

namespace {

// Size of the buffer that makeTextOutput gives standard output when it isn't a terminal: 65536
// bytes, so a run that prints less reaches the file or pipe in the flush at its end.
constexpr std::size_t kOutputBufferSize = 64 * 1024;

// The format must take exactly two strings, name then value. Values go through printableText
// because a device may have supplied them, while names are printed as they are. The temporary
// string lives until printf returns, so its c_str() stays valid for the call.
void printPairs(const NameValueVector* vector, const char* format) {
    for (std::uint32_t i = 0; i < vector->count; ++i) {
        std::printf(format, vector->pairs[i].name, printableText(vector->pairs[i].value).c_str());
    }
}

// Holds no state of its own, so the object from makeTextOutput and the fallback object in
// outputForm behave the same. What it prints collects in the C library's stdout buffer.
class TextOutput final : public OutputForm {
public:
    bool printsText() const override { return true; }

    void invocation(const char* operation, NameValueVector* arguments) override {
        if (arguments == nullptr) {
            // A null vector means the formatter failed. The line printed here takes the place of
            // the block, and the early return keeps the null pointer away from printPairs, which
            // would read its count.
            std::printf("%s: args formatter returned NULL\n", operation);
            return;
        }
        std::printf("Invoke %s\n", operation);
        printPairs(arguments, "  %28s = %s\n");
        nvvDestruct(arguments);
    }

    void results(const char* operation, NameValueVector* results) override {
        if (results == nullptr) {
            std::printf("%s: result formatter returned NULL\n", operation);
            return;
        }
        std::printf("Results for %s\n", operation);
        printPairs(results, "  %34s = %s\n");
        nvvDestruct(results);
    }

    void resultPair(const char* operation, NameValueVector* first, NameValueVector* second) override {
        if (first == nullptr || second == nullptr) {
            std::printf("%s: result formatter returned NULL\n", operation);
        } else {
            std::printf("\nResults for %s\n\n", operation);
            // Rows are matched by position, not by name, and the shorter vector sets the number of
            // lines, so neither is read past its end. With 36 and 34 pairs, 34 lines are printed.
            const std::uint32_t lines = first->count < second->count ? first->count : second->count;
            for (std::uint32_t i = 0; i < lines; ++i) {
                std::printf("%36s = %-26s | %36s = %s\n", first->pairs[i].name,
                            printableText(first->pairs[i].value).c_str(), second->pairs[i].name,
                            printableText(second->pairs[i].value).c_str());
            }
        }
        // Both vectors are freed after the branch, so when one formatter failed the vector that
        // the other built is still released.
        nvvDestruct(first);
        nvvDestruct(second);
    }

    void memberResults(const MemberResults& members) override {
        if (members.layout == TurboOutput::Paired && members.memberCount >= 2) {
            // Member 0 is formatted in its own statement because C++ doesn't fix the order in
            // which call arguments are evaluated. With fewer than two members the paired layout
            // falls back to the combined block, so member(1) is never asked for.
            NameValueVector* first = members.member(0);
            resultPair(members.operation, first, members.member(1));
        } else {
            results(members.operation, members.combined());
        }
    }

    void status(const char* label, std::uint32_t operationResult) override {
        std::printf("%28s = %s\n", label, qomOperationResultToString(operationResult));
    }

    void target(const char* target) override { std::printf("%28s = %s\n", "target", target); }

    void fileWritten(const char*) override {}

    void plan(const char*, const std::vector<std::string>&) override {}

    void listingTotal(std::uint32_t, std::uint32_t) override {}

    void memberStatuses(const std::vector<MemberStatus>&) override {}

    // Nothing to print: printDiagnostic has already written the line to standard error when it
    // calls this.
    void diagnostic(const std::string&) override {}

    int finish(int exitCode) override { return finishOutput(exitCode); }
};

// The first result of a run that names an inventory the library could not use explains it on standard error.
void diagnoseUnreadableInventory(CommandContext* context, const NameValueVector* results) {
    // Lasts for the whole process, so several results with the same failure give one explanation.
    // It's set only once a reason was found: an empty answer from diagnoseInventory leaves later
    // results free to try again.
    static bool diagnosed = false;
    for (std::uint32_t i = 0; results != nullptr && i < results->count && !diagnosed; ++i) {
        const NameValuePair& pair = results->pairs[i];
        for (const std::uint32_t code : {QOM_RESULT_INVENTORY_MISSING, QOM_RESULT_INVENTORY_MALFORMED,
                                         QOM_RESULT_INVENTORY_WRITE_FAILED}) {
            // The vector holds only text by now, so the result code is recognised by comparing the
            // value with each code's name. Both tests come before the call, so diagnoseInventory
            // runs only for a matching operationResult.
            const std::string reason = std::strcmp(pair.name, "operationResult") == 0 &&
                                               std::strcmp(pair.value, qomOperationResultToString(code)) == 0
                                           ? diagnoseInventory(code)
                                           : std::string();
            if (!reason.empty()) {
                diagnosed = true;
                printDiagnostic(context, "%s", reason.c_str());
            }
        }
    }
}

} // namespace

void appendPrintable(std::string& shown, const char* text) {
    // Most text has nothing to escape: copied as it is, in one piece.
    const char* plain = text;
    // The scan stops at the first byte that may need work. 0xC2 stops it too, since it can begin a
    // C1 control, though it also begins ordinary characters that the loop below copies unchanged.
    while (*plain != '\0' && static_cast<unsigned char>(*plain) >= 0x20 && *plain != 0x7F &&
           static_cast<unsigned char>(*plain) != 0xC2) {
        ++plain;
    }
    shown.append(text, static_cast<std::size_t>(plain - text));
    // Takes over where the plain part ended. For "ab", ESC, "[0m" the scan stops at index 2, "ab"
    // is already copied, ESC becomes the four characters \x1b and "[0m" follows as it is.
    for (const char* p = plain; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        // For the last byte this reads the terminating zero, which is outside 0x80 to 0x9F. A lone
        // 0xC2 at the end of the text is therefore copied, and nothing past the terminator is
        // read.
        const auto next = static_cast<unsigned char>(p[1]);
        char escape[8];
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F in UTF-8: the C1 controls, which terminals obey as well.
            std::snprintf(escape, sizeof escape, "\\u%04x", next);
            shown += escape;
            // Skips the second byte of the pair, which the escape already stands for; otherwise it
            // would be copied as a stray byte.
            ++p;
        } else {
            shown += *p;
        }
    }
}

std::string printableText(const char* text) {
    std::string shown;
    appendPrintable(shown, text);
    return shown;
}

namespace {

// The code point of the UTF-8 sequence at text[at], and its length (1 for a byte that begins none).
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the sequence length. Continuation bytes and 0xC0 or 0xC1 get 1. Bytes
    // from 0xF5 up come out as 3 here and are turned away by the next test, as is a sequence that
    // the end of the text cuts short.
    const std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    if (length == 1 || at + length > text.size() || lead >= 0xF5) {
        return {lead, 1};
    }
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For E4 B8 AD the point goes 0x4, 0x138, 0x4E2D, six bits for each following byte.
    char32_t point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            // A broken sequence uses up its lead byte alone, so decoding resumes at the next byte
            // and a valid character there is still found.
            return {lead, 1};
        }
        point = (point << 6) | (next & 0x3F);
    }
    return {point, length};
}

// Both ends belong to the range.
struct CodeRange {
    char32_t first;
    char32_t last;
};

constexpr CodeRange kCombiningMarks[] = {{0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
                                         {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
                                         {0xFE20, 0xFE2F}};
constexpr CodeRange kWide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},  {0x3400, 0x4DBF},
                               {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},  {0xF900, 0xFAFF},
                               {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},  {0x1F300, 0x1F64F},
                               {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};

template <std::size_t N> bool within(const CodeRange (&ranges)[N], char32_t point) {
    for (const CodeRange& range : ranges) {
        if (point >= range.first && point <= range.last) {
            return true;
        }
    }
    return false;
}

} // namespace

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            // ASCII: one column each, neither wide nor combining.
            ++width;
            ++at;
            continue;
        }
        const auto [point, length] = decodeAt(text, at);
        at += length;
        // An undecodable byte arrives as a point from 0x80 to 0xFF, which is in neither table, so
        // it counts one column. The character 0x4E2D falls in 0x4E00 to 0x9FFF and counts two.
        width += within(kCombiningMarks, point) ? 0 : within(kWide, point) ? 2 : 1;
    }
    return width;
}

std::unique_ptr<OutputForm> makeTextOutput() {
    // Output that is not for a terminal is written at the end of the run (or in large pieces), so a write
    // that fails does so at the last flush, where its reason can be told; some C runtimes (Wine's) would
    // otherwise write every line at once and leave no reason by then.
    if (!isatty(fileno(stdout))) {
        // The C standard allows setvbuf only before any other operation on the stream, so this
        // form has to be made before the run prints anything. The null pointer leaves the buffer's
        // allocation to the C library.
        std::setvbuf(stdout, nullptr, _IOFBF, kOutputBufferSize);
    }
    return std::make_unique<TextOutput>();
}

OutputForm& outputForm(CommandContext* context) {
    // Used when the context carries no form. It's static so that the returned reference stays
    // valid after the call.
    static TextOutput text;
    return context->output != nullptr ? *context->output : text;
}

void printInvocationVector(CommandContext* context, const char* operation, NameValueVector* arguments) {
    outputForm(context).invocation(operation, arguments);
}

void printResultVector(CommandContext* context, const char* operation, NameValueVector* results) {
    // Has to come first: results() takes ownership of the vector and the text form frees it, so
    // its pairs can't be read afterwards.
    diagnoseUnreadableInventory(context, results);
    outputForm(context).results(operation, results);
}

void printResultVectorPair(CommandContext* context, const char* operation, NameValueVector* first,
                           NameValueVector* second) {
    outputForm(context).resultPair(operation, first, second);
}

void printStatusLine(CommandContext* context, const char* label, std::uint32_t operationResult) {
    outputForm(context).status(label, operationResult);
}

void printTargetLine(CommandContext* context, const char* target) {
    outputForm(context).target(target);
}

void reportMemberStatuses(CommandContext* context, const std::vector<MemberStatus>& members) {
    outputForm(context).memberStatuses(members);
}

void reportFileWritten(CommandContext* context, const char* path) {
    outputForm(context).fileWritten(path);
}

void printDryRunPlan(CommandContext* context, const char* operation, const char* target,
                     const std::vector<std::string>& devices) {
    // With devices a and b and target t the text becomes "a, b (the members of t)". A single
    // device equal to the target is named alone; a single device with another name still gets the
    // note about members.
    std::string receivers;
    for (const std::string& device : devices) {
        receivers += (receivers.empty() ? "" : ", ") + device;
    }
    if (devices.empty()) {
        receivers = "the library";
    } else if (devices.size() != 1 || devices[0] != target) {
        receivers += std::string(" (the members of ") + target + ")";
    }
    std::printf("Dry run: %s would be sent to %s; nothing was sent\n", operation, receivers.c_str());
    outputForm(context).plan(operation, devices);
}

void printDiagnostic(CommandContext* context, const char* format, ...) {
    // Longer messages are cut to 1023 characters, since vsnprintf stops at the buffer's size and
    // still terminates the text. Standard error and the output form get the same cut text, the
    // form without the prefix.
    char text[1024];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "qomcmd: %s\n", text);
    outputForm(context).diagnostic(text);
}

int finishOutput(int exitCode) {
    // Asked before the flush because a write may have failed earlier, when the buffer filled. The
    // last fflush can then succeed, and only the stream's error flag still tells of the loss.
    const bool failedBefore = std::ferror(stdout) != 0;
    // Cleared so that a nonzero value afterwards comes from this flush and not from some older
    // call.
    errno = 0;
    const bool written = std::fflush(stdout) == 0 && !failedBefore;
    if (written) {
        return exitCode;
    }
    // Said on standard error, which may still be written, with the system's reason where the C runtime
    // keeps one (Wine's reports none).
    const int reason = errno;
    if (reason != 0) {
        std::fprintf(stderr, "qomcmd: cannot write standard output: %s\n", std::strerror(reason));
    } else {
        std::fprintf(stderr, "qomcmd: cannot write standard output\n");
    }
    // A run that already failed keeps its own code: 0 becomes 1, while 3 stays 3.
    return exitCode == 0 ? 1 : exitCode;
}
