// Fuzzes qomcmd's argument accessors. The input is a list of words split at line feeds: the first is a name
// looked up as it stands, the others are the command-line words after the subcommand. Every accessor then
// reads its argument; fields and buffers are heap blocks of their exact size, so a write past one is found.
#include "base/Arguments.h"
#include "base/Command.h"
#include "FuzzSupport.h"
#include "vrk/vrk_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFieldSizes[] = {1, 8, 128, 256};

// A check that holds for every input; a failure is a finding.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkTextAccessors(CommandContext* context, const char* name) {
    const char* value = getArg(context, name);
    for (std::size_t size : kFieldSizes) {
        std::vector<char> field(size, 'x');
        const int result = getArgStr(context, name, field.data(), size);
        require(field[size - 1] == '\0');
        if (value == nullptr) {
            require(result == 1 && field[0] == '\0');
        } else if (result == 0) {
            require(std::strcmp(field.data(), value) == 0);
        } else {
            require(std::strlen(value) >= size && std::strncmp(field.data(), value, size - 1) == 0);
        }
        std::vector<char> optional(size, 'x');
        require(getArgStrOpt(context, name, optional.data(), size) == (value == nullptr ? 1 : result));
        require(std::memcmp(optional.data(), field.data(), size) == 0);
    }
    require(getArgPtr(context, name) == value);
}

// A plain decimal number without sign or leading zero reads back as the same digits.
void checkNumber(const char* text) {
    const auto number = parseNumber32(text);
    const std::size_t length = std::strlen(text);
    const bool plainDecimal =
        length > 0 && length < 11 && text[0] != '0' && std::strspn(text, "0123456789") == length;
    if (plainDecimal && number) {
        require(std::to_string(*number) == text);
    }
    if (plainDecimal && std::strtoull(text, nullptr, 10) <= 0xFFFFFFFFULL) {
        require(number.has_value());
    }
    const auto wide = parseNumber64(text);
    if (number && wide && text[0] != '-') {
        require(*wide == *number);
    }
}

void checkNumberAccessors(CommandContext* context) {
    std::uint32_t unsignedValue = 0;
    std::int32_t signedValue = 0;
    const int result = getArgInt(context, "delay", &unsignedValue);
    require(getArgInt(context, "delay", &signedValue) == result);
    require(static_cast<std::uint32_t>(signedValue) == unsignedValue);
    if (result != 0) {
        require(unsignedValue == 0xFFFFFFFFU);
    }
    if (const char* text = getArg(context, "delay")) {
        checkNumber(text);
    }
    int page = 7;
    getArgPageCode(context, "logPage", &page);
    int named = 0;
    getArgDifLevel(context, "difLevel", &named);
    getArgStatisticsLevel(context, "statisticsLevel", &named);
    getArgDiagnosticTypeOpt(context, "diagnosticType", &named);
    getArgSanitizeType(context, "sanitizeType", &named);
}

// The file accessors read only names inside the scratch folders.
void checkFileAccessors(CommandContext* context) {
    const char* value = getArg(context, "image");
    if (value == nullptr || fuzz::leavesScratch(value)) {
        return;
    }
    std::vector<unsigned char> buffer(64);
    std::uint32_t count = 12345;
    if (getArgByteArr(context, "image", buffer.data(), buffer.size(), &count) == 0) {
        require(count <= buffer.size());
    }
    unsigned char* block = nullptr;
    std::uint32_t size = 0;
    if (getArgBytePtr(context, "image", &block, &size) == 0) {
        require(block != nullptr && qomFirmwareImageLength(block) == size);
    }
    qomFirmwareImageFree(block);
}

void writeFile(const char* name, std::size_t size) {
    std::ofstream out(name, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) {
        out.put(static_cast<char>(i * 7));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::prepareDeviceHome("fuzz-qomcmd-arguments");
    writeFile("small.bin", 10);
    writeFile("exact.bin", 64);
    writeFile("large.bin", 65);
    writeFile("empty.bin", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> texts = fuzz::splitWords(data, size, kMaxWordsAfterProgram);
    if (texts.empty()) {
        return 0;
    }
    const std::string name = texts.front();
    texts.front() = "Sub";
    std::string program = "qomcmd";
    std::vector<char*> words{program.data()};
    for (std::string& text : texts) {
        words.push_back(text.data());
    }
    words.push_back(nullptr);

    CommandContext context{};
    context.wordCount = static_cast<int>(words.size() - 1);
    context.words = words.data();
    context.subcommandIndex = 1;

    checkTextAccessors(&context, name.c_str());
    checkTextAccessors(&context, "target");
    checkNumberAccessors(&context);
    checkFileAccessors(&context);
    std::fflush(stdout);
    return 0;
}
