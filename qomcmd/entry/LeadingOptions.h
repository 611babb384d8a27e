// The options that may stand before the subcommand word: -v, --json, --dry-run, --version and the hidden
// --complete.
#pragma once

#include "base/Command.h"

#include <string>
#include <vector>

// What the words before the subcommand ask for.
struct LeadingOptions {
    bool json;
    bool dryRun;
    bool version;
    bool verbose;  // -v: argument traces print
    bool complete; // the hidden --complete: the words after it are a command line being typed
    int added;     // the words that are options beyond -v; the rules that count words do not count them
};

// Reads the leading options and sets the subcommand index at the first word after them; -v and --dry-run
// turn the argument traces on, --dry-run also marks the run as one that writes nothing.
LeadingOptions readLeadingOptions(CommandContext* context);

// The option words that may stand before the subcommand (for completions and hints).
std::vector<std::string> leadingOptionWords();
