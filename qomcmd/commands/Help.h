// The Help and Run subcommands.
#pragma once

#include "base/Command.h"

struct HelpTopic;

// How many entries of the topic, from the first, a host of this privilege is shown (hosts of privilege 1 and
// 2 do not see the sanitize types they may not use).
int shownEntryCount(const HelpTopic& topic, int hostPrivilege);

// The overview, one subcommand's help text with its linked topics, one topic, or everything.
int cmdHelp(int count, char** words, CommandContext* context);
// Scripts are not run yet: says so and returns 2.
int cmdRun(int count, char** words, CommandContext* context);
