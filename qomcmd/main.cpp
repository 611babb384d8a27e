// qomcmd: runs one device subcommand per invocation against the device library.
#include "Dispatch.h"

#include <csignal>

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A closed standard output is a failed write (exit code 1), not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return runCommandLine(argc, argv);
}
