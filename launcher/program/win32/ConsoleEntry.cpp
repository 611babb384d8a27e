// The Windows console program: the launcher with the Unicode console entry point; it also runs as a Windows
// service. Its arguments come from the whole command line, split as the GUI program splits them.
#include "program/ConsoleProgram.h"
#include "program/RunSequence.h"

int wmain(int, wchar_t**) {
    return runConsoleProgram(buildArgumentVector());
}
