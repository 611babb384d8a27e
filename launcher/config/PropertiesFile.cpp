#include "config/PropertiesFile.h"

#include "base/ErrorReporting.h"
#include "base/StringHelpers.h"
#include "config/ConfigMessages.h"
#include "config/Properties.h"
#include "config/PropertiesCustom.h"
#include "config/PropertyValueVariables.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <array>
#include <string>
#include <utility>

namespace {

// The six classes of entries, numbered by the pass that applies them.
enum class EntryClass {
    launcherPlain = 1, // launcher lines without variables
    launcherEarly,     // launcher lines with variables, none of them late
    customPlain,       // custom lines without variables
    customEarly,       // custom lines with variables, none of them late
    launcherLate,      // launcher lines with a late variable
    customLate,        // custom lines with a late variable
};

// The order of this array is the order of application: launcher lines come before custom lines,
// and in each group the lines without variables come first.
constexpr std::array kPassesBeforeSelection{EntryClass::launcherPlain, EntryClass::launcherEarly,
                                            EntryClass::customPlain, EntryClass::customEarly};
// Kept apart because these lines hold late variables, which must wait until setChosenJvm has been
// called.
constexpr std::array kPassesAfterSelection{EntryClass::launcherLate, EntryClass::customLate};

// Sorted by the text as read, so every entry is applied exactly once.
EntryClass classify(const PropertyFileEntry& entry, const PropertyValueVariables& variables) {
    const std::wstring& line = entry.getLine();
    const bool launcher = PropertiesCustom::isLauncherProperty(line);
    // Tested before the early variables, so a line that holds both kinds counts as late and waits
    // for the JVM selection.
    if (variables.containsLateVariables(line)) {
        return launcher ? EntryClass::launcherLate : EntryClass::customLate;
    }
    if (PropertyValueVariables::containsEarlyVariables(line)) {
        return launcher ? EntryClass::launcherEarly : EntryClass::customEarly;
    }
    return launcher ? EntryClass::launcherPlain : EntryClass::customPlain;
}

constexpr std::wstring_view kLapExtension = L".lap";
// Compared with the letters A to Z lowered, so ".EXE", ".Exe" and ".eXe" all count.
constexpr std::wstring_view kExeExtension = L".exe";

} // namespace

void loadConfiguration(Properties& properties, ConfigurationServices services) {
    guarded(HandlerForm::replacing, configmsg::kLoadConfigurationContext, [&] {
        PropertiesFile file(properties, std::move(services));
        file.load();
    });
}

PropertiesFile::PropertiesFile(Properties& properties, ConfigurationServices services)
    : m_properties(properties), m_services(std::move(services)) {}

std::wstring PropertiesFile::getFileName() {
    return guarded(HandlerForm::replacing, configmsg::kGetFileNameContext, [&] {
        const std::wstring& exe = m_properties.getFullPathAndNameOfExe();
        const std::size_t dot = exe.rfind(L'.');
        // The whole tail from the last dot must equal the extension, so a dot in a folder name
        // does not match. For example, "dir/Tool.EXE" gives "dir/Tool.lap", while "dir.d/tool" has
        // the tail ".d/tool" and gives "dir.d/tool.lap".
        if (dot != std::wstring::npos && dot > 0 && lowerCaseAsciiLetters(exe.substr(dot)) == kExeExtension) {
            m_fileName = exe.substr(0, dot);
        } else {
            m_fileName = exe;
        }
        m_fileName += kLapExtension;
        return m_fileName;
    });
}

void PropertiesFile::load() {
    guarded(HandlerForm::passing, configmsg::kLoadContext, [&] {
        const std::wstring fileName = getFileName();
        std::string bytes;
        switch (platform::readFileBytes(fileName, bytes, kMaxFileSize)) {
        case platform::FileRead::read:
            break;
        case platform::FileRead::unreadable:
            // There is no break after this call: the switch relies on fail not returning,
            // otherwise control would run into the next case.
            fail(configmsg::kCannotOpenFile + fileName);
        case platform::FileRead::tooLarge:
            fail(configmsg::kFileTooLargeStart + fileName + configmsg::kFileTooLargeEnd);
        }
        std::vector<PropertyFileEntry> entries;
        // Each entry owns its text, so nothing in the list refers to the decoded text once this
        // call is over.
        readEntries(platform::decodeConfigurationText(bytes), entries);
        bytes.clear();

        const PropertyValueVariables variables(m_properties);
        // Runs parallel to entries, index by index. It is filled before the first pass because
        // processEntry overwrites a line with its resolved form, and classifying that form could
        // put the entry in another pass.
        std::vector<EntryClass> classes;
        classes.reserve(entries.size());
        for (const PropertyFileEntry& entry : entries) {
            classes.push_back(classify(entry, variables));
        }
        // Walks the whole list for each pass, so entries of the same class are applied in file
        // order.
        const auto applyPass = [&](EntryClass pass) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (classes[i] == pass) {
                    processEntry(entries[i]);
                }
            }
            // Checked after the loop, so the remaining entries of the pass are still applied
            // before a refused value ends the loading, and no later pass starts.
            if (!m_properties.getKeyValueRefusal().empty()) {
                fail(m_properties.getKeyValueRefusal());
            }
        };
        for (EntryClass pass : kPassesBeforeSelection) {
            applyPass(pass);
        }
        // Registering or removing the service needs its keys alone: no JVM is chosen, and the lines that
        // depend on one are left.
        if (m_properties.isServiceRequest()) {
            return;
        }
        m_properties.setChosenJvm(m_services.selectJvm(m_properties));
        for (EntryClass pass : kPassesAfterSelection) {
            applyPass(pass);
        }
    });
}

