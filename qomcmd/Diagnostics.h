// What a person needs beyond standard output when a subcommand word finds no listed subcommand: the closest
// names for a typo, or the privilege a subcommand needs where the privilege in effect does not offer it.
// One line each on standard error (see printDiagnostic).
#pragma once

#include "Command.h"

#include <cstddef>
#include <string>
#include <vector>

// Explains why word names no subcommand of the command list.
void diagnoseUnlistedSubcommand(CommandContext* context, const char* word);

// The edit distance (insertions, deletions, substitutions) of two names, letters compared ignoring case.
std::size_t nameDistance(const std::string& a, const std::string& b);
// The subcommand names closest to word (all at the smallest distance, at most three), none when even the
// closest is too far to be a typo.
std::vector<std::string> closestSubcommands(const char* word);
