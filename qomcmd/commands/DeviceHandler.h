// The standard device handler: read the arguments into the library's record, ask whether the target is a
// turbo device, then either call the operation once or fan it out to every member, print the results and
// return the exit code. Each device subcommand is one DeviceCommand row that configures these steps.
//
// Turbo devices (1 to 32 members): every member gets the argument record's parameters (its own target was
// written by the library); a successful fan-out prints member 0's fields under the user's target, or, for
// paired rows, members 0 and 1 side by side (a one-member device prints its single result block). The exit
// code of the turbo path is what the fan-out returned; when it ran but a member's own result is not Success,
// a line per failed member follows the output and the exit code is 1.
//
// A dry run (--dry-run) reads and checks everything as a real run does, traces the records it would send
// (each member's for a turbo device), prints the plan line and ends with 0 before any operation is called.
#pragma once

#include "base/Command.h"
#include "output/Output.h"
#include "vrk/vrk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The exit code of a run whose argument accessors reported failures (their summed results).
inline int argumentExitCode(int failures) {
    return failures == 0 ? 0 : 2;
}

// True when the target names a drive of the family whose references begin with "ZULN" (case-sensitive).
bool isZulnTarget(const char* target);

// Copies a target text into a 128-byte reference field, always terminated.
void copyTarget(char* field, const char* target);

// Logs that the run's records could not be allocated; handlerName is the handler's own name ("cmdGetInfo").
void logAllocationFailure(const char* handlerName);

template <class Args, class Result> struct DeviceCommand {
    // Reads the arguments into the record. Returns 0 to go on, otherwise the run's exit code (what had to be
    // printed is printed).
    using ReadArguments = int (*)(CommandContext* context, Args& args, Result& result);
    // What a member's record gets beyond the copied parameters, knowing the member count.
    using AdjustMember = void (*)(Args& member, std::uint32_t memberCount);
    // The formatter of a single device's result, chosen from the argument record.
    using ChooseFormatter = QomFormatter (*)(const Args& args);

    const char* operation;   // the name in traces and result headings
    const char* handlerName; // the name in the library log
    TurboOperation turboCode;
    ReadArguments readArguments;
    std::uint32_t (*call)(const Args* args, Result* result);
    QomFormatter formatArgs;
    QomFormatter formatResult; // every output of the turbo path, and the single device unless chosen
    TurboOutput turboOutput = TurboOutput::MemberZero;
    AdjustMember adjustMember = nullptr;
    ChooseFormatter chooseSingleFormatter = nullptr;
};

// Zeroed heap blocks of library records, freed with free(): records are plain C structures, and the big
// ones (a megabyte of log data per member) are too large for the stack.
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
template <class Record> using HeapRecords = std::unique_ptr<Record[], FreeBlock>;

template <class Record> HeapRecords<Record> allocateZeroed(std::size_t count) {
    return HeapRecords<Record>(static_cast<Record*>(std::calloc(count, sizeof(Record))));
}

// Asks the library whether target is a turbo device; if so, writes the member references into the target
// fields of memberArgs (32 records), sets memberCount (at most 32) and returns true.
template <class Args>
bool findTurboMembers(const char* target, Args* memberArgs, std::uint32_t& memberCount) {
    TurboQuery query{};
    copyTarget(query.target, target);
    for (int i = 0; i < QOM_MAX_TURBO_MEMBERS; ++i) {
        query.members[i] = memberArgs[i].target;
    }
    if (qomApiGetPcieFromTurbo(&query) != 0) {
        return false;
    }
    constexpr std::uint32_t kMostMembers = QOM_MAX_TURBO_MEMBERS;
    memberCount = query.memberCount < kMostMembers ? query.memberCount : kMostMembers;
    return true;
}

// Runs one operation on the first memberCount members, each with its own argument and result record.
// Returns what qomApiExecOnTurbo returned: 0 when the results are filled.
template <class Args, class Result>
std::uint32_t runOnMembers(TurboOperation operation, Args* memberArgs, Result* memberResults,
                           std::uint32_t memberCount) {
    TurboRequest request{};
    request.memberCount = memberCount;
    request.operation = operation;
    for (std::uint32_t i = 0; i < memberCount; ++i) {
        request.args[i] = &memberArgs[i];
        request.results[i] = &memberResults[i];
    }
    return qomApiExecOnTurbo(&request);
}

// The references of the first count members.
template <class Args> std::vector<std::string> memberReferences(const Args* memberArgs, std::uint32_t count) {
    std::vector<std::string> references;
    for (std::uint32_t i = 0; i < count; ++i) {
        references.emplace_back(memberArgs[i].target);
    }
    return references;
}

