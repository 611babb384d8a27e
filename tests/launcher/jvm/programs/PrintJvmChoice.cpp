// Runs the JVM selection of the real system (its registry, its files) with the settings given on the command
// line and prints the chosen record's text form, or "REPORT: " and the failure text (exit code 1).
//
//   PrintJvmChoice [setting=value ...]     settings: java.home.path, jvm.path, bin.jvm.dir, java.bundle,
//                                          min.java.version, max.java.version (stored as the keys store them)
//   PrintJvmChoice --value KEY NAME        prints "[" the registry value "]" as the registry reader gives it
#include "base/ErrorReporting.h"
#include "config/Properties.h"
#include "jvm/JVMSelector.h"
#include "jvm/WindowsRegistry.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

void print(const std::wstring& text) {
    const std::string bytes = platform::encodeUtf8(text + L"\n", '?').value_or("?\n");
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void printReport(const std::wstring& text, const std::wstring&, unsigned) {
    print(L"REPORT: " + text);
}

[[noreturn]] void exitProcess(int code) {
    std::exit(code);
}

using Setter = void (Properties::*)(const std::wstring&);
const std::map<std::wstring, Setter> kSettings{
    {L"java.home.path", &Properties::setCustomJavaHomePath},
    {L"jvm.path", &Properties::setCustomJvmPath},
    {L"bin.jvm.dir", &Properties::setCustomBinJvmDir},
    {L"java.bundle", &Properties::setDesiredJavaBundle},
    {L"min.java.version", &Properties::setMinJavaVersion},
    {L"max.java.version", &Properties::setMaxJavaVersion},
};

} // namespace

int main(int argc, char** argv) {
    setReportOutput({&printReport, &exitProcess});
    if (argc == 4 && std::string(argv[1]) == "--value") {
        print(L"[" +
              WindowsRegistry().getValue(platform::decodeUtf8(argv[2]), platform::decodeUtf8(argv[3])) +
              L"]");
        return 0;
    }
    Properties properties;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = platform::decodeUtf8(argv[i]);
        const std::size_t equals = argument.find(L'=');
        const auto setting = kSettings.find(argument.substr(0, equals));
        if (equals == std::wstring::npos || setting == kSettings.end()) {
            print(L"unknown setting: " + argument);
            return 2;
        }
        (properties.*(setting->second))(argument.substr(equals + 1));
    }
    print(JVMSelector(properties).getMostAppropriateJvm()->toString());
    return 0;
}
