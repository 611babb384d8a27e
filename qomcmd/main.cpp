// qomcmd: runs one device subcommand per invocation against the device library.
#include "Dispatch.h"

int main(int argc, char** argv) {
    return runCommandLine(argc, argv);
}
