// From the command line to the handler: the entry sequence, the command list of this run and the lookup.
#pragma once

#include "base/Command.h"
#include "vrk/vrk.h"

#include <cstdint>
#include <string>
#include <vector>

// The whole run of one command line; returns the process exit code.
int runCommandLine(int wordCount, char** words);

// True for "help" (any case), "--help" and "-h", which all run Help.
bool namesHelp(const char* word);
// The option words that may stand before the subcommand (for completions and hints).
std::vector<std::string> leadingOptionWords();

// Fills the command list: Help, the always-listed records, then the privileged records whose availability
// check answers 3, sorted by name ignoring case after Help.
void buildCommandList(CommandContext* context);
// The privilege level that decides the listing: the target's drive privilege (its first member's for a turbo
// device), else the host privilege.
int privilegeForListing(CommandContext* context);
// Finds the subcommand word in the command list and runs it; "not found" is exit code 2.
int dispatchSubcommand(CommandContext* context);
// The record of the list (ended by a null slot) whose name equals the word ignoring case, or null.
const SubcommandRecord* cmdLookup(const SubcommandRecord* const* commandList, const char* word);

// Reads the optional target into a 128-byte field as the listing does: empty when absent; a value of 128
// characters or more is cut to 127 and counts as failed. Returns 0 when a whole target was read. Nothing is
// printed: the listing reads the target for every row it checks, and the handler reports a bad one once.
int readListingTarget(CommandContext* context, char* field);

// The standard availability check: the capability that the library gives the target (empty when absent) at
// this privilege level, read from one field of the capabilities record.
int deviceCapability(int privilege, CommandContext* context, std::uint32_t QomCapabilities::*capability);

template <std::uint32_t QomCapabilities::*Capability>
int availableWhen(int privilege, CommandContext* context) {
    return deviceCapability(privilege, context, Capability);
}
