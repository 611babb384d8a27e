// Loading a real .lap file: the six passes around the JVM selection, encodings, and the failures of loading.

#include "../support/Environment.h"
#include "config/JVM.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "ConfigTestSupport.h"
#include "platform/JavaLayout.h"
#include "platform/Memory.h"
#include "platform/Process.h"
#include "program/RunSequence.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testsupport::setEnvironment;

// The brackets keep item borders and empty items visible in a single string: {"a", ""} becomes
// "[a][]", while an empty list gives an empty string. One comparison then checks number, order and
// content together.
std::wstring joined(const std::vector<std::wstring>& items) {
    std::wstring text;
    for (const std::wstring& item : items) {
        text += L"[" + item + L"]";
    }
    return text;
}

// What the settings looked like when the JVM selection ran.
struct SelectionSeen {
    // The default of 0 lets a test start a new count with m_seen = {}, which also clears the
    // recorded texts.
    int calls = 0;
    std::wstring minJavaVersion;
    std::wstring maxJavaVersion;
    std::wstring options;
    std::wstring mainArguments;
};

// A launcher whose executable lies in a real temporary folder, beside the .lap file that a test writes.
class Load : public ::testing::Test {
protected:
    // The reader finds tool.lap through the path of the executable, so a test that replaces
    // m_properties must set that path again before it loads. The Java home is just a name at this
    // point; no such folder is created here.
    void SetUp() override {
        m_properties.setFullPathAndNameOfExe(m_dir.file(L"tool.exe"));
        m_properties.setCallerDir(m_dir.file(L"caller"));
        m_jvm.setJavaHomePath(javaHome());
    }

    // The Java home of the JVM that the stand-in selection chooses.
    std::wstring javaHome() const { return m_dir.file(L"java home"); }

    std::wstring lapPath() const { return m_dir.file(L"tool.lap"); }
    void writeLap(const std::string& bytes) const { m_dir.write(L"tool.lap", bytes); }

    ConfigurationServices services() {
        return {[this](Properties& properties) -> const JVM* {
                    // Recording comes before the possible throw, so a selection that fails still
                    // counts as a call. The texts are kept as copies because the late lines go on
                    // changing the settings after the selection returns.
                    ++m_seen.calls;
                    m_seen.minJavaVersion = properties.getMinJavaVersion();
                    m_seen.maxJavaVersion = properties.getMaxJavaVersion();
                    m_seen.options = joined(properties.getJavaSystemProperties());
                    m_seen.mainArguments = joined(properties.getMainArguments());
                    // An empty text means that the selection succeeds. Otherwise the text itself
                    // is thrown as a std::wstring, and it turns up as the detail of the report.
                    if (!m_selectionFailure.empty()) {
                        throw m_selectionFailure;
                    }
                    // The address of the fixture's own member is handed out, so a test can check
                    // by pointer that the settings hold exactly this JVM.
                    return &m_jvm;
                },
                m_memoryStatus};
    }

    // Each call builds a new reader over the same m_properties. Tests that need untouched settings
    // for a second load replace that object or use another one.
    void load() { PropertiesFile(m_properties, services()).load(); }

    // Loads through the real entry of the reader; it must end in a report.
    Report loadExpectingReport() {
        return m_watch.run([&] { load(); });
    }

    cfgtest::TempDir m_dir;
    ReportCapture m_watch;
    Properties m_properties;
    SelectionSeen m_seen;
    JVM m_jvm;
    std::wstring m_selectionFailure;
    MemoryStatusQuery m_memoryStatus = platform::getMemoryStatus;
};

// Both lines set the same key, so plain file order would leave plain.Main. The line with
// ${CALLER_DIR} waits for a later pass and overwrites it, although it stands first.
TEST_F(Load, AKeyWithAVariableIsAppliedAfterOneWithout) {
    writeLap("movra.main.class=${CALLER_DIR}\n"
             "movra.main.class=plain.Main\n");
    load();
    EXPECT_EQ(m_properties.getMainClass(), m_dir.file(L"caller"));
}

