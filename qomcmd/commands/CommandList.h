// The command list of one run: the records the privilege level in effect offers, and the lookup of a
// subcommand word in it.
#pragma once

#include "base/Command.h"

// True for "help" (any case), "--help" and "-h", which all run Help.
bool namesHelp(const char* word);

// The word at the subcommand index, or null when the command line ends before it.
const char* subcommandWord(const CommandContext* context);

// Fills the command list: Help, the always-listed records, then the privileged records whose availability
// check answers 3, sorted by name ignoring case after Help.
void buildCommandList(CommandContext* context);

// The record of the list (ended by a null slot) whose name equals the word ignoring case, or null.
const SubcommandRecord* cmdLookup(const SubcommandRecord* const* commandList, const char* word);
