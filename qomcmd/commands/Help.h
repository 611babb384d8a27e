// The help system: what the Help subcommand shows (its handler and Run's are declared in Handlers.h).
#pragma once

#include "base/Command.h"

struct HelpTopic;

// How many entries of the topic, from the first, a host of this privilege is shown (hosts of privilege 1 and
// 2 do not see the sanitize types they may not use).
int shownEntryCount(const HelpTopic& topic, int hostPrivilege);
