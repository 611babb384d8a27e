// entry/, the top of qomcmd: main, the options before the subcommand word, the dispatch of that word to its
// handler, the hints for words that find nothing, and the completion candidates. Below it: commands/, then
// fleet/, output/ and base/; nothing below includes from here.
//
// From the command line to the handler: the entry sequence and the dispatch of the subcommand word.
#pragma once

#include "base/Command.h"

// The whole run of one command line; returns the process exit code.
int runCommandLine(int wordCount, char** words);

// Finds the subcommand word in the command list and runs it; "not found" is exit code 2.
int dispatchSubcommand(CommandContext* context);
