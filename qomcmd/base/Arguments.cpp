// Argument access over the words of the command line (see Arguments.h).
#include "base/Arguments.h"

#include "base/AsciiCase.h"
#include "base/HostPrivilege.h"
#include "vrk/vrk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A number as the C library's base-0 conversion reads it, with its sign kept apart from its magnitude.
struct SignedMagnitude {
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
    return 99;
}

// Reads the whole text as one number; nothing may follow it. A magnitude beyond 2^64-1 is no number.
std::optional<SignedMagnitude> readWholeNumber(const char* text) {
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
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2]) < 16) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    if (digitValue(*p) >= base) {
        return std::nullopt;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; digitValue(*p) < base; ++p) {
        const auto digit = static_cast<std::uint64_t>(digitValue(*p));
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
    if (!number || (number->negative && number->magnitude != 0)) {
        return std::nullopt;
    }
    return number->magnitude;
}

namespace {

// The names asked for since beginAskedArguments, and for which run.
struct AskedArguments {
    const CommandContext* context = nullptr;
    std::vector<std::string> names;
};

AskedArguments& askedArguments() {
    static AskedArguments asked;
    return asked;
}

void noteAsked(const CommandContext* context, const char* name) {
    AskedArguments& asked = askedArguments();
    if (asked.context != context) {
        return;
    }
    for (const std::string& known : asked.names) {
        if (equalsIgnoringCase(known.c_str(), name)) {
            return;
        }
    }
    asked.names.emplace_back(name);
}

} // namespace

void beginAskedArguments(const CommandContext* context) {
    askedArguments() = AskedArguments{context, {}};
}

std::vector<std::string> askedArgumentNames(const CommandContext* context) {
    const AskedArguments& asked = askedArguments();
    return asked.context == context ? asked.names : std::vector<std::string>{};
}

const char* getArg(CommandContext* context, const char* name) {
    noteAsked(context, name);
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

int copyArgInto(CommandContext* context, const char* name, char* field, std::size_t fieldSize,
                bool required) {
    const char* value = getArg(context, name);
    if (value == nullptr && required) {
        std::printf("ERROR missing %s=\n", name);
    }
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
    std::uint32_t bits = 0;
    const int failed = getArgInt(context, name, &bits);
    *value = static_cast<std::int32_t>(bits);
    return failed;
}

namespace {

using NamedValueParser = int (*)(const char* text, int* value);

// The four named-value accessors: a missing value is an error unless optional; an unknown name is bad.
int readNamedValue(CommandContext* context, const char* name, int* value, NamedValueParser parse,
                   bool optional) {
    const char* text = getArg(context, name);
    *value = -1;
    if (text == nullptr) {
        if (optional) {
            return 0;
        }
        std::printf("ERROR missing %s=\n", name);
        return 1;
    }
    if (parse(text, value) == 0) {
        std::printf("ERROR bad %s=\n", name);
        return 1;
    }
    return 0;
}

} // namespace

int getArgDifLevel(CommandContext* context, const char* name, int* value) {
    return readNamedValue(context, name, value, qomDifLevelFromString, false);
}

int getArgStatisticsLevel(CommandContext* context, const char* name, int* value) {
    return readNamedValue(context, name, value, qomStatisticsLevelFromString, false);
}

int getArgDiagnosticTypeOpt(CommandContext* context, const char* name, int* value) {
    return readNamedValue(context, name, value, qomDiagnosticTypeFromString, true);
}

int getArgSanitizeType(CommandContext* context, const char* name, int* value) {
    const char* text = getArg(context, name);
    *value = -1;
    if (text == nullptr) {
        std::printf("ERROR missing %s=\n", name);
        return 1;
    }
    const bool refusedPlus = equalsIgnoringCase(text, "plus") && !isPrivilegedHost(hostPrivilege());
    if (qomSanitizeTypeFromString(text, value) == 0 || refusedPlus) {
        std::printf("ERROR bad %s=%s\n", name, text);
        *value = -1;
        return 1;
    }
    return 0;
}

int getArgPageCode(CommandContext* context, const char* name, int* value) {
    const char* text = getArg(context, name);
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    const std::size_t length = std::strlen(text);
    const char* digits = text;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        digits = text + 2;
        base = 16;
    } else if (text[length - 1] == 'h' || text[length - 1] == 'H') {
        base = 16;
    }
    int page = 0;
    const char* p = digits;
    for (; digitValue(*p) < base; ++p) {
        if (page > (std::numeric_limits<int>::max() - digitValue(*p)) / base) {
            return 1;
        }
        page = page * base + digitValue(*p);
    }
    if (p == digits) {
        return 1;
    }
    *value = page;
    return 0;
}