// FOUND_JAVA_HOME has no value until a JVM is chosen, so lines that use it cannot influence the
// choice. The selection sees an empty minimum, the maximum 9 and [-Dplain=1]. Afterwards the
// minimum is filled in and -Dlate is appended behind -Dplain, although it comes first in the file.
TEST_F(Load, LateLinesAreAppliedAfterTheSelection) {
    writeLap("movra.min.java.version=${FOUND_JAVA_HOME}1.8\n"
             "movra.max.java.version=9\n"
             "-Dlate=${FOUND_JAVA_HOME}\n"
             "-Dplain=1\n");
    load();
    EXPECT_EQ(m_seen.calls, 1);
    EXPECT_EQ(m_seen.minJavaVersion, L"");
    EXPECT_EQ(m_seen.maxJavaVersion, L"9");
    EXPECT_EQ(m_seen.options, L"[-Dplain=1]");
    EXPECT_EQ(m_properties.getChosenJvm(), &m_jvm);
    EXPECT_EQ(m_properties.getMinJavaVersion(), javaHome() + L"1.8");
    EXPECT_EQ(joined(m_properties.getJavaSystemProperties()), L"[-Dplain=1][-Dlate=" + javaHome() + L"]");
}

// Options are appended as their pass runs, so their order follows the passes and not the file. The
// two process.id lines stand fourth and fifth yet come out first, even the one that takes its
// "yes" from the environment. Then follow the plain options, the one with CALLER_DIR and the one
// that needs the Java home. Repeated options are both kept, and blanks inside ${ } do not matter.
TEST_F(Load, OptionsFollowThePasses) {
    setEnvironment("MOVRA_CONFIG_TEST_YES", "yes");
    writeLap("-Dlate=${ FOUND_JAVA_HOME }\n"
             "-Dearly=${CALLER_DIR}\n"
             "-Dplain=1\n"
             "movra.sysprop.process.id=${env.MOVRA_CONFIG_TEST_YES}\n"
             "movra.sysprop.process.id=yes\n"
             "-Dplain=2\n");
    load();
    const std::wstring pid = L"[-Dprocess.id=" + std::to_wstring(platform::getCurrentProcessId()) + L"]";
    EXPECT_EQ(joined(m_properties.getJavaSystemProperties()), pid + pid + L"[-Dplain=1][-Dplain=2][-Dearly=" +
                                                                  m_dir.file(L"caller") + L"][-Dlate=" +
                                                                  javaHome() + L"]");
}

// Unlike options, main arguments are sorted back by their line, whichever pass applied them. While
// the selection runs, the first line is still absent; afterwards its value is put between the
// command line's "cl" and "plain", not at the end. A caret at the end of a line joins the next one
// to it, so "con^" and "tinued" give one argument.
TEST_F(Load, MainArgumentsFromDifferentPassesKeepFileOrder) {
    m_properties.setNumCommandLineArguments(1);
    m_properties.setCommandLineArgument(0, L"cl");
    writeLap("movra.main.argument=${FOUND_JAVA_HOME}late\n"
             "# a comment still counts as a line\n"
             "movra.main.argument=plain\n"
             "movra.main.argument=${CALLER_DIR}\n"
             "movra.main.argument=con^\n"
             "tinued\n");
    load();
    EXPECT_EQ(m_seen.mainArguments, L"[cl][plain][" + m_dir.file(L"caller") + L"][continued]");
    EXPECT_EQ(joined(m_properties.getMainArguments()),
              L"[cl][" + javaHome() + L"late][plain][" + m_dir.file(L"caller") + L"][continued]");
}

// The key of the first line is unknown until its variable is replaced, so this line is handled
// after those whose key is written out, even after the one with a variable in its value. That is
// why from.Environment wins over the caller folder.
TEST_F(Load, ACustomLineNamesAKeyThroughAVariable) {
    setEnvironment("MOVRA_CONFIG_TEST_KEY", "movra.main.class");
    writeLap("${env.MOVRA_CONFIG_TEST_KEY}=from.Environment\n"
             "movra.main.class=${CALLER_DIR}\n");
    load();
    EXPECT_EQ(m_properties.getMainClass(), L"from.Environment");
}

