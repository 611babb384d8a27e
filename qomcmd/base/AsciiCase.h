// Comparisons that fold ASCII letters only, as the command line's names are matched.
#pragma once

// Negative, zero or positive as a sorts before, with or after b.
int compareIgnoringCase(const char* a, const char* b);
bool equalsIgnoringCase(const char* a, const char* b);
bool startsWithIgnoringCase(const char* text, const char* prefix);
