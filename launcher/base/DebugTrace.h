#pragma once

#include <string>

// Appends text and one line end to the debug trace file at path. A file that cannot be opened or written is
// skipped without a word: the trace never stops a launch. A character the file cannot hold becomes "?".
void writeDebugLine(const std::wstring& path, const std::wstring& text);