// Every "movra" line that names no key is noted with its line number, a name standing alone included; keys,
// custom lines and option lines are not.
TEST_F(Load, LinesThatNameNoKeyAreNoted) {
    setEnvironment("MOVRA_CONFIG_TEST_KEY", "movra.from.environment");
    writeLap("movra.main.clas=a.B\n"
             "movra.unknown\n"
             "other=1\n"
             "movra.main.class=a.B\n"
             "# movra.comment=1\n"
             "-Dmovra.option=1\n"
             "${env.MOVRA_CONFIG_TEST_KEY}=1\n"
             "movra.main.class\n"
             "movraX=1\n");
    load();
    std::wstring noted;
    for (const UnknownKey& key : m_properties.getUnknownKeys()) {
        noted += L"[" + std::to_wstring(key.lineNumber) + L" " + key.name + L"]";
    }
    EXPECT_EQ(noted, L"[1 movra.main.clas][2 movra.unknown][9 movraX][7 movra.from.environment]");
    EXPECT_EQ(m_properties.getMainClass(), L"a.B");
    // The settings' description stays as it was.
    EXPECT_EQ(m_properties.toString().find(L"movra.unknown"), std::wstring::npos);
}

TEST_F(Load, TheSelectionRunsWhateverTheFileHolds) {
    // The three texts cover an empty file, one with just comments and blank lines, and one whose
    // lines name no key.
    for (const char* text : {"", "# only a comment\n\n   \n", "other=1\nmovra.unknown=2\n"}) {
        writeLap(text);
        m_seen = {};
        // The copy is taken before each load, so equal descriptions show that the file changed
        // none of the described settings. In the first round the chosen JVM goes from none to
        // m_jvm, so it is not part of that description.
        Properties before = m_properties;
        load();
        EXPECT_EQ(m_seen.calls, 1) << text;
        EXPECT_EQ(m_properties.toString(), before.toString()) << text;
    }
}

TEST_F(Load, CarriageReturnLineFeedReadsLikeLineFeed) {
    // The lines cover what a leftover carriage return could spoil: a value's end, a caret that
    // must be last on its line, an indented comment and an empty line. "x ^" followed by "y" gives
    // "xy", so the blank before the caret goes as well.
    const std::string lines[] = {
        "movra.main.class=a.B", "movra.main.argument=x ^", "y", "-Dk=v", "  # c", ""};
    std::string lf;
    std::string crlf;
    for (const std::string& line : lines) {
        lf += line + "\n";
        crlf += line + "\r\n";
    }
    writeLap(lf);
    load();
    // A second settings object keeps the arguments and options of the first load out of the
    // comparison. It needs the same executable path, since both loads read the same tool.lap,
    // which is overwritten in between.
    Properties other;
    other.setFullPathAndNameOfExe(m_properties.getFullPathAndNameOfExe());
    other.setCallerDir(m_properties.getCallerDir());
    writeLap(crlf);
    PropertiesFile(other, services()).load();
    EXPECT_EQ(other.toString(), m_properties.toString());
    EXPECT_EQ(other.getMainClass(), L"a.B");
    EXPECT_EQ(joined(other.getMainArguments()), L"[xy]");
}

TEST_F(Load, AByteOrderMarkIsSkipped) {
    // If the three mark bytes stayed in the text, they would become part of the first key's name
    // and the main class would remain unset. In the literal, the letter after \xBF must not be a
    // hexadecimal digit, or the escape would swallow it.
    writeLap("\xEF\xBB\xBFmovra.main.class=first.Main\nmovra.main.argument=second\n");
    load();
    EXPECT_EQ(m_properties.getMainClass(), L"first.Main");
    EXPECT_EQ(joined(m_properties.getMainArguments()), L"[second]");
}

