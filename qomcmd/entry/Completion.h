// The hidden "qomcmd --complete WORDS..." that the bash completion script asks: WORDS are the words of the
// command line after the program name, the last one the word being typed (empty for a new word). It prints
// one candidate per line, read from the subcommand table: the leading options and the subcommand names the
// privilege in effect offers, then the argument names of the chosen subcommand ("name="), then the named
// values of an argument whose placeholder is a help topic ("name=value").
#pragma once

#include "base/Command.h"

#include <string>
#include <vector>

// One argument a subcommand's synopsis shows: its name and its placeholder ("level", "StatisticsLevel").
struct SynopsisArgument {
    std::string name;
    std::string placeholder;
};

// The name=<placeholder> arguments of the synopsis lines of a help text, each once, in their order.
std::vector<SynopsisArgument> synopsisArguments(const char* helpText);

// Prints the candidates for the words from context->subcommandIndex on; returns the exit code (0).
int runCompletion(CommandContext* context, const std::vector<std::string>& leadingOptions);