// Entries are appended to list, which is not cleared first. Text that ends with a line break
// yields no extra empty line.
void PropertiesFile::readEntries(std::wstring_view text, std::vector<PropertyFileEntry>& list) {
    std::int32_t lineCounter = 0;
    std::wstring pendingText;
    std::int32_t pendingLineNumber = 0;
    bool previousContinued = false;

    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find(L'\n', position);
        const std::size_t next = end == std::wstring_view::npos ? text.size() : end + 1;
        if (end == std::wstring_view::npos) {
            // The test end > position keeps the look back inside the current line. For "a\r\nb",
            // the break is found at 2, end moves back to 1 and the line is "a"; the next line
            // starts at 3.
            end = text.size();
        } else if (end > position && text[end - 1] == L'\r') {
            --end;
        }
        const std::wstring_view physical = text.substr(position, end - position);
        position = next;
        ++lineCounter;
        // Measured before trimming, so blanks at either end count towards the limit.
        if (physical.size() > kMaxLineLength) {
            fail(configmsg::kLineTooLongStart + std::to_wstring(lineCounter) + configmsg::kLineTooLongOf +
                 getFileName() + configmsg::kLineTooLongEnd);
        }

        std::wstring line = trim(std::wstring(physical));
        // Skipping leaves previousContinued as it is, so a blank or comment line does not end a
        // group: "a=1^", "# note" and "2" become the entry "a=12".
        if (line.empty() || isComment(line)) {
            continue;
        }
        const bool continues = line.back() == L'^';
        if (continues) {
            // Trimmed again to drop blanks before the caret. The pieces are then joined with
            // nothing between them: "x=a ^" followed by "b" gives "x=ab".
            line.pop_back();
            line = trim(line);
        }
        if (!previousContinued) {
            pendingLineNumber = lineCounter;
        }
        pendingText += line;
        if (!continues) {
            list.emplace_back(pendingLineNumber, std::move(pendingText));
            // A moved-from string has an unspecified value, so it is emptied before the next entry
            // is gathered.
            pendingText.clear();
        }
        previousContinued = continues;
    }
    // A group still open at the end of the file is an entry with the text
    // gathered so far.
    if (previousContinued) {
        list.emplace_back(pendingLineNumber, std::move(pendingText));
    }
}

void PropertiesFile::processEntry(PropertyFileEntry& entry) {
    guarded(HandlerForm::replacing, configmsg::kProcessEntryContext, [&] {
        // Works on a copy, which replaces the entry's text only after the variables have been
        // resolved.
        std::wstring line = entry.getLine();
        PropertyValueVariables(m_properties).resolveVariables(line);
        entry.setLine(line);
        // Tested on the resolved text, so a variable can supply the leading dash. The whole line
        // is passed on, including any "=".
        if (line.starts_with(L'-')) {
            m_properties.addJavaSystemProperty(line);
            return;
        }
        const std::wstring name = trim(parseName(line));
        const PropertyKey* key = findPropertyKey(name);
        if (key == nullptr) {
            // Unknown names with the launcher prefix are recorded with their line number; other
            // unknown names are ignored, as is an empty entry.
            if (PropertiesCustom::isLauncherProperty(name)) {
                m_properties.addUnknownKey(entry.getLineNumber(), name);
            }
            return;
        }
        // A name standing alone (no "=") is ignored rather than set to its own
        // name.
        if (line.find(L'=') == std::wstring::npos) {
            return;
        }
        // The entry goes along because the main-argument key needs its line number and stores the
        // value in it.
        KeyTarget target{m_properties, entry, m_services.memoryStatus};
        applyPropertyKey(*key, target, trim(parseValue(line)));
    });
}

bool PropertiesFile::isComment(std::wstring_view text) {
    return !text.empty() && text.front() == L'#';
}

// Without "=", find returns npos and substr then takes the whole text.
std::wstring PropertiesFile::parseName(const std::wstring& text) {
    return guarded(HandlerForm::replacing, configmsg::kParseNameContext,
                   [&] { return text.substr(0, text.find(L'=')); });
}

// Splits at the first "=" only, so "a=b=c" has the value "b=c".
std::wstring PropertiesFile::parseValue(const std::wstring& text) {
    return guarded(HandlerForm::replacing, configmsg::kParseValueContext, [&] {
        const std::size_t equals = text.find(L'=');
        return equals == std::wstring::npos ? text : text.substr(equals + 1);
    });
}