// A file that is not all UTF-8: Windows reads it in the ANSI code page (1252 under the tests' Wine); Linux as
// UTF-8, keeping a stray byte losslessly.
TEST_F(Load, TextEncodingOfTheFile) {
    // The byte E9 alone is not valid UTF-8, while C3 A9 is. On Windows the one bad byte decides
    // for the whole file, so the valid pair is read as two characters as well. On Linux the stray
    // byte becomes 0xDC00 + 0xE9 = 0xDCE9 and the pair is still decoded as one letter.
    writeLap("movra.main.argument=caf\xE9\nmovra.main.argument=caf\xC3\xA9\n");
    load();
#ifdef _WIN32
    EXPECT_EQ(joined(m_properties.getMainArguments()), L"[caf\u00E9][caf\u00C3\u00A9]");
#else
    EXPECT_EQ(joined(m_properties.getMainArguments()), L"[caf\xDCE9][caf\u00E9]");
#endif
}

// Line lengths count characters: 4999 two-byte UTF-8 characters are one line of 4999.
TEST_F(Load, LineLengthsCountCharacters) {
    // The two characters of "-D" and 4997 letters make 4999, the longest line accepted. In bytes
    // the line is 2 + 2 * 4997 = 9996 long, so a limit on bytes would refuse it.
    std::string line = "-D";
    for (int i = 0; i < 4997; ++i) {
        line += "\xC3\xA9";
    }
    writeLap(line + "\n");
    load();
    ASSERT_EQ(m_properties.getJavaSystemProperties().size(), 1u);
    EXPECT_EQ(m_properties.getJavaSystemProperties()[0], L"-D" + std::wstring(4997, L'\u00E9'));
}

TEST_F(Load, AMissingFileEndsWithItsFullName) {
    // No .lap file has been written in this test. The report comes before any selection, as the
    // call count of 0 shows.
    const Report report = loadExpectingReport();
    EXPECT_TRUE(report.shown);
    EXPECT_EQ(report.text, L"Error in Java launcher. Could not open file " + lapPath());
    EXPECT_EQ(report.title, platform::getModuleFileName());
    EXPECT_EQ(report.style, 48u);
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_EQ(m_seen.calls, 0);
}

TEST_F(Load, AFolderInPlaceOfTheFileIsRefusedLikeAMissingFile) {
    // On Linux, opening a folder for reading can succeed, so success of the open call alone would
    // not tell a folder from a file.
    m_dir.makeDir(L"tool.lap");
    const Report report = loadExpectingReport();
    EXPECT_EQ(report.text, L"Error in Java launcher. Could not open file " + lapPath());
    EXPECT_EQ(report.exitCode, 1);
}

TEST_F(Load, ALongLineIsRefusedBeforeAnythingIsApplied) {
    writeLap("movra.error.default.text=Custom text.\n" + std::string(5000, 'x') + "\nmovra.main.class=a\n");
    const Report report = loadExpectingReport();
    EXPECT_EQ(report.text,
              L"Error in Java launcher. Line 2 of " + lapPath() + L" is longer than 4999 characters.");
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_EQ(m_properties.getMainClass(), L"");
    EXPECT_EQ(m_seen.calls, 0);
}

TEST_F(Load, ANewDefaultTextShowsInALaterFailure) {
    // The key replaces the opening sentence of a report, and the detail follows after a blank. The
    // line has no variable, so it is applied before the selection throws.
    writeLap("movra.error.default.text=Tool could not start.\n");
    m_selectionFailure = L"No acceptable JVMs were found.";
    EXPECT_EQ(loadExpectingReport().text, L"Tool could not start. No acceptable JVMs were found.");
}

TEST_F(Load, WithoutDetailTheDefaultTextStandsAlone) {
    // Turning the detail off drops the text thrown by the selection from the message; the exit
    // code stays 1.
    writeLap("movra.error.default.text=Tool could not start.\nmovra.error.show.detail=false\n");
    m_selectionFailure = L"No acceptable JVMs were found.";
    const Report report = loadExpectingReport();
    EXPECT_EQ(report.text, L"Tool could not start.");
    EXPECT_EQ(report.exitCode, 1);
}

