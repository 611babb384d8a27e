// The Linux program: the executable's path, then the command-line items, handed to the run sequence.
#include "core/RunSequence.h"
#include "platform/Process.h"
#include "platform/Text.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments{platform::getModuleFileName()};
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(platform::decodeUtf8(argv[i]));
    }
    return runLauncher(arguments);
}
