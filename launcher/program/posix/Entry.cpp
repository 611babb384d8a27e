// The Linux program: the executable's path, then the program's arguments, handed to the run sequence.
#include "program/RunSequence.h"

int main() {
    return runLauncher(buildArgumentVector());
}
