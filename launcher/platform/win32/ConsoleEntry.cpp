// The Windows console program: the launcher with the Unicode console entry point; it also runs as a Windows
// service. The argument vector is the executable's path, then the command-line items.
#include "core/ConsoleProgram.h"
#include "platform/Process.h"

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments{platform::getModuleFileName()};
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return runConsoleProgram(arguments);
}
