// The file-producing subcommands (GetLog, GetDefects, FinishTrace, CreateSmartCsv, CaptureFieldData): the
// pieces of their file naming that are worth testing on their own.
#pragma once

#include <string>

// The file a turbo member's field-data capture goes to: the member's device name (the part of its reference
// after the last ":") and "_" put before the base name of the user's file, in the user's folder
// ("out/cap.bin" for x:drive0 gives "out/drive0_cap.bin").
std::string memberCaptureFileName(const char* memberReference, const char* fileName);
