// What a person needs beyond standard output when a subcommand word finds no listed subcommand: the closest
// names for a typo, or the privilege a subcommand needs where the privilege in effect does not offer it.
// One line each on standard error (see printDiagnostic).
#pragma once

#include "base/Command.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Explains why word names no subcommand of the command list.
void diagnoseUnlistedSubcommand(CommandContext* context, const char* word);

// After a handler ran: one line for each name=value word from the subcommand on whose name the handler never
// asked for and its help does not document (a misspelt name is read as missing, an unknown one is ignored),
// naming the closest name it takes; typosOnly: only the words close enough to be a typo of one. A subcommand
// that takes any name (Run) gets none.
void hintUnknownArguments(CommandContext* context, const SubcommandRecord& record, bool typosOnly = false);

// The first of the names closest to word, "" when even the closest is farther than farthest.
std::string closestName(const std::string& word, const std::vector<std::string>& names, std::size_t farthest);

// The edit distance (insertions, deletions, substitutions) of two names, letters compared ignoring case.
std::size_t nameDistance(const std::string& a, const std::string& b);
// The subcommand names closest to word (all at the smallest distance, at most three), none when even the
// closest is too far to be a typo.
std::vector<std::string> closestSubcommands(const char* word);