// Prints "Member <target> failed: <result>" for a member whose result is not Success; true when it failed.
bool reportMemberResult(const char* target, std::uint32_t operationResult);

// After a fan-out that ran: one line per member whose own result is not Success. True when any failed.
template <class Args, class Result>
bool reportFailedMembers(const Args* memberArgs, const Result* memberResults, std::uint32_t memberCount) {
    bool anyFailed = false;
    for (std::uint32_t i = 0; i < memberCount; ++i) {
        anyFailed = reportMemberResult(memberArgs[i].target, memberResults[i].operationResult) || anyFailed;
    }
    return anyFailed;
}

// The exit code of a fan-out that returned ret: what it returned, or 1 when it ran and a member failed (the
// failed members are reported).
template <class Args, class Result>
int fanOutExitCode(std::uint32_t ret, const Args* memberArgs, const Result* memberResults,
                   std::uint32_t memberCount) {
    if (ret == 0 && reportFailedMembers(memberArgs, memberResults, memberCount)) {
        return 1;
    }
    return static_cast<int>(ret);
}

namespace device_handler {

// Copies every parameter from one argument record into another, keeping the receiver's own target.
template <class Args> void copyParameters(const Args& from, Args& to) {
    decltype(Args::target) target;
    std::memcpy(target, to.target, sizeof target);
    to = from;
    std::memcpy(to.target, target, sizeof target);
}

template <class Args, class Result>
int runSingle(const DeviceCommand<Args, Result>& row, CommandContext* context, const Args& args,
              Result& result) {
    printInvocation(context, row.operation, &args, row.formatArgs);
    if (context->dryRun) {
        printDryRunPlan(context, row.operation, args.target, {args.target});
        return 0;
    }
    row.call(&args, &result);
    const QomFormatter formatter =
        row.chooseSingleFormatter != nullptr ? row.chooseSingleFormatter(args) : row.formatResult;
    printResults(context, row.operation, &result, formatter);
    return result.operationResult == QOM_RESULT_SUCCESS ? 0 : 1;
}

template <class Args, class Result>
int runFanOut(const DeviceCommand<Args, Result>& row, CommandContext* context, const Args& args,
              Result& result, Args* memberArgs, Result* memberResults, std::uint32_t memberCount) {
    for (std::uint32_t i = 0; i < memberCount; ++i) {
        copyParameters(args, memberArgs[i]);
        if (row.adjustMember != nullptr) {
            row.adjustMember(memberArgs[i], memberCount);
        }
    }
    if (context->dryRun) {
        for (std::uint32_t i = 0; i < memberCount; ++i) {
            printInvocation(context, row.operation, &memberArgs[i], row.formatArgs);
        }
        printDryRunPlan(context, row.operation, args.target, memberReferences(memberArgs, memberCount));
        return 0;
    }
    const std::uint32_t ret = runOnMembers(row.turboCode, memberArgs, memberResults, memberCount);
    if (ret == 0) {
        result = memberResults[0];
    } else {
        result.operationResult = ret;
    }
    copyTarget(result.target, args.target);
    if (ret == 0) {
        printMemberResults(context, row.operation, &result, memberResults, memberCount, row.turboOutput,
                           row.formatResult);
    } else {
        printResults(context, row.operation, &result, row.formatResult);
    }
    return fanOutExitCode(ret, memberArgs, memberResults, memberCount);
}

} // namespace device_handler

// Runs one device subcommand as its row configures it and returns the exit code.
template <class Args, class Result>
int runDeviceCommand(const DeviceCommand<Args, Result>& row, CommandContext* context) {
    const HeapRecords<Args> memberArgs = allocateZeroed<Args>(QOM_MAX_TURBO_MEMBERS);
    const HeapRecords<Result> memberResults = allocateZeroed<Result>(QOM_MAX_TURBO_MEMBERS);
    if (memberArgs == nullptr || memberResults == nullptr) {
        logAllocationFailure(row.handlerName);
        return 2;
    }
    Args args{};
    Result result{};
    if (const int exitCode = row.readArguments(context, args, result); exitCode != 0) {
        return exitCode;
    }
    std::uint32_t memberCount = 0;
    if (!findTurboMembers(args.target, memberArgs.get(), memberCount)) {
        return device_handler::runSingle(row, context, args, result);
    }
    return device_handler::runFanOut(row, context, args, result, memberArgs.get(), memberResults.get(),
                                     memberCount);
}
