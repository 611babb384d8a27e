#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <jni.h>
#include <string>
#include <string_view>

class Properties;

inline constexpr std::wstring_view kClassPathOption = L"-Djava.class.path";

// The largest free region of the process's address space, in KiB (0 when none was seen).
std::uint64_t getLargestFreeBlockKb();

// True when the option begins with "-Djava.class.path" (case-sensitive; no "=" required).
bool isClassPathOption(const std::wstring& option);

// True when the option begins with "-Djava.library.path" (case-sensitive; no "=" required).
bool isLibraryPathOption(const std::wstring& option);

// The class path the VM will read once setupInitArgs has completed the options: the last class path option's
// value followed by the jars of the folder keys, else those jars alone.
std::wstring classPathForVm(const Properties& properties);

// Completes the class path and library path options of the settings and fills arguments with every option as
// the VM reads it (JNI 1.2, unknown options refused by the VM). An option the VM cannot read in this system's
// encoding is refused with a message naming it. The byte strings and the option array stay allocated until
// the process ends.
void setupInitArgs(Properties& properties, JavaVMInitArgs& arguments);

// The VM calls an exit hook in place of returning to the launcher when the program ends the VM itself
// (System.exit, or a signal); the VM ends the process once the hook returns.
using VmExitHook = void(JNICALL*)(jint code);

// Adds the exit hook to the options that setupInitArgs filled (the JNI option "exit", after every other).
void addExitHook(JavaVMInitArgs& arguments, VmExitHook hook);

// The VM writes its own messages through a vfprintf hook, when given one, in place of its C runtime's
// streams.
using VmVfprintfHook = jint(JNICALL*)(FILE* stream, const char* format, va_list arguments);

// Adds the vfprintf hook to the options (the JNI option "vfprintf", after every other).
void addVfprintfHook(JavaVMInitArgs& arguments, VmVfprintfHook hook);

// A copy of bytes that stays allocated until the process ends, for the VM to keep.
char* keepForProcessLifetime(const std::string& bytes);
