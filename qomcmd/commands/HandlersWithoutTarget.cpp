// The subcommands without a target: one row each (arguments read, operation, formatters) run by one
// handler, GetVersion's result composed from two library calls, and ScanLocal with its filter.
#include "base/Arguments.h"
#include "base/LibraryAdditions.h"
#include "commands/Handlers.h"
#include "output/Output.h"
#include "vrk/vrk.h"

#include <cstdio>
#include <cstring>

namespace {

template <class Args, class Result> struct HostCommand {
    const char* operation;
    // Reads the arguments into the record; returns the number of failures. Null: no arguments.
    int (*readArguments)(CommandContext* context, Args& args);
    std::uint32_t (*call)(const Args* args, Result* result);
    QomFormatter formatArgs;
    QomFormatter formatResult;
};

// Any argument failure ends the run with 2 before the library is called.
template <class Args, class Result>
int runHostCommand(const HostCommand<Args, Result>& row, CommandContext* context) {
    Args args{};
    Result result{};
    if (row.readArguments != nullptr && row.readArguments(context, args) != 0) {
        return 2;
    }
    printInvocation(context, row.operation, &args, row.formatArgs);
    if (context->dryRun) {
        printDryRunPlan(context, row.operation, "", {});
        return 0;
    }
    row.call(&args, &result);
    printResults(context, row.operation, &result, row.formatResult);
    return result.operationResult == QOM_RESULT_SUCCESS ? 0 : 1;
}

template <class Args> int readFileName(CommandContext* context, Args& args) {
    return getArgStr(context, "filename", args.filename, sizeof args.filename);
}

// The library's version, then the storage library's name and its version joined as "major.minor".
std::uint32_t composeVersion(const QomGetVersionArgs* args, QomGetVersionResult* result) {
    qomApiGetVersion(args, result);
    const QomGetStorelibVersionArgs storelibArgs{};
    QomGetStorelibVersionResult storelib{};
    qomApiGetStorelibVersion(&storelibArgs, &storelib);
    std::snprintf(result->storelib, sizeof result->storelib, "%.*s", static_cast<int>(sizeof storelib.name),
                  storelib.name);
    std::snprintf(result->storelibVersion, sizeof result->storelibVersion, "%.*s.%.*s",
                  static_cast<int>(sizeof storelib.major), storelib.major,
                  static_cast<int>(sizeof storelib.minor), storelib.minor);
    return result->operationResult;
}

constexpr HostCommand<QomGetHostPrivilegeArgs, QomGetHostPrivilegeResult> kGetHostPrivilege{
    "GetHostPrivilege", nullptr, qomApiGetHostPrivilege, qomFmtGetHostPrivilegeArgs,
    qomFmtGetHostPrivilegeResult};

constexpr HostCommand<QomLogMessageArgs, QomLogMessageResult> kLogMessage{
    "LogMessage",
    [](CommandContext* context, QomLogMessageArgs& args) {
        return getArgStr(context, "message", args.message, sizeof args.message);
    },
    qomApiLogMessage, qomFmtLogMessageArgs, qomFmtLogMessageResult};

constexpr HostCommand<QomSetPrivPathArgs, QomSetPrivPathResult> kSetPrivPath{
    "SetPrivPath",
    [](CommandContext* context, QomSetPrivPathArgs& args) {
        return getArgStr(context, "path", args.path, sizeof args.path);
    },
    qomApiSetPrivPath, qomFmtSetPrivPathArgs, qomFmtSetPrivPathResult};

constexpr HostCommand<QomGetPrivPathArgs, QomGetPrivPathResult> kGetPrivPath{
    "GetPrivPath", nullptr, qomApiGetPrivPath, qomFmtGetPrivPathArgs, qomFmtGetPrivPathResult};

constexpr HostCommand<QomGetDefaultPathArgs, QomGetDefaultPathResult> kGetDefaultPath{
    "GetDefaultPath", nullptr, qomApiGetDefaultPath, qomFmtGetDefaultPathArgs, qomFmtGetDefaultPathResult};

constexpr HostCommand<QomGenerateClearPrivilegeFileArgs, QomGenerateClearPrivilegeFileResult>
    kGenerateClearPrivilegeFile{"GenerateClearPrivilegeFile", readFileName, qomApiGenerateClearPrivilegeFile,
                                qomFmtGenerateClearPrivilegeFileArgs, qomFmtGenerateClearPrivilegeFileResult};

constexpr HostCommand<QomGenerateFaeClearPrivilegeFileArgs, QomGenerateFaeClearPrivilegeFileResult>
    kGenerateFaeClearPrivilegeFile{
        "GenerateFaeClearPrivilegeFile", readFileName, qomApiGenerateFaeClearPrivilegeFile,
        qomFmtGenerateFaeClearPrivilegeFileArgs, qomFmtGenerateFaeClearPrivilegeFileResult};

constexpr HostCommand<QomOpenLogArgs, QomOpenLogResult> kOpenLog{"OpenLog", readFileName, qomApiOpenLog,
                                                                 qomFmtOpenLogArgs, qomFmtOpenLogResult};

constexpr HostCommand<QomCloseLogArgs, QomCloseLogResult> kCloseLog{"CloseLog", nullptr, qomApiCloseLog,
                                                                    qomFmtCloseLogArgs, qomFmtCloseLogResult};

constexpr HostCommand<QomGetVersionArgs, QomGetVersionResult> kGetVersion{
    "GetVersion", nullptr, composeVersion, qomFmtGetVersionArgs, qomFmtGetVersionResult};

constexpr HostCommand<QomGetBuildInfoArgs, QomGetBuildInfoResult> kGetBuildInfo{
    "GetBuildInfo", nullptr, qomApiGetBuildInfo, qomFmtGetBuildInfoArgs, qomFmtGetBuildInfoResult};

constexpr HostCommand<QomGetChecksumArgs, QomGetChecksumResult> kGetChecksum{
    "GetChecksum", nullptr, qomApiGetChecksum, qomFmtGetChecksumArgs, qomFmtGetChecksumResult};

constexpr HostCommand<QomDelayArgs, QomDelayResult> kDelay{
    "Delay",
    [](CommandContext* context, QomDelayArgs& args) { return getArgInt(context, "delay", &args.delay); },
    qomApiDelay, qomFmtDelayArgs, qomFmtDelayResult};

constexpr HostCommand<QomGetSystemNameArgs, QomGetSystemNameResult> kGetSystemName{
    "GetSystemName", nullptr, qomApiGetSystemName, qomFmtGetSystemNameArgs, qomFmtGetSystemNameResult};

// The filter value that leaves out the "2071" parts; it must be given exactly so.
constexpr const char* kFilterNo2071 = "NO_2071";

// A scan whose record could not hold every device it matched says so on standard error, and its JSON form
// gives the total: a partial list taken for the whole would skip devices unseen. True when devices were left
// out. A library that cannot tell the total leaves only a full record to go by.
bool reportDevicesLeftOut(CommandContext* context, std::uint32_t listed) {
    std::uint32_t total = 0;
    const ScanLocalTotalFunction scanLocalTotal = scanLocalTotalFunction();
    if (scanLocalTotal == nullptr || scanLocalTotal(&total) == 0) {
        if (listed >= QOM_SCAN_MAX_DEVICES) {
            printDiagnostic(context,
                            "ScanLocal lists at most %d devices, so more may have been left out; qomcmd "
                            "ListDevices lists them all",
                            QOM_SCAN_MAX_DEVICES);
        }
        return false;
    }
    const std::uint32_t leftOut = total > listed ? total - listed : 0;
    outputForm(context).listingTotal(total, leftOut);
    if (leftOut == 0) {
        return false;
    }
    printDiagnostic(context,
                    "ScanLocal lists %u of %u devices (its record holds %d): %u left out; qomcmd ListDevices "
                    "lists them all",
                    listed, total, QOM_SCAN_MAX_DEVICES, leftOut);
    return true;
}

} // namespace

