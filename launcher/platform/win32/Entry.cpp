// The Windows program: a GUI program with the Unicode entry point. The argument vector is the executable's
// path, then the items of the command line as CommandLineToArgvW splits them.
#include "core/RunSequence.h"
#include "platform/Process.h"

#include <string>
#include <vector>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    std::vector<std::wstring> arguments{platform::getModuleFileName()};
    // An empty text is not split: CommandLineToArgvW would return the program's path for it.
    if (commandLine != nullptr && commandLine[0] != L'\0') {
        for (std::wstring& item : platform::splitCommandLine(commandLine)) {
            arguments.push_back(std::move(item));
        }
    }
    return runLauncher(arguments);
}
