// Fuzzes the .lap reader with variable resolution: the input is the file's bytes. They are decoded as the
// launcher decodes its configuration, split into entries, sorted by their references and applied entry by
// entry to fresh settings, as a load does (the JVM selection aside). The only failure the reader may report
// is a line above the length limit; any other report, a crash or a hang is a finding.
#include "base/ErrorReporting.h"
#include "base/StringHelpers.h"
#include "config/ConfigMessages.h"
#include "config/JVM.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "config/PropertyKeys.h"
#include "config/PropertyValueVariables.h"
#include "FuzzSupport.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::wstring g_executable;
std::wstring g_callerDir;
// The JVM that the selection chose, whose Java home the late references name.
JVM g_chosenJvm;

[[noreturn]] void finding(const std::wstring& what) {
    std::fprintf(stderr, "finding: %s\n", platform::encodeUtf8(what, '?').value_or("").c_str());
    std::abort();
}

void recordReport(const std::wstring& text, const std::wstring&, unsigned) {
    finding(L"reported: " + text);
}

void throwReportedExit(int code) {
    throw ReportedExit{code};
}

bool fixedMemoryStatus(platform::MemoryStatus& status) {
    status.totalPhysical = 8ULL << 30;
    status.availablePhysical = 3ULL << 30;
    return true;
}

const JVM* noSelection(Properties&) {
    return nullptr;
}

// A folder scan may only look inside the scratch folder: an absolute path in a fuzzed line (or one that a
// variable such as env.HOME puts in) would walk the whole machine.
bool scansOutsideScratch(const Properties& properties, const PropertyFileEntry& entry) {
    std::wstring line = entry.getLine();
    PropertyValueVariables(properties).resolveVariables(line);
    if (line.starts_with(L'-') || line.find(L'=') == std::wstring::npos) {
        return false;
    }
    const PropertyKey* key = findPropertyKey(trim(PropertiesFile::parseName(line)));
    if (key == nullptr || key->kind != ValueKind::directory) {
        return false;
    }
    const auto bytes = platform::encodeUtf8(trim(PropertiesFile::parseValue(line)), '?');
    return !bytes || fuzz::leavesScratch(*bytes);
}

void touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path).put('x');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path scratch = fuzz::enterScratchFolder("fuzz-lap-reader");
    touch(scratch / "lib" / "a.jar");
    touch(scratch / "lib" / "B.JAR");
    touch(scratch / "lib" / "sub" / "c.jar");
    touch(scratch / "native" / "x" / "lib.so");
    g_executable = platform::decodeUtf8((scratch / "bin" / "MovraLauncher").string());
    g_callerDir = platform::decodeUtf8(scratch.string());
    g_chosenJvm.setJavaHomePath(platform::decodeUtf8((scratch / "java").string()));
    setReportOutput({recordReport, throwReportedExit});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Properties properties;
    properties.setFullPathAndNameOfExe(g_executable);
    properties.setCallerDir(g_callerDir);
    properties.setChosenJvm(&g_chosenJvm);
    PropertiesFile file(properties, {noSelection, fixedMemoryStatus});

    const std::wstring text =
        platform::decodeConfigurationText(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<PropertyFileEntry> entries;
    try {
        file.readEntries(text, entries);
    } catch (const std::wstring& message) {
        if (message.find(configmsg::kLineTooLongEnd) == std::wstring::npos) {
            finding(L"readEntries failed: " + message);
        }
        return 0;
    }

    const PropertyValueVariables variables(properties);
    for (PropertyFileEntry& entry : entries) {
        const bool early = PropertyValueVariables::containsEarlyVariables(entry.getLine());
        const bool late = variables.containsLateVariables(entry.getLine());
        if (late && !early) {
            finding(L"a late reference that is not a reference: " + entry.getLine());
        }
        if (scansOutsideScratch(properties, entry)) {
            continue;
        }
        file.processEntry(entry);
        if (!early && !late && entry.getLine().find(L"${") != std::wstring::npos &&
            entry.getLine().find(L'}', entry.getLine().find(L"${")) != std::wstring::npos) {
            finding(L"a reference that the test did not see: " + entry.getLine());
        }
    }
    return 0;
}