// With trusted keys configured, a privilege file that grants nothing says why on standard error.
int cmdGetHostPrivilege(int, char**, CommandContext* context) {
    int code = runHostCommand(kGetHostPrivilege, context);
    char reason[1000];
    const HostPrivilegeReasonFunction hostPrivilegeReason = hostPrivilegeReasonFunction();
    if (!context->dryRun && hostPrivilegeReason != nullptr && hostPrivilegeReason(reason, sizeof reason)) {
        printDiagnostic(context, "host privilege 1: %s", reason);
    }
    return code;
}
int cmdLogMessage(int, char**, CommandContext* context) {
    return runHostCommand(kLogMessage, context);
}
int cmdSetPrivPath(int, char**, CommandContext* context) {
    return runHostCommand(kSetPrivPath, context);
}
int cmdGetPrivPath(int, char**, CommandContext* context) {
    return runHostCommand(kGetPrivPath, context);
}
int cmdGetDefaultPath(int, char**, CommandContext* context) {
    return runHostCommand(kGetDefaultPath, context);
}
int cmdGenerateClearPrivilegeFile(int, char**, CommandContext* context) {
    return runHostCommand(kGenerateClearPrivilegeFile, context);
}
int cmdGenerateFaeClearPrivilegeFile(int, char**, CommandContext* context) {
    return runHostCommand(kGenerateFaeClearPrivilegeFile, context);
}
int cmdOpenLog(int, char**, CommandContext* context) {
    return runHostCommand(kOpenLog, context);
}
int cmdCloseLog(int, char**, CommandContext* context) {
    return runHostCommand(kCloseLog, context);
}
int cmdGetVersion(int, char**, CommandContext* context) {
    return runHostCommand(kGetVersion, context);
}
int cmdGetBuildInfo(int, char**, CommandContext* context) {
    return runHostCommand(kGetBuildInfo, context);
}
int cmdGetChecksum(int, char**, CommandContext* context) {
    return runHostCommand(kGetChecksum, context);
}
int cmdDelay(int, char**, CommandContext* context) {
    return runHostCommand(kDelay, context);
}
int cmdGetSystemName(int, char**, CommandContext* context) {
    return runHostCommand(kGetSystemName, context);
}

// Lists the devices the library sees; the library's filter is set here for this one scan.
int cmdScanLocal(int, char**, CommandContext* context) {
    filter = 0;
    QomScanLocalArgs args{};
    QomScanLocalResult result{};
    getArgStrOpt(context, "filter", args.filter, sizeof args.filter);
    if (std::strcmp(args.filter, kFilterNo2071) == 0) {
        filter = 1;
    }
    printInvocation(context, "ScanLocal", &args, qomFmtScanLocalArgs);
    if (context->dryRun) {
        printDryRunPlan(context, "ScanLocal", "", {});
        return 0;
    }
    qomApiScanLocalTurbo(&args, &result);
    printResults(context, "ScanLocal", &result, qomFmtScanLocalResult);
    if (result.deviceCount == 0 || driveTypeOnlyOther(&result) != 0) {
        std::printf("********* No supported drives seen. Are you running as root or with administrative "
                    "privilege?\n");
    }
    if (result.operationResult != QOM_RESULT_SUCCESS) {
        return 1;
    }
    return reportDevicesLeftOut(context, result.deviceCount) ? 1 : 0;
}
