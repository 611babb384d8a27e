#pragma once

#include <cstdint>
#include <jni.h>
#include <string>

class Properties;

// The largest free region of the process's address space, in KiB (0 when none was seen).
std::uint64_t getLargestFreeBlockKb();

// True when the option begins with "-Djava.class.path" (case-sensitive; no "=" required).
bool isClassPathOption(const std::wstring& option);

// True when the option begins with "-Djava.library.path" (case-sensitive; no "=" required).
bool isLibraryPathOption(const std::wstring& option);

// Completes the class path and library path options of the settings and fills arguments with every option as
// the VM reads it (JNI 1.2, unknown options refused by the VM). An option the VM cannot read in this system's
// encoding is refused with a message naming it. The byte strings and the option array stay allocated until
// the process ends.
void setupInitArgs(Properties& properties, JavaVMInitArgs& arguments);

// A copy of bytes that stays allocated until the process ends, for the VM to keep.
char* keepForProcessLifetime(const std::string& bytes);
