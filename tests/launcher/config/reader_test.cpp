// The .lap reader: the file name rule and the split of a file's text into entries.

#include "config/Properties.h"
#include "config/PropertiesCustom.h"
#include "config/PropertiesFile.h"
#include "ConfigTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks how a PropertiesFile derives its .lap name from the executable path, how it splits a text
// into numbered entries, and how single lines are classified and divided at the equals sign.
// Tables of cases drive the parameterized tests, and each test builds its own Properties and
// PropertiesFile, so no state passes from one case to the next. The text is handed straight to
// readEntries, so no .lap file has to exist on disk. The services given to the constructor here
// offer no JVM, and their second member is null.
ConfigurationServices noServices() {
    return {[](Properties&) -> const JVM* { return nullptr; }, nullptr};
}

struct FileNameCase {
    std::wstring exe;
    std::wstring lap;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FileNameCase; a failing case then prints its exe path instead of raw bytes.
void PrintTo(const FileNameCase& c, std::ostream* os) {
    *os << cfgtest::ascii(c.exe);
}

class FileName : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileName, IsDerivedFromTheExecutablePath) {
    Properties properties;
    properties.setFullPathAndNameOfExe(GetParam().exe);
    PropertiesFile file(properties, noServices());
    EXPECT_EQ(file.getFileName(), GetParam().lap);
}

INSTANTIATE_TEST_SUITE_P(Names, FileName,
                         ::testing::Values(FileNameCase{L"C:\\App\\Tool.exe", L"C:\\App\\Tool.lap"},
                                           FileNameCase{L"C:\\App\\Tool.Exe", L"C:\\App\\Tool.lap"},
                                           FileNameCase{L"C:\\App\\Tool.EXE", L"C:\\App\\Tool.lap"},
                                           FileNameCase{L"C:\\App\\Tool.eXe", L"C:\\App\\Tool.lap"},
                                           FileNameCase{L"C:\\App\\Tool", L"C:\\App\\Tool.lap"},
                                           FileNameCase{L"C:\\App.d\\Tool", L"C:\\App.d\\Tool.lap"},
                                           FileNameCase{L"C:\\App\\Tool.bin", L"C:\\App\\Tool.bin.lap"},
                                           FileNameCase{L"C:\\App\\Tool.com", L"C:\\App\\Tool.com.lap"},
                                           FileNameCase{L"C:\\App\\Tool.exe.exe", L"C:\\App\\Tool.exe.lap"},
                                           FileNameCase{L"C:\\App\\Tool.exex", L"C:\\App\\Tool.exex.lap"},
                                           FileNameCase{L".exe", L".exe.lap"},
                                           FileNameCase{L"x.exe", L"x.lap"},
                                           FileNameCase{L"/opt/app/tool", L"/opt/app/tool.lap"},
                                           FileNameCase{L"", L".lap"}));

// The line number counts from 1 and is that of the first physical line of an entry, also when the
// entry was joined from several lines.
struct Expected {
    std::int32_t lineNumber;
    std::wstring line;
};

