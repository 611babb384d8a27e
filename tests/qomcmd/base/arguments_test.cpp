// The argument accessors on real command lines: each case gives the words, the call, and what it must
// return, store and print.
#include "../testing/VrkHome.h"
#include "base/Arguments.h"
#include "vrk/vrk.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A context over "qomcmd Sub <words...>" with the subcommand at index 1.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> words) : m_words(std::move(words)) {
        m_words.insert(m_words.begin(), {"qomcmd", "Sub"});
        for (std::string& word : m_words) {
            m_pointers.push_back(word.data());
        }
        m_pointers.push_back(nullptr);
        m_context.wordCount = static_cast<int>(m_words.size());
        m_context.words = m_pointers.data();
        m_context.subcommandIndex = 1;
    }
    CommandContext* context() { return &m_context; }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_pointers;
    CommandContext m_context{};
};

// Runs an accessor and returns what it printed.
template <class Call> std::string printed(Call call) {
    ::testing::internal::CaptureStdout();
    call();
    return ::testing::internal::GetCapturedStdout();
}

const std::string k127(127, 'a');
const std::string k128(128, 'a');

struct TextCase {
    const char* label;
    std::vector<std::string> words;
    bool optional;
    int result;
    std::string field;
    std::string output;
};

class TextArgument : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextArgument, CopiesIntoTheZeroedField) {
    const TextCase& c = GetParam();
    CommandLine line(c.words);
    char field[128];
    std::memset(field, 'z', sizeof field);
    int result = -1;
    const std::string output = printed([&] {
        result = c.optional ? getArgStrOpt(line.context(), "target", field, sizeof field)
                            : getArgStr(line.context(), "target", field, sizeof field);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(std::string(field, strnlen(field, sizeof field)), c.field);
    EXPECT_EQ(field[sizeof field - 1], '\0');
    EXPECT_EQ(output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextArgument,
    ::testing::Values(
        TextCase{"127 characters fit", {"target=" + k127}, false, 0, k127, ""},
        TextCase{"128 characters are too long",
                 {"target=" + k128},
                 false,
                 1,
                 k127,
                 "ERROR value too long for target=\n"},
        TextCase{"missing", {"other=1"}, false, 1, "", "ERROR missing target=\n"},
        TextCase{"missing optional", {}, true, 1, "", ""},
        TextCase{
            "optional too long", {"target=" + k128}, true, 1, k127, "ERROR value too long for target=\n"},
        TextCase{"name in upper case", {"TARGET=abc"}, false, 0, "abc", ""},
        TextCase{"first occurrence wins", {"target=ABC", "TARGET=abc"}, false, 0, "ABC", ""},
        TextCase{"a longer name is another name", {"targets=x", "target=y"}, false, 0, "y", ""},
        TextCase{"the value keeps = and spaces", {"target=a=b c"}, false, 0, "a=b c", ""},
        TextCase{"empty value", {"target="}, false, 0, "", ""}),
    [](const auto& info) {
        std::string name = info.param.label;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(ArgumentLookup, ScansFromTheSubcommandIndex) {
    CommandLine line({"target=after"});
    line.context()->subcommandIndex = 3;
    EXPECT_EQ(getArg(line.context(), "target"), nullptr);
    line.context()->subcommandIndex = 2;
    EXPECT_STREQ(getArg(line.context(), "target"), "after");
}

TEST(ArgumentLookup, PointerAccessorReportsMissing) {
    CommandLine line({});
    const char* value = reinterpret_cast<const char*>(1);
    EXPECT_EQ(printed([&] { value = getArgPtr(line.context(), "script"); }), "ERROR missing script=\n");
    EXPECT_EQ(value, nullptr);
}

struct IntCase {
    std::string word;
    int result;
    std::uint32_t value;
    std::string output;
};

class IntArgument : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntArgument, ReadsOneCheckedNumber) {
    const IntCase& c = GetParam();
    CommandLine line({c.word});
    std::uint32_t value = 12345;
    int result = -1;
    const std::string output = printed([&] { result = getArgInt(line.context(), "delay", &value); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(output, c.output);
}

const std::string kBadDelay = "ERROR bad delay=\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, IntArgument,
    ::testing::Values(IntCase{"delay=", 0, 0, ""}, IntCase{"delay=5s", 1, 0xFFFFFFFFu, kBadDelay},
                      IntCase{"delay=0x200", 0, 512, ""}, IntCase{"delay=010", 0, 8, ""},
                      IntCase{"delay=08", 1, 0xFFFFFFFFu, kBadDelay},
                      IntCase{"delay=0x", 1, 0xFFFFFFFFu, kBadDelay}, IntCase{"delay= 12", 0, 12, ""},
                      IntCase{"delay=12 ", 1, 0xFFFFFFFFu, kBadDelay}, IntCase{"delay=+7", 0, 7, ""},
                      IntCase{"delay=-1", 0, 0xFFFFFFFFu, ""},
                      IntCase{"delay=0xFFFFFFFF", 0, 0xFFFFFFFFu, ""},
                      IntCase{"delay=4294967295", 0, 4294967295u, ""},
                      IntCase{"delay=4294967296", 1, 0xFFFFFFFFu, kBadDelay},
                      IntCase{"delay=-2147483648", 0, 0x80000000u, ""},
                      IntCase{"delay=-2147483649", 1, 0xFFFFFFFFu, kBadDelay},
                      IntCase{"delay=99999999999999999999", 1, 0xFFFFFFFFu, kBadDelay},
                      IntCase{"other=1", 1, 0xFFFFFFFFu, "ERROR missing delay=\n"}));

TEST(NumberReader, SixtyFourBitCounts) {
    EXPECT_EQ(parseNumber64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(parseNumber64("0xFFFFFFFFFFFFFFFF"), UINT64_MAX);
    EXPECT_EQ(parseNumber64("1001"), 1001u);
    EXPECT_EQ(parseNumber64("18446744073709551616"), std::nullopt);
    EXPECT_EQ(parseNumber64("-1"), std::nullopt);
    EXPECT_EQ(parseNumber64("12x"), std::nullopt);
}

struct NamedCase {
    const char* label;
    std::function<int(CommandContext*, int*)> call;
    std::vector<std::string> words;
    int hostPrivilege;
    int result;
    int value;
    std::string output;
};

class NamedValueArgument : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedValueArgument, ParsesThroughTheLibrary) {
    const NamedCase& c = GetParam();
    VrkHome home(c.hostPrivilege);
    CommandLine line(c.words);
    int value = 12345;
    int result = -1;
    const std::string output = printed([&] { result = c.call(line.context(), &value); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(output, c.output);
}

int difLevel(CommandContext* context, int* value) {
    return getArgDifLevel(context, "difLevel", value);
}
int statisticsLevel(CommandContext* context, int* value) {
    return getArgStatisticsLevel(context, "level", value);
}
int diagnosticType(CommandContext* context, int* value) {
    return getArgDiagnosticTypeOpt(context, "diagnosticType", value);
}
int sanitizeType(CommandContext* context, int* value) {
    return getArgSanitizeType(context, "sanitizeType", value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedValueArgument,
    ::testing::Values(
        NamedCase{"dif level", difLevel, {"difLevel=dif2"}, 1, 0, 2, ""},
        NamedCase{"dif level any case", difLevel, {"DIFLEVEL=DIF3"}, 1, 0, 3, ""},
        NamedCase{"dif level unknown", difLevel, {"difLevel=dif9"}, 1, 1, -1, "ERROR bad difLevel=\n"},
        NamedCase{"dif level missing", difLevel, {}, 1, 1, -1, "ERROR missing difLevel=\n"},
        NamedCase{"statistics level", statisticsLevel, {"level=full"}, 1, 0, 5, ""},
        NamedCase{"statistics level missing", statisticsLevel, {}, 1, 1, -1, "ERROR missing level=\n"},
        NamedCase{"diagnostic type", diagnosticType, {"diagnosticType=short"}, 1, 0, 1, ""},
        NamedCase{"diagnostic type absent", diagnosticType, {}, 1, 0, -1, ""},
        NamedCase{"diagnostic type unrecognised",
                  diagnosticType,
                  {"diagnosticType=long"},
                  1,
                  1,
                  -1,
                  "ERROR bad diagnosticType=\n"},
        NamedCase{"sanitize type", sanitizeType, {"sanitizeType=block"}, 1, 0, 1, ""},
        NamedCase{"sanitize unknown",
                  sanitizeType,
                  {"sanitizeType=nosuch"},
                  1,
                  1,
                  -1,
                  "ERROR bad sanitizeType=nosuch\n"},
        NamedCase{"sanitize missing", sanitizeType, {}, 1, 1, -1, "ERROR missing sanitizeType=\n"},
        NamedCase{"plus refused at host 1",
                  sanitizeType,
                  {"sanitizeType=PLUS"},
                  1,
                  1,
                  -1,
                  "ERROR bad sanitizeType=PLUS\n"},
        NamedCase{"plus refused at host 2",
                  sanitizeType,
                  {"sanitizeType=plus"},
                  2,
                  1,
                  -1,
                  "ERROR bad sanitizeType=plus\n"},
        NamedCase{"plus accepted at host 3", sanitizeType, {"sanitizeType=PLUS"}, 3, 0, 9, ""},
        NamedCase{"plus accepted at host 4", sanitizeType, {"sanitizeType=Plus"}, 4, 0, 9, ""}),
    [](const auto& info) {
        std::string name = info.param.label;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

struct PageCase {
    std::vector<std::string> words;
    int result;
    int value;
};

class PageCodeArgument : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageCodeArgument, ReadsHexOrDecimalSilently) {
    const PageCase& c = GetParam();
    CommandLine line(c.words);
    int page = 0x37;
    int result = -1;
    EXPECT_EQ(printed([&] { result = getArgPageCode(line.context(), "page", &page); }), "");
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(page, c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageCodeArgument,
                         ::testing::Values(PageCase{{"page=0x19"}, 0, 0x19}, PageCase{{"page=0X19"}, 0, 0x19},
                                           PageCase{{"page=19h"}, 0, 0x19}, PageCase{{"page=19H"}, 0, 0x19},
                                           PageCase{{"page=25"}, 0, 0x19}, PageCase{{"page=19"}, 0, 19},
                                           PageCase{{"page=25xyz"}, 0, 25}, PageCase{{"page=xyz"}, 1, 0x37},
                                           PageCase{{"page=0x"}, 1, 0x37}, PageCase{{"page="}, 0, 0x37},
                                           PageCase{{}, 0, 0x37}));

// File arguments, read from real files in the library's home folder.
class FileArgument : public ::testing::Test {
protected:
    VrkHome m_home{1};
    // The default path as the library writes it: the home folder and a separator.
    std::string inHome(const std::string& name) const {
        char directory[QOM_PATH_SIZE] = {};
        qomGetDefaultPath(directory);
        return std::string(directory) + name;
    }
};

TEST_F(FileArgument, OpensAsWrittenWithoutAMessage) {
    const std::string path = m_home.writeFile("config.bin", 100).string();
    CommandLine line({"configImage=" + path});
    unsigned char buffer[512];
    std::uint32_t count = 99;
    int result = -1;
    EXPECT_EQ(printed([&] {
                  result = getArgByteArr(line.context(), "configImage", buffer, sizeof buffer, &count);
              }),
              "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(buffer[99], 99);
    EXPECT_EQ(buffer[100], 0);
    EXPECT_EQ(buffer[511], 0);
}

TEST_F(FileArgument, RetriesInTheDefaultPath) {
    m_home.writeFile("only-in-home.bin", 512);
    CommandLine line({"configImage=only-in-home.bin"});
    unsigned char buffer[512];
    std::uint32_t count = 0;
    int result = -1;
    EXPECT_EQ(printed([&] {
                  result = getArgByteArr(line.context(), "configImage", buffer, sizeof buffer, &count);
              }),
              "Cannot open file configImage='only-in-home.bin' Try Default Path\n"
              "Opened file configImage='" +
                  inHome("only-in-home.bin") + "'\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 512u);
    EXPECT_EQ(buffer[511], 511 % 251);
}

TEST_F(FileArgument, RefusesAFileLargerThanTheBuffer) {
    const std::string path = m_home.writeFile("big.bin", 513).string();
    CommandLine line({"configImage=" + path});
    unsigned char buffer[512];
    std::uint32_t count = 99;
    int result = -1;
    EXPECT_EQ(printed([&] {
                  result = getArgByteArr(line.context(), "configImage", buffer, sizeof buffer, &count);
              }),
              "ERROR file too large configImage='" + path + "'\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 0u);
}

TEST_F(FileArgument, ReportsAFileThatCannotBeOpenedAtAll) {
    CommandLine line({"configImage=nosuch.bin"});
    unsigned char buffer[16];
    std::uint32_t count = 99;
    int result = -1;
    EXPECT_EQ(printed([&] {
                  result = getArgByteArr(line.context(), "configImage", buffer, sizeof buffer, &count);
              }),
              "Cannot open file configImage='nosuch.bin' Try Default Path\n"
              "ERROR cannot open file configImage='" +
                  inHome("nosuch.bin") + "'\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 0u);
}

TEST_F(FileArgument, ReportsAMissingArgument) {
    CommandLine line({});
    unsigned char buffer[16];
    std::uint32_t count = 99;
    EXPECT_EQ(printed([&] { getArgByteArr(line.context(), "configImage", buffer, sizeof buffer, &count); }),
              "ERROR missing configImage=\n");
    EXPECT_EQ(count, 0u);
}

TEST_F(FileArgument, RefusesANameLongerThanThePathField) {
    CommandLine line({"configImage=" + std::string(256, 'n')});
    unsigned char buffer[16];
    std::uint32_t count = 0;
    int result = -1;
    EXPECT_EQ(printed([&] {
                  result = getArgByteArr(line.context(), "configImage", buffer, sizeof buffer, &count);
              }),
              "ERROR file name too long for configImage= (at most 255 characters)\n");
    EXPECT_EQ(result, 1);
}

TEST_F(FileArgument, RefusesANameTooLongForTheDefaultPath) {
    const std::string name(255 - inHome("").size() + 1, 'n');
    CommandLine line({"configImage=" + name});
    unsigned char buffer[16];
    std::uint32_t count = 0;
    int result = -1;
    EXPECT_EQ(printed([&] {
                  result = getArgByteArr(line.context(), "configImage", buffer, sizeof buffer, &count);
              }),
              "Cannot open file configImage='" + name + "' Try Default Path\n" +
                  "ERROR file name too long for configImage='" + inHome(name) +
                  "' (at most 255 characters)\n");
    EXPECT_EQ(result, 1);
}

TEST_F(FileArgument, ReadsAWholeFileIntoANewBlock) {
    const std::string path = m_home.writeFile("image.bin", 70000).string();
    CommandLine line({"firmwareImage=" + path});
    unsigned char* block = nullptr;
    std::uint32_t size = 0;
    int result = -1;
    EXPECT_EQ(printed([&] { result = getArgBytePtr(line.context(), "firmwareImage", &block, &size); }), "");
    ASSERT_EQ(result, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 70000u);
    EXPECT_EQ(block[69999], 69999 % 251);
    EXPECT_EQ(qomFirmwareImageLength(block), 70000u);
    qomFirmwareImageFree(block);
}

TEST_F(FileArgument, BlockOfAFileThatCannotBeOpened) {
    CommandLine line({"firmwareImage=nosuch.bin"});
    unsigned char* block = nullptr;
    std::uint32_t size = 7;
    int result = -1;
    EXPECT_EQ(printed([&] { result = getArgBytePtr(line.context(), "firmwareImage", &block, &size); }),
              "Cannot open file firmwareImage='nosuch.bin' Try Default Path\n"
              "ERROR cannot open file firmwareImage='" +
                  inHome("nosuch.bin") + "'\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(block, nullptr);
}

} // namespace
