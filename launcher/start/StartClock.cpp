/*
 * Measures the launcher's time up to the call: a steady-clock reading taken during static
 * initialisation is the start, and the one function subtracts it from the present and appends the
 * split to a file, if the environment names one.
 */
#include "start/StartClock.h"

#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <string>

namespace {

// Set while the program's static objects are made, before main.
const std::chrono::steady_clock::time_point kLauncherStarted = std::chrono::steady_clock::now();

long long microseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

} // namespace

void reportStartClock(std::chrono::steady_clock::duration vmLibraryLoad) {
    const std::wstring file = platform::getEnvironmentVariable(L"MOVRA_START_CLOCK");
    if (file.empty()) {
        return;
    }
    // Taken before the file is touched, so writing the line is not counted. With 50000 us in total
    // and 30000 us for the library, own work is 20000 us.
    const auto total = std::chrono::steady_clock::now() - kLauncherStarted;
    platform::appendLineToFile(file, L"before JNI_CreateJavaVM: " + std::to_wstring(microseconds(total)) +
                                         L" us, loading the VM library: " +
                                         std::to_wstring(microseconds(vmLibraryLoad)) + L" us, own work: " +
                                         std::to_wstring(microseconds(total - vmLibraryLoad)) + L" us");
}