// The name becomes part of the GoogleTest test name, so it has to be unique in the table and made
// of letters, digits or underscores.
struct ReadCase {
    const char* name;
    std::wstring text;
    std::vector<Expected> entries;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadEntries : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadEntries, GivesTheLogicalLinesWithTheirFirstLineNumbers) {
    Properties properties;
    PropertiesFile file(properties, noServices());
    std::vector<PropertyFileEntry> entries;
    file.readEntries(GetParam().text, entries);
    // A fatal check, because the loop below uses one index for both vectors and would read past
    // the end of the shorter one.
    ASSERT_EQ(entries.size(), GetParam().entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].getLineNumber(), GetParam().entries[i].lineNumber) << "entry " << i;
        EXPECT_EQ(entries[i].getLine(), GetParam().entries[i].line) << "entry " << i;
        // readEntries leaves the value empty: the whole logical line, equals sign included, is in
        // getLine.
        EXPECT_EQ(entries[i].getValue(), L"") << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadEntries,
    ::testing::Values(
        ReadCase{"Empty", L"", {}}, ReadCase{"OnlyCommentsAndBlanks", L"# one\n   \n\t# two\n\n", {}},
        ReadCase{"LineFeeds", L"a=1\nb=2\n", {{1, L"a=1"}, {2, L"b=2"}}},
        ReadCase{"CarriageReturnLineFeeds", L"a=1\r\nb=2\r\n", {{1, L"a=1"}, {2, L"b=2"}}},
        ReadCase{"NoFinalLineBreak", L"a=1\nb=2", {{1, L"a=1"}, {2, L"b=2"}}},
        ReadCase{"LoneCarriageReturnIsText", L"a=b\rc\n", {{1, L"a=b\rc"}}},
        ReadCase{"FinalCarriageReturnWithoutLineFeedIsText", L"a=1\r", {{1, L"a=1\r"}}},
        ReadCase{"TrimmedAtBothEnds", L" \t a = 1 \t \n", {{1, L"a = 1"}}},
        ReadCase{"SkippedLinesCountForNumbers", L"\n\n# c\n  a=1\n\n  b=2", {{4, L"a=1"}, {6, L"b=2"}}},
        ReadCase{"BlanksThenHashIsComment",
                 L"   # note\nmovra.main.class=a.B # note\n",
                 {{2, L"movra.main.class=a.B # note"}}},
        ReadCase{"ContinuationOverComment",
                 L"movra.main.argument=one ^\n# comment\ntwo\n",
                 {{1, L"movra.main.argument=onetwo"}}},
        ReadCase{"ContinuationOverEmptyLines",
                 L"x\na=1^\n\n\n  2 ^ \n 3\nb",
                 {{1, L"x"}, {2, L"a=123"}, {7, L"b"}}},
        ReadCase{"DoubleCaretKeepsOne", L"a=x^^\ny\n", {{1, L"a=x^y"}}},
        ReadCase{"CaretInsideIsText", L"a=x^y\n", {{1, L"a=x^y"}}},
        ReadCase{"OpenGroupAtEndOfFile", L"a=1 ^\n", {{1, L"a=1"}}},
        ReadCase{"OpenGroupFollowedBySkippedLines", L"a=1^\nb=2^\n\n# end\n", {{1, L"a=1b=2"}}},
        ReadCase{"LoneCaretJoinsNothing", L"^\na=1\n", {{1, L"a=1"}}},
        ReadCase{"HashLaterInLineIsText", L"-Dx=#1\n", {{1, L"-Dx=#1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadEntries, ReadsALineOf4999CharactersWhole) {
    Properties properties;
    PropertiesFile file(properties, noServices());
    // The prefix has 4 characters, so 4 + 4995 gives 4999, the longest line accepted. A carriage
    // return and a line feed follow it below, so the case passes only if the line break is not
    // counted.
    const std::wstring line = L"-Dx=" + std::wstring(4995, L'v');
    ASSERT_EQ(line.size(), 4999u);
    std::vector<PropertyFileEntry> entries;
    file.readEntries(L"a=1\r\n" + line + L"\r\nb=2\r\n", entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].getLine(), line);
    EXPECT_EQ(entries[1].getLineNumber(), 2);
}

// Our choice for a longer line: the file is refused with a message naming the line and the file, before any
// entry is applied; a long text without line breaks is refused as soon as its first line is measured.
TEST(ReadEntries, RefusesALineOf5000CharactersOrMore) {
    Properties properties;
    properties.setFullPathAndNameOfExe(L"C:\\App\\Tool.exe");
    const std::wstring expected = L"Line 2 of C:\\App\\Tool.lap is longer than 4999 characters.";
    for (const std::wstring& text :
         {L"# first\n" + std::wstring(5000, L'x') + L"\n",
          L"# first\r\n" + std::wstring(5001, L' ') + L"\r\nmovra.main.class=a\r\n",
          L"a=1\n" + std::wstring(3000000, L'x')}) {
        PropertiesFile file(properties, noServices());
        std::vector<PropertyFileEntry> entries;
        try {
            file.readEntries(text, entries);
            ADD_FAILURE() << "a line of " << text.size() << " characters was accepted";
        } catch (const std::wstring& message) {
            EXPECT_EQ(message, expected);
        }
    }
}

// The comparison is case-sensitive, starts at the very first character and asks for no dot after
// the prefix, so movrax=1 counts. A leading blank defeats it, so a line has to be trimmed before
// it is tested.
TEST(PropertiesCustom, TellsLauncherLinesByTheirFirstFiveCharacters) {
    EXPECT_TRUE(PropertiesCustom::isLauncherProperty(L"movra"));
    EXPECT_TRUE(PropertiesCustom::isLauncherProperty(L"movra.main.class=x"));
    EXPECT_TRUE(PropertiesCustom::isLauncherProperty(L"movrax=1"));
    EXPECT_FALSE(PropertiesCustom::isLauncherProperty(L"movr"));
    EXPECT_FALSE(PropertiesCustom::isLauncherProperty(L"Movra.main.class=x"));
    EXPECT_FALSE(PropertiesCustom::isLauncherProperty(L" movra.main.class=x"));
    EXPECT_FALSE(PropertiesCustom::isLauncherProperty(L"-Dmovra=1"));
    EXPECT_FALSE(PropertiesCustom::isLauncherProperty(L""));
}

TEST(PropertiesFile, SplitsNameAndValueAtTheFirstEquals) {
    EXPECT_EQ(PropertiesFile::parseName(L"a=b=c"), L"a");
    EXPECT_EQ(PropertiesFile::parseValue(L"a=b=c"), L"b=c");
    EXPECT_EQ(PropertiesFile::parseName(L"a = b"), L"a ");
    EXPECT_EQ(PropertiesFile::parseValue(L"a = b"), L" b");
    EXPECT_EQ(PropertiesFile::parseName(L"=b"), L"");
    EXPECT_EQ(PropertiesFile::parseValue(L"a="), L"");
    // Without an equals sign both functions give back the whole line, so the lines alone and
    // alone=alone yield the same pair.
    EXPECT_EQ(PropertiesFile::parseName(L"alone"), L"alone");
    EXPECT_EQ(PropertiesFile::parseValue(L"alone"), L"alone");
    EXPECT_TRUE(PropertiesFile::isComment(L"#"));
    EXPECT_TRUE(PropertiesFile::isComment(L"# x"));
    EXPECT_FALSE(PropertiesFile::isComment(L""));
    EXPECT_FALSE(PropertiesFile::isComment(L"a#"));
}

} // namespace
