// The Windows program: a GUI program with the Unicode entry point. Its arguments come from the whole command
// line, not from the text the entry point is given.
#include "program/RunSequence.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return runLauncher(buildArgumentVector());
}