// A failure while an entry is applied shows the error text in force at that moment.
TEST_F(Load, TheErrorTextInForceWhenTheFailureHappens) {
    // The percentage key needs the memory query, so a query that throws makes applying that entry
    // fail. Both lines are plain and belong to the same pass, where file order holds: with the
    // percentage first the built-in text is shown, with the two lines swapped the custom one.
    m_memoryStatus = [](platform::MemoryStatus&) -> bool { throw std::bad_alloc(); };
    writeLap("movra.memory.max.total.percent=50\nmovra.error.default.text=Custom text.\n");
    EXPECT_EQ(loadExpectingReport().text, L"Error in Java launcher. Error processing property.");
    writeLap("movra.error.default.text=Custom text.\nmovra.memory.max.total.percent=50\n");
    EXPECT_EQ(loadExpectingReport().text, L"Custom text. Error processing property.");
}

TEST_F(Load, AnUnclosedReferenceIsKeptAsText) {
    // 2 + 2 * 2498 = 4998 characters, just within the line limit, so the line reaches the
    // replacement of variables with as many unclosed openings as fit.
    std::string openings = "-D";
    for (int i = 0; i < 2498; ++i) {
        openings += "${";
    }
    writeLap("-Dp=${CALLER_DIR}${unclosed\n"
             "movra.main.argument=${SELF_HOME\n" +
             openings + "\n");
    load();
    // The line of openings holds no complete reference, so its pass comes before the one with a variable.
    const std::vector<std::wstring>& options = m_properties.getJavaSystemProperties();
    ASSERT_EQ(options.size(), 2u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of almost 5000
    // characters.
    EXPECT_TRUE(options[0] == std::wstring(openings.begin(), openings.end())) << "the openings were changed";
    // The complete reference is replaced even though an unclosed one follows it in the same value.
    EXPECT_EQ(options[1], L"-Dp=" + m_dir.file(L"caller") + L"${unclosed");
    EXPECT_EQ(joined(m_properties.getMainArguments()), L"[${SELF_HOME]");
}

TEST_F(Load, ManyLinesAreAllApplied) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        // Every third argument has a variable and is applied in a later pass than its neighbours,
        // so the file order must be restored across thousands of interleaved lines. Numbers 0 and
        // 9999 are divisible by 3 and belong to the later pass; 9998 is not and comes from the
        // earlier one.
        text += "movra.main.argument=a" + std::to_string(i) + (i % 3 == 0 ? "${CALLER_DIR}\n" : "\n");
    }
    writeLap(text);
    load();
    const std::vector<std::wstring> arguments = m_properties.getMainArguments();
    ASSERT_EQ(arguments.size(), 10000u);
    EXPECT_EQ(arguments.front(), L"a0" + m_dir.file(L"caller"));
    EXPECT_EQ(arguments.back(), L"a9999" + m_dir.file(L"caller"));
    EXPECT_EQ(arguments[9998], L"a9998");
}

// The real JVM selection, steered to a Java home of ours: the late lines name it.
TEST_F(Load, TheRealSelectionChoosesTheConfiguredJavaHome) {
    const std::wstring vmFolder = std::wstring(platform::kVmFolderParent) + L"/server";
    m_dir.makeDir(L"java home/" + vmFolder);
    m_dir.write(L"java home/" + vmFolder + L"/" + std::wstring(platform::kJvmLibraryName), "");
    const std::wstring home = javaHome(); // ASCII: a temporary folder of ours
    writeLap("movra.java.home.path=" + std::string(home.begin(), home.end()) +
             "\n"
             "movra.bin.jvm.dir=server\n"
             "-Dhome=${FOUND_JAVA_HOME}\n"
             "movra.main.argument=${FOUND_JAVA_HOME}\n");
    PropertiesFile(m_properties, runServices()).load();
    ASSERT_NE(m_properties.getChosenJvm(), nullptr);
    EXPECT_EQ(m_properties.getChosenJvm()->getJavaHomePath(), javaHome());
    EXPECT_EQ(joined(m_properties.getJavaSystemProperties()), L"[-Dhome=" + javaHome() + L"]");
    EXPECT_EQ(joined(m_properties.getMainArguments()), L"[" + javaHome() + L"]");
}

