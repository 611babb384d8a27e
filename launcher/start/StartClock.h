#pragma once

#include <chrono>

// The launcher's own time before it creates the VM, for the benchmarks. When the environment variable
// MOVRA_START_CLOCK names a file, reportStartClock appends one line to it: the microseconds from the
// launcher's static initialisation to the call, and how many of them went to loading the VM library.
// Without the variable nothing is written.
void reportStartClock(std::chrono::steady_clock::duration vmLibraryLoad);
