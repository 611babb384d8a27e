// base/, the ground of qomcmd: the shapes below, argument access, ASCII case, versions, the host privilege,
// and the device library's optional additions with the reasons behind a missing inventory. Includes nothing
// of qomcmd above it.
//
// The shapes every part of qomcmd shares: the per-run context, the subcommand record and the two function
// types a record points at.
#pragma once

#include "vrk/vrk.h"

struct CommandContext;
class OutputForm;

// Runs one subcommand. count is the number of words from the subcommand word on; words starts at the
// subcommand word and is null-terminated. Returns the process exit code.
using SubcommandHandler = int (*)(int count, char** words, CommandContext* context);

// Answers the capability of the subcommand at the given privilege level; 3 makes it available.
using AvailabilityCheck = int (*)(int privilege, CommandContext* context);

struct SubcommandRecord {
    const char* name;
    SubcommandHandler handler;
    AvailabilityCheck availability;
    const char* summary;
    const char* helpText;
};

// Slots of the command list and of the dispatch vector (each ends in a null slot).
constexpr int kCommandListSlots = 100;
// Words that may follow the program name.
constexpr int kMaxWordsAfterProgram = kCommandListSlots - 1;
// The capability value that makes a subcommand available.
constexpr int kCapabilityAvailable = 3;

// One per run, created zeroed by main and handed to every handler, availability check and argument lookup.
struct CommandContext {
    int wordCount;       // the process's argument count, program name included
    char** words;        // the process's arguments, program name first
    int subcommandIndex; // index of the subcommand word; argument lookups scan from here to the end
    int verbosity;       // argument traces print above 1, results at 0 and above
    const SubcommandRecord* commandList[kCommandListSlots]; // slot 0 is Help; used slots end in a null slot
    bool dryRun;        // --dry-run: check everything a real run checks, change nothing
    OutputForm* output; // the form results take (see Output.h); null is the text form
    // The listing target's capabilities as the library last gave them, and at which privilege: the command
    // list asks one per subcommand, and one answer serves them all.
    bool capabilitiesKnown;
    int capabilitiesPrivilege;
    QomCapabilities capabilities;
};
