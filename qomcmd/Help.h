// The Help and Run subcommands.
#pragma once

#include "Command.h"

// The overview, one subcommand's help text with its linked topics, one topic, or everything.
int cmdHelp(int count, char** words, CommandContext* context);
// Scripts are not run yet: says so and returns 2.
int cmdRun(int count, char** words, CommandContext* context);
