// Result output: the argument trace, result blocks, member results side by side and the short status lines
// of the file-producing subcommands. The printers own the vectors their formatters return.
#pragma once

#include "Command.h"
#include "vrk/vrk.h"

#include <cstdint>

// Argument traces print above this level; results at 0 and above.
constexpr int kVerbosityTrace = 2;

// Layouts of a vector that a formatter returned (null when it could not build one); each frees the vector.
void printInvocationVector(CommandContext* context, const char* operation, NameValueVector* arguments);
void printResultVector(CommandContext* context, const char* operation, NameValueVector* results);
void printResultVectorPair(CommandContext* context, const char* operation, NameValueVector* first,
                           NameValueVector* second);

// "Invoke <operation>" and the formatted argument record, only when the verbosity is above 1.
template <class Record, class Formatter>
void printInvocation(CommandContext* context, const char* operation, const Record* arguments,
                     Formatter formatter) {
    if (context->verbosity >= kVerbosityTrace) {
        printInvocationVector(context, operation, formatter(arguments));
    }
}

// "Results for <operation>" and the formatted result record, when the verbosity is 0 or above.
template <class Record, class Formatter>
void printResults(CommandContext* context, const char* operation, const Record* results,
                  Formatter formatter) {
    if (context->verbosity >= 0) {
        printResultVector(context, operation, formatter(results));
    }
}

// The results of the first two members of a turbo device side by side.
template <class Record, class Formatter>
void printResultPair(CommandContext* context, const char* operation, const Record* first,
                     const Record* second, Formatter formatter) {
    if (context->verbosity >= 0) {
        NameValueVector* firstVector = formatter(first);
        printResultVectorPair(context, operation, firstVector, formatter(second));
    }
}

// "<label> = <result name>", right-aligned label; printed at every verbosity.
void printStatusLine(CommandContext* context, const char* label, std::uint32_t operationResult);
// "target = <target>", in the same layout.
void printTargetLine(CommandContext* context, const char* target);

// Flushes standard output; a run that would end with 0 ends with 1 when standard output could not be
// written. Returns the exit code to use.
int finishOutput(int exitCode);