// The real entry of the reader, with the services of the run.
TEST_F(Load, LoadConfigurationReportsAMissingFile) {
    const Report report = m_watch.run([&] { loadConfiguration(m_properties, runServices()); });
    EXPECT_EQ(report.text, L"Error in Java launcher. Could not open file " + lapPath());
}

} // namespace

// Registering or removing the service needs its keys alone: no JVM is chosen (a missing Java cannot stop an
// uninstall), and the lines that would need one are left. Any other run chooses one, a service's included.
TEST_F(Load, AServiceRequestChoosesNoJvm) {
    writeLap("movra.service.name=Tool\n"
             "movra.service.option.install=-install\n"
             "movra.service.option.uninstall=-uninstall\n"
             "-Dlate=${FOUND_JAVA_HOME}\n");
    m_selectionFailure = L"No acceptable JVMs were found.";
    for (const wchar_t* option : {L"-install", L"-uninstall"}) {
        Properties properties;
        properties.setFullPathAndNameOfExe(m_properties.getFullPathAndNameOfExe());
        properties.setNumCommandLineArguments(2);
        // The request is the first command line argument; the extra "more" behind it does not turn
        // it into an ordinary run.
        properties.setCommandLineArgument(0, option);
        properties.setCommandLineArgument(1, L"more");
        m_seen = {};
        PropertiesFile(properties, services()).load();
        EXPECT_EQ(m_seen.calls, 0) << cfgtest::ascii(option);
        EXPECT_EQ(properties.getChosenJvm(), nullptr);
        EXPECT_TRUE(properties.getJavaSystemProperties().empty());
        EXPECT_EQ(properties.getServiceName(), L"Tool");
    }
    // The last case does reach the selection, which now has to succeed. "-installx" merely begins
    // with the install option, so it shows that the whole argument must match.
    m_selectionFailure.clear();
    m_properties.setNumCommandLineArguments(1);
    m_properties.setCommandLineArgument(0, L"-installx");
    load();
    EXPECT_EQ(m_seen.calls, 1);
}

// The stop timeout: whole seconds up to a day; any other value is refused naming the key, whatever the
// request.
TEST_F(Load, ServiceStopTimeout) {
    writeLap("movra.main.class=a.B\n");
    load();
    EXPECT_EQ(m_properties.getServiceSettings().stopTimeoutSeconds, 15u);
    // Both ends of the range, 0 and 86400, are accepted, and blanks around the number are ignored.
    for (const auto& [value, seconds] :
         {std::pair{"30", 30u}, std::pair{"0", 0u}, std::pair{"86400", 86400u}, std::pair{" 7 ", 7u}}) {
        writeLap(std::string("movra.service.stop.timeout=") + value + "\n");
        load();
        EXPECT_EQ(m_properties.getServiceSettings().stopTimeoutSeconds, seconds) << value;
    }
    // The refused values include one second over a day, a fraction, an empty value, a number too
    // large for 32 bits, and digits with a sign, even a plus.
    for (const char* value : {"soon", "-1", "86401", "1.5", "", "99999999999", "+3"}) {
        // New settings keep the values of earlier loads out of the way. The executable path is set
        // again because the reader needs it to find the file.
        m_properties = Properties();
        m_properties.setFullPathAndNameOfExe(m_dir.file(L"tool.exe"));
        writeLap(std::string("movra.service.stop.timeout=") + value + "\n");
        const Report report = loadExpectingReport();
        EXPECT_EQ(report.text,
                  L"Error in Java launcher. The value of movra.service.stop.timeout is not a whole "
                  L"number of seconds from 0 to 86400: " +
                      std::wstring(value, value + std::strlen(value)))
            << value;
        EXPECT_EQ(report.exitCode, 1);
    }
}

