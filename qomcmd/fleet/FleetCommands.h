// fleet/: the subcommands over every device of the host and what they share: the host's devices, read once,
// and the health verdict (HealthVerdict.h). Uses output/ and base/.
//
// The subcommands over every device of the host: ListDevices, GetHealth and Metrics.
#pragma once

#include "base/Command.h"

// GetHealth's exit code when a device it judged FAILED.
constexpr int kExitDeviceFailed = 3;

int cmdListDevices(int count, char** words, CommandContext* context);
int cmdGetHealth(int count, char** words, CommandContext* context);
int cmdMetrics(int count, char** words, CommandContext* context);