namespace {

// An open file named by an argument, with the path it was opened by; closes itself.
// The end position of an open file, in 64 bits on every platform (long, and so ftell, is 32-bit on Windows);
// -1 when it cannot be told.
std::int64_t fileEnd(std::FILE* file) {
#ifdef _WIN32
    return _fseeki64(file, 0, SEEK_END) == 0 ? _ftelli64(file) : -1;
#else
    return fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
#endif
}

// Opens a file for reading; a folder is not a file (Linux opens one, Windows does not), so it gives null too.
std::FILE* openFileForReading(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    struct stat status {};
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

class ArgumentFile {
public:
    ArgumentFile() = default;
    ArgumentFile(const ArgumentFile&) = delete;
    ArgumentFile& operator=(const ArgumentFile&) = delete;
    ~ArgumentFile() {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }

    // Opens the file as written, else inside the library's default directory; 0 on success.
    int open(CommandContext* context, const char* name) {
        const char* value = getArgPtr(context, name);
        if (value == nullptr) {
            return 1;
        }
        if (std::strlen(value) >= kPathFieldSize) {
            std::printf("ERROR file name too long for %s= (at most %d characters)\n", name,
                        static_cast<int>(kPathFieldSize - 1));
            return 1;
        }
        std::snprintf(m_path, sizeof m_path, "%s", value);
        m_file = openFileForReading(m_path);
        if (m_file != nullptr) {
            return 0;
        }
        std::printf("Cannot open file %s='%s' Try Default Path\n", name, value);
        char directory[QOM_PATH_SIZE] = {};
        qomGetDefaultPath(directory);
        directory[sizeof directory - 1] = '\0';
        const std::size_t directoryLength = std::strlen(directory);
        const std::size_t valueLength = std::strlen(value);
        if (directoryLength + valueLength >= kPathFieldSize) {
            std::printf("ERROR file name too long for %s='%s%s' (at most %d characters)\n", name, directory,
                        value, static_cast<int>(kPathFieldSize - 1));
            return 1;
        }
        std::memcpy(m_path, directory, directoryLength);
        std::memcpy(m_path + directoryLength, value, valueLength + 1);
        m_file = openFileForReading(m_path);
        if (m_file == nullptr) {
            std::printf("ERROR cannot open file %s='%s'\n", name, m_path);
            return 1;
        }
        std::printf("Opened file %s='%s'\n", name, m_path);
        return 0;
    }

    std::FILE* file() const { return m_file; }
    const char* path() const { return m_path; }

private:
    std::FILE* m_file = nullptr;
    char m_path[kPathFieldSize] = {};
};

} // namespace

int getArgByteArr(CommandContext* context, const char* name, unsigned char* buffer, std::size_t bufferSize,
                  std::uint32_t* count) {
    std::memset(buffer, 0, bufferSize);
    *count = 0;
    ArgumentFile file;
    if (file.open(context, name) != 0) {
        return 1;
    }
    const std::size_t read = std::fread(buffer, 1, bufferSize, file.file());
    const bool failed = std::ferror(file.file()) != 0;
    const bool tooLarge = !failed && read == bufferSize && std::fgetc(file.file()) != EOF;
    qomLog(0, "getArgByteArr read nb returned %d maxCount = %d", static_cast<int>(read),
           static_cast<int>(bufferSize));
    if (failed) {
        std::printf("ERROR cannot read file %s='%s'\n", name, file.path());
        return 1;
    }
    if (tooLarge) {
        std::printf("ERROR file too large %s='%s'\n", name, file.path());
        return 1;
    }
    *count = static_cast<std::uint32_t>(read);
    return 0;
}

int getArgBytePtr(CommandContext* context, const char* name, unsigned char** block, std::uint32_t* size) {
    *block = nullptr;
    *size = 0;
    ArgumentFile file;
    if (file.open(context, name) != 0) {
        return 1;
    }
    const std::int64_t end = fileEnd(file.file());
    if (end < 0 || static_cast<std::uint64_t>(end) > std::numeric_limits<std::uint32_t>::max()) {
        std::printf("ERROR cannot retrieve size of file %s='%s'\n", name, file.path());
        return 1;
    }
    *size = static_cast<std::uint32_t>(end);
    qomLog(0, "getArgBytePtr actual size of the file = %d", static_cast<int>(*size));
    std::rewind(file.file());
    unsigned char* data = qomFirmwareImageNew(*size);
    if (data == nullptr) {
        std::printf("ERROR memory for firmware image could not be allocated.");
        return 1;
    }
    const std::size_t read = std::fread(data, 1, *size, file.file());
    if (read < *size) {
        std::printf("ERROR only %d bytes of the file read out of %d.", static_cast<int>(read),
                    static_cast<int>(*size));
        qomFirmwareImageFree(data);
        return 1;
    }
    *block = data;
    qomLog(0, "getArgBytePtr read nb returned %d maxCount = %d", static_cast<int>(read),
           static_cast<int>(*size));
    return 0;
}