// A file saved as UTF-16 with its byte-order mark, in either byte order, is read as text: CR LF line ends, a
// letter beyond Latin-1 and one beyond the 16-bit range. A lone surrogate and an odd last byte become U+FFFD.
TEST_F(Load, Utf16WithItsMarkIsText) {
    const std::u16string text = u"movra.main.class=a.B\r\nmovra.main.argument=\u0416\U0001F600\r\n"
                                u"movra.main.argument=x\xD800y\r\nmovra.main.argument=q";
    for (const bool bigEndian : {false, true}) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : text) {
            // Each unit is split by hand, so the bytes do not depend on the machine's own order:
            // 0x0416 becomes 04 16 in big-endian and 16 04 in little-endian order. The brace lists
            // make strings of exactly two bytes, even when one is zero, as in the high half of
            // ASCII letters.
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        // The single byte "z" is half a unit and cannot be decoded, hence the U+FFFD after "q".
        writeLap(bytes + "z");
        m_properties = Properties();
        m_properties.setFullPathAndNameOfExe(m_dir.file(L"tool.exe"));
        load();
        EXPECT_EQ(m_properties.getMainClass(), L"a.B") << bigEndian;
        EXPECT_EQ(joined(m_properties.getMainArguments()), L"[\u0416\U0001F600][x\uFFFDy][q\uFFFD]")
            << bigEndian;
    }
}

// The service's registration keys: their words (the account's in any case), the dependency list, the
// recovery; an unknown word is refused naming the key and the words it knows.
TEST_F(Load, ServiceRegistrationKeys) {
    writeLap("movra.main.class=a.B\n");
    load();
    // The values are copied before the next load changes the settings, so they show what applies
    // when no service key is given.
    const ServiceSettings defaults = m_properties.getServiceSettings();
    EXPECT_EQ(defaults.start, platform::ServiceStart::demand);
    EXPECT_EQ(defaults.account, platform::ServiceAccount::localSystem);
    EXPECT_TRUE(defaults.dependencies.empty());
    EXPECT_FALSE(defaults.restartDelaySeconds);
    // Mixed and lower case are both understood here. The dependency list is split at commas,
    // blanks around names are cut and empty entries dropped, so " Tcpip ,, Dnscache," leaves two
    // names.
    writeLap("movra.service.start=Delayed-Auto\n"
             "movra.service.account=networkservice\n"
             "movra.service.dependencies= Tcpip ,, Dnscache,\n"
             "movra.service.restart.delay=60\n"
             "movra.service.restart.reset=600\n"
             "movra.service.restart.on.error.exit=yes\n");
    load();
    const ServiceSettings& set = m_properties.getServiceSettings();
    EXPECT_EQ(set.start, platform::ServiceStart::delayedAutomatic);
    EXPECT_EQ(set.account, platform::ServiceAccount::networkService);
    EXPECT_EQ(joined(set.dependencies), L"[Tcpip][Dnscache]");
    EXPECT_EQ(set.restartDelaySeconds, 60u);
    EXPECT_EQ(set.restartResetSeconds, 600u);
    EXPECT_TRUE(set.restartOnErrorExit);
    // Each pair holds a line and the rest of its message after the common opening. The refused
    // value is repeated at the end as written, and "1m" shows that a unit behind the number is not
    // accepted.
    for (const auto& [line, text] :
         {std::pair{"movra.service.start=boot",
                    L"movra.service.start is not one of demand, auto, delayed-auto: boot"},
          std::pair{"movra.service.account=Administrator",
                    L"movra.service.account is not one of LocalSystem, LocalService, NetworkService: "
                    L"Administrator"},
          std::pair{"movra.service.restart.delay=1m",
                    L"movra.service.restart.delay is not a whole number of seconds from 0 to 86400: 1m"}}) {
        m_properties = Properties();
        m_properties.setFullPathAndNameOfExe(m_dir.file(L"tool.exe"));
        writeLap(std::string(line) + "\n");
        EXPECT_EQ(loadExpectingReport().text, std::wstring(L"Error in Java launcher. The value of ") + text)
            << line;
    }
}
