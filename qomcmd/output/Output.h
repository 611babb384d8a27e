// output/: the forms a run's results take: the text form (here), the JSON form (JsonOutput.h) and the record
// printers (Printers.h). Uses base/ alone.
//
// Result output: the argument trace, result blocks, the results of a turbo device's members, the short status
// lines of the file-producing subcommands, the files written and the diagnostics on standard error. Handlers
// call the functions below; each goes to the run's output form: the text form prints the tool's layouts, the
// JSON form (--json) gathers one document. The forms own the vectors they are given.
#pragma once

#include "base/Command.h"
#include "vrk/vrk.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Argument traces print above this level; results at 0 and above.
constexpr int kVerbosityTrace = 2;

// How a successful fan-out shows its results in the text form.
enum class TurboOutput {
    MemberZero, // one block: member 0's fields under the user's target
    Paired,     // members 0 and 1 side by side
};

// The results of a successful fan-out, formatted on demand: the combined block (member 0's fields under the
// user's target) and each member's own result.
struct MemberResults {
    const char* operation;
    std::uint32_t memberCount;
    TurboOutput layout;
    std::function<NameValueVector*()> combined;
    std::function<NameValueVector*(std::uint32_t member)> member;
};

// One member's target and result.
struct MemberStatus {
    std::string target;
    std::uint32_t operationResult;
};

// The form a run's output takes. Every vector given is the form's to free (null: the formatter failed).
class OutputForm {
public:
    virtual ~OutputForm() = default;
    // True for the text form, where a subcommand with a layout of its own (one line per device) prints it.
    virtual bool printsText() const { return false; }
    virtual void invocation(const char* operation, NameValueVector* arguments) = 0;
    virtual void results(const char* operation, NameValueVector* results) = 0;
    // A block a subcommand built from the library's answers, not a result record: every value it holds is
    // known, whatever its operationResult says (a listed device whose GetInfo failed).
    virtual void knownResults(const char* operation, NameValueVector* results) {
        this->results(operation, results);
    }
    virtual void resultPair(const char* operation, NameValueVector* first, NameValueVector* second) = 0;
    virtual void memberResults(const MemberResults& results) = 0;
    virtual void status(const char* label, std::uint32_t operationResult) = 0;
    virtual void target(const char* target) = 0;
    // The members of a turbo device whose results only a status line sums up (the file-producing
    // subcommands): each member's target and result, for the forms that list them (JSON); the text form
    // prints the failed ones itself.
    virtual void memberStatuses(const std::vector<MemberStatus>& members) = 0;
    // A file the run wrote (the text form has its own "Created" lines for it).
    virtual void fileWritten(const char* path) = 0;
    // What a dry run would send: the operation and the devices (none: the library itself).
    virtual void plan(const char* operation, const std::vector<std::string>& devices) = 0;
    // How many devices a listing matched and how many of them its record could not hold (the text form
    // says so on standard error only).
    virtual void listingTotal(std::uint32_t total, std::uint32_t leftOut) = 0;
    // A diagnostic line already written to standard error, without its "qomcmd: " prefix.
    virtual void diagnostic(const std::string& text) = 0;
    // Ends the output; returns the exit code to use (1 instead of 0 when standard output could not be
    // written).
    virtual int finish(int exitCode) = 0;
};

// The text form (the tool's standard output layouts).
std::unique_ptr<OutputForm> makeTextOutput();
// A value as the text form shows it: control characters (C0, DEL and, in UTF-8, C1) as \xNN or \u00NN, so
// that text a device returns cannot drive the terminal; everything else as it is.
std::string printableText(const char* text);
// The same, appended to shown.
void appendPrintable(std::string& shown, const char* text);
// The columns a terminal gives UTF-8 text: one per character, two for a wide (East Asian) one, none for a
// combining mark; a byte that is not UTF-8 counts one.
std::size_t displayWidth(std::string_view text);
// The form of this run: context->output, else the text form.
OutputForm& outputForm(CommandContext* context);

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

// The results of a successful fan-out: combined is member 0's result under the user's target. The text form
// prints members 0 and 1 side by side for a paired layout of two members or more, else the combined block;
// the JSON form gives the combined block and every member's own result.
template <class Record, class Formatter>
void printMemberResults(CommandContext* context, const char* operation, const Record* combined,
                        const Record* members, std::uint32_t memberCount, TurboOutput layout,
                        Formatter formatter) {
    if (context->verbosity >= 0) {
        outputForm(context).memberResults(
            MemberResults{operation, memberCount, layout, [=] { return formatter(combined); },
                          [=](std::uint32_t member) { return formatter(&members[member]); }});
    }
}

// "<label> = <result name>", right-aligned label; printed at every verbosity.
void printStatusLine(CommandContext* context, const char* label, std::uint32_t operationResult);
// "target = <target>", in the same layout.
void printTargetLine(CommandContext* context, const char* target);
// Gives the output form the members behind the status line just printed.
void reportMemberStatuses(CommandContext* context, const std::vector<MemberStatus>& members);
// Tells the output form of a file the run wrote.
void reportFileWritten(CommandContext* context, const char* path);
// A dry run's line: what would be sent to which devices (to the target, or to each member of a turbo target;
// no devices: to the library), and that nothing was sent.
void printDryRunPlan(CommandContext* context, const char* operation, const char* target,
                     const std::vector<std::string>& devices);
// "qomcmd: <text>" on standard error, one line (printf-style format).
[[gnu::format(printf, 2, 3)]] void printDiagnostic(CommandContext* context, const char* format, ...);

// Flushes standard output; a run that would end with 0 ends with 1 when standard output could not be
// written. Returns the exit code to use.
int finishOutput(int exitCode);
