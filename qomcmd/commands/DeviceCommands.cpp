// The device subcommands: one row of the standard device handler each, and the rules in which some of them
// differ (ZULN targets, Sanitize's OVERWRITE arguments, SetModel's two words, Resize's "default" and divided
// count, GetState's printer, GetStatistics' pages), plus SetBeaconState and SetPerformanceMode, which pass a
// turbo target to the library unchanged.
#include "base/Arguments.h"
#include "base/AsciiCase.h"
#include "commands/DeviceHandler.h"
#include "commands/Handlers.h"
#include "fleet/FleetDevices.h"
#include "output/Printers.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// ---- Argument readers
// ---------------------------------------------------------------------------------------

template <class Args> int readTarget(CommandContext* context, Args& args) {
    return getArgStr(context, "target", args.target, sizeof args.target);
}

// A named value read through an accessor of int and kept in a 32-bit record field.
int readNamedValue(int (*accessor)(CommandContext*, const char*, int*), CommandContext* context,
                   const char* name, std::uint32_t& field) {
    int value = -1;
    const int failed = accessor(context, name, &value);
    field = static_cast<std::uint32_t>(value);
    return failed;
}

template <class Args, class Result> int readTargetOnly(CommandContext* context, Args& args, Result&) {
    return argumentExitCode(readTarget(context, args));
}

// ZULN drives are formatted without a sector size or DIF level; both stay 0.
int readFormat(CommandContext* context, QomFormatArgs& args, QomFormatResult&) {
    int failures = readTarget(context, args);
    if (!isZulnTarget(args.target)) {
        failures += getArgInt(context, "sectorSize", &args.sectorSize);
        failures += readNamedValue(getArgDifLevel, context, "difLevel", args.difLevel);
    }
    return argumentExitCode(failures);
}

// ZULN drives take the target alone; pattern, count and invert belong to the OVERWRITE type only.
int readSanitize(CommandContext* context, QomSanitizeArgs& args, QomSanitizeResult&) {
    int failures = readTarget(context, args);
    if (!isZulnTarget(args.target)) {
        failures += readNamedValue(getArgSanitizeType, context, "sanitizeType", args.sanitizeType);
        if (args.sanitizeType == QOM_SANITIZE_OVERWRITE) {
            failures += getArgStr(context, "pattern", args.pattern, sizeof args.pattern);
            failures += getArgInt(context, "count", &args.count);
            failures += getArgInt(context, "invert", &args.invert);
        }
    }
    return argumentExitCode(failures);
}

// The number of words of a text split at spaces (runs of spaces count as one).
int countWords(const char* text) {
    int words = 0;
    bool inWord = false;
    for (; *text != '\0'; ++text) {
        if (*text == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

// The model number is the vendor and the model: exactly two words.
int readModel(CommandContext* context, QomSetModelArgs& args, QomSetModelResult&) {
    const int failures = readTarget(context, args) +
                         getArgStr(context, "modelNumber", args.modelNumber, sizeof args.modelNumber);
    if (failures != 0 || countWords(args.modelNumber) != 2) {
        std::printf("ERROR Invalid command syntax.\n");
        return 2;
    }
    return 0;
}

// Resize and ResizeGb: the count is a number or "default", which asks the device for its default capacity
// (all ones) where the device supports it.
template <class Args, class Count>
int readResizeCount(CommandContext* context, Args& args, QomDeviceResult& result, const char* operation,
                    const char* name, Count& count, std::optional<Count> (*parse)(const char*),
                    QomFormatter formatResult) {
    if (readTarget(context, args) != 0) {
        return 2;
    }
    const char* value = getArgPtr(context, name);
    if (value == nullptr) {
        return 2;
    }
    if (const std::optional<Count> number = parse(value)) {
        count = *number;
        return 0;
    }
    if (!equalsIgnoringCase(value, "default")) {
        printDiagnostic(context, "%s=%s: not a %d-bit number nor \"default\"", name, value,
                        static_cast<int>(sizeof(Count) * 8));
        return 2;
    }
    if (checkResizePercentageSupported(args.target) == 0) {
        result.operationResult = QOM_RESULT_NOT_SUPPORTED;
        copyTarget(result.target, args.target);
        printResults(context, operation, &result, formatResult);
        return 1;
    }
    count = ~Count{0};
    return 0;
}

// Each member of a turbo device gets its share of the count; the default request (all ones) goes unchanged.
template <class Args, class Count, Count Args::*field>
void divideCountAmongMembers(Args& member, std::uint32_t memberCount) {
    Count& count = member.*field;
    if (count != ~Count{0}) {
        count /= memberCount;
    }
}

// ---- GetState's printer
// ---------------------------------------------------------------------------------------

QomFormatter chooseStatePrinter(const QomGetStateArgs& args) {
    return isSataReference(args.target) ? formatStateSata : formatStateSas;
}

// ---- The rows
// -------------------------------------------------------------------------------------------------

using TargetCommand = DeviceCommand<QomTargetArgs, QomDeviceResult>;

constexpr TargetCommand kClearSmartAlerts{
    .operation = "ClearSmartAlerts",
    .handlerName = "cmdClearSmartAlerts",
    .turboCode = TURBO_OP_CLEAR_SMART_ALERTS,
    .readArguments = readTargetOnly,
    .call = qomApiClearSmartAlerts,
    .formatArgs = qomFmtClearSmartAlertsArgs,
    .formatResult = qomFmtClearSmartAlertsResult,
};
constexpr TargetCommand kSetFactoryDefaults{
    .operation = "SetFactoryDefaults",
    .handlerName = "cmdSetFactoryDefaults",
    .turboCode = TURBO_OP_SET_FACTORY_DEFAULTS,
    .readArguments = readTargetOnly,
    .call = qomApiSetFactoryDefaults,
    .formatArgs = qomFmtSetFactoryDefaultsArgs,
    .formatResult = qomFmtSetFactoryDefaultsResult,
};
constexpr TargetCommand kStartTrace{
    .operation = "StartTrace",
    .handlerName = "cmdStartTrace",
    .turboCode = TURBO_OP_START_TRACE,
    .readArguments = readTargetOnly,
    .call = qomApiStartTrace,
    .formatArgs = qomFmtStartTraceArgs,
    .formatResult = qomFmtStartTraceResult,
};

constexpr DeviceCommand<QomTestUnitArgs, QomTestUnitResult> kTestUnit{
    .operation = "TestUnit",
    .handlerName = "cmdTestUnit",
    .turboCode = TURBO_OP_TEST_UNIT,
    .readArguments = readTargetOnly,
    .call = qomApiTestUnit,
    .formatArgs = qomFmtTestUnitArgs,
    .formatResult = qomFmtTestUnitResult,
    .turboOutput = TurboOutput::Paired,
};

constexpr DeviceCommand<QomSetCacheLineFlushSizeArgs, QomSetCacheLineFlushSizeResult> kSetCacheLineFlushSize{
    .operation = "SetCacheLineFlushSize",
    .handlerName = "cmdSetCacheLineFlushSize",
    .turboCode = TURBO_OP_SET_CACHE_LINE_FLUSH_SIZE,
    .readArguments =
        [](CommandContext* context, QomSetCacheLineFlushSizeArgs& args, QomSetCacheLineFlushSizeResult&) {
            return argumentExitCode(readTarget(context, args) +
                                    getArgInt(context, "cacheLineFlushSize", &args.cacheLineFlushSize));
        },
    .call = qomApiSetCacheLineFlushSize,
    .formatArgs = qomFmtSetCacheLineFlushSizeArgs,
    .formatResult = qomFmtSetCacheLineFlushSizeResult,
};

constexpr DeviceCommand<QomSetMsidArgs, QomSetMsidResult> kSetMsid{
    .operation = "SetMsid",
    .handlerName = "cmdSetMsid",
    .turboCode = TURBO_OP_SET_MSID,
    .readArguments =
        [](CommandContext* context, QomSetMsidArgs& args, QomSetMsidResult&) {
            return argumentExitCode(readTarget(context, args) +
                                    getArgStr(context, "msid", args.msid, sizeof args.msid));
        },
    .call = qomApiSetMsid,
    .formatArgs = qomFmtSetMsidArgs,
    .formatResult = qomFmtSetMsidResult,
};

constexpr DeviceCommand<QomGetDrivePrivilegeArgs, QomGetDrivePrivilegeResult> kGetDrivePrivilege{
    .operation = "GetDrivePrivilege",
    .handlerName = "cmdGetDrivePrivilege",
    .turboCode = TURBO_OP_GET_DRIVE_PRIVILEGE,
    .readArguments = readTargetOnly,
    .call = qomApiGetDrivePrivilege,
    .formatArgs = qomFmtGetDrivePrivilegeArgs,
    .formatResult = qomFmtGetDrivePrivilegeResult,
};

constexpr DeviceCommand<QomFormatArgs, QomFormatResult> kFormat{
    .operation = "Format",
    .handlerName = "cmdFormat",
    .turboCode = TURBO_OP_FORMAT,
    .readArguments = readFormat,
    .call = qomApiFormat,
    .formatArgs = qomFmtFormatArgs,
    .formatResult = qomFmtFormatResult,
};

constexpr DeviceCommand<QomSanitizeArgs, QomSanitizeResult> kSanitize{
    .operation = "Sanitize",
    .handlerName = "cmdSanitize",
    .turboCode = TURBO_OP_SANITIZE,
    .readArguments = readSanitize,
    .call = qomApiSanitize,
    .formatArgs = qomFmtSanitizeArgs,
    .formatResult = qomFmtSanitizeResult,
};

// An absent diagnosticType reaches the library as -1: the device's default diagnostic.
constexpr DeviceCommand<QomRunDiagnosticArgs, QomRunDiagnosticResult> kRunDiagnostic{
    .operation = "RunDiagnostic",
    .handlerName = "cmdRunDiagnostic",
    .turboCode = TURBO_OP_RUN_DIAGNOSTIC,
    .readArguments =
        [](CommandContext* context, QomRunDiagnosticArgs& args, QomRunDiagnosticResult&) {
            return argumentExitCode(readTarget(context, args) +
                                    getArgDiagnosticTypeOpt(context, "diagnosticType", &args.diagnosticType));
        },
    .call = qomApiRunDiagnostic,
    .formatArgs = qomFmtRunDiagnosticArgs,
    .formatResult = qomFmtRunDiagnosticResult,
};

// The limits of the thresholds are the library's to enforce.
constexpr DeviceCommand<QomSetSmartThresholdsArgs, QomSetSmartThresholdsResult> kSetSmartThresholds{
    .operation = "SetSmartThresholds",
    .handlerName = "cmdSetSmartThresholds",
    .turboCode = TURBO_OP_SET_SMART_THRESHOLDS,
    .readArguments =
        [](CommandContext* context, QomSetSmartThresholdsArgs& args, QomSetSmartThresholdsResult&) {
            return argumentExitCode(readTarget(context, args) +
                                    getArgInt(context, "lowFreePages", &args.lowFreePages) +
                                    getArgInt(context, "writeErrorRate", &args.writeErrorRate) +
                                    getArgInt(context, "readErrorRate", &args.readErrorRate) +
                                    getArgInt(context, "eraseErrorRate", &args.eraseErrorRate) +
                                    getArgInt(context, "temperatures", &args.temperatures) +
                                    getArgInt(context, "eccCorrection", &args.eccCorrection));
        },
    .call = qomApiSetSmartThresholds,
    .formatArgs = qomFmtSetSmartThresholdsArgs,
    .formatResult = qomFmtSetSmartThresholdsResult,
};

constexpr DeviceCommand<QomGetDeviceCapabilitiesArgs, QomGetDeviceCapabilitiesResult> kGetDeviceCapabilities{
    .operation = "GetDeviceCapabilities",
    .handlerName = "cmdGetDeviceCapabilities",
    .turboCode = TURBO_OP_GET_DEVICE_CAPABILITIES,
    .readArguments = readTargetOnly,
    .call = qomApiGetDeviceCapabilities,
    .formatArgs = qomFmtGetDeviceCapabilitiesArgs,
    .formatResult = qomFmtGetDeviceCapabilitiesResult,
};

constexpr DeviceCommand<QomSetSerialArgs, QomSetSerialResult> kSetSerial{
    .operation = "SetSerial",
    .handlerName = "cmdSetSerial",
    .turboCode = TURBO_OP_SET_SERIAL,
    .readArguments =
        [](CommandContext* context, QomSetSerialArgs& args, QomSetSerialResult&) {
            return argumentExitCode(readTarget(context, args) + getArgStr(context, "serialNumber",
                                                                          args.serialNumber,
                                                                          sizeof args.serialNumber));
        },
    .call = qomApiSetSerial,
    .formatArgs = qomFmtSetSerialArgs,
    .formatResult = qomFmtSetSerialResult,
};

constexpr DeviceCommand<QomSetWwnnArgs, QomSetWwnnResult> kSetWwnn{
    .operation = "SetWwnn",
    .handlerName = "cmdSetWwnn",
    .turboCode = TURBO_OP_SET_WWNN,
    .readArguments =
        [](CommandContext* context, QomSetWwnnArgs& args, QomSetWwnnResult&) {
            return argumentExitCode(readTarget(context, args) +
                                    getArgStr(context, "wwnn", args.wwnn, sizeof args.wwnn));
        },
    .call = qomApiSetWwnn,
    .formatArgs = qomFmtSetWwnnArgs,
    .formatResult = qomFmtSetWwnnResult,
};

constexpr DeviceCommand<QomSetModelArgs, QomSetModelResult> kSetModel{
    .operation = "SetModel",
    .handlerName = "cmdSetModel",
    .turboCode = TURBO_OP_SET_MODEL,
    .readArguments = readModel,
    .call = qomApiSetModel,
    .formatArgs = qomFmtSetModelArgs,
    .formatResult = qomFmtSetModelResult,
};

constexpr DeviceCommand<QomGetDriveSizeArgs, QomGetDriveSizeResult> kGetDriveSize{
    .operation = "GetDriveSize",
    .handlerName = "cmdGetDriveSize",
    .turboCode = TURBO_OP_GET_DRIVE_SIZE,
    .readArguments = readTargetOnly,
    .call = qomApiGetDriveSize,
    .formatArgs = qomFmtGetDriveSizeArgs,
    .formatResult = qomFmtGetDriveSizeResult,
    .turboOutput = TurboOutput::Paired,
};

constexpr DeviceCommand<QomResizeArgs, QomResizeResult> kResize{
    .operation = "Resize",
    .handlerName = "cmdResize",
    .turboCode = TURBO_OP_RESIZE,
    .readArguments =
        [](CommandContext* context, QomResizeArgs& args, QomResizeResult& result) {
            return readResizeCount(context, args, result, "Resize", "logicalBlocks", args.logicalBlocks,
                                   parseNumber64, qomFmtResizeResult);
        },
    .call = qomApiResize,
    .formatArgs = qomFmtResizeArgs,
    .formatResult = qomFmtResizeResult,
    .adjustMember = divideCountAmongMembers<QomResizeArgs, std::uint64_t, &QomResizeArgs::logicalBlocks>,
};

constexpr DeviceCommand<QomResizeGbArgs, QomResizeGbResult> kResizeGb{
    .operation = "ResizeGb",
    .handlerName = "cmdResizeGb",
    .turboCode = TURBO_OP_RESIZE_GB,
    .readArguments =
        [](CommandContext* context, QomResizeGbArgs& args, QomResizeGbResult& result) {
            return readResizeCount(context, args, result, "ResizeGb", "gigaBytes", args.gigaBytes,
                                   parseNumber32, qomFmtResizeGbResult);
        },
    .call = qomApiResizeGb,
    .formatArgs = qomFmtResizeGbArgs,
    .formatResult = qomFmtResizeGbResult,
    .adjustMember = divideCountAmongMembers<QomResizeGbArgs, std::uint32_t, &QomResizeGbArgs::gigaBytes>,
};

constexpr DeviceCommand<QomGetInfoArgs, QomGetInfoResult> kGetInfo{
    .operation = "GetInfo",
    .handlerName = "cmdGetInfo",
    .turboCode = TURBO_OP_GET_INFO,
    .readArguments = readTargetOnly,
    .call = qomApiGetInfo,
    .formatArgs = qomFmtGetInfoArgs,
    .formatResult = formatInfo,
    .turboOutput = TurboOutput::Paired,
};

// A turbo device and a failed fan-out print with the SAS-style printer; a single device by its ops name.
constexpr DeviceCommand<QomGetStateArgs, QomGetStateResult> kGetState{
    .operation = "GetState",
    .handlerName = "cmdGetState",
    .turboCode = TURBO_OP_GET_STATE,
    .readArguments = readTargetOnly,
    .call = qomApiGetState,
    .formatArgs = qomFmtGetStateArgs,
    .formatResult = formatStateSas,
    .turboOutput = TurboOutput::Paired,
    .chooseSingleFormatter = chooseStatePrinter,
};

// ---- GetStatistics' pages
// -------------------------------------------------------------------------------------

constexpr int kStatisticsPage = 0x37;
constexpr int kPerformancePage = 0x19;

int readStatisticsArguments(CommandContext* context, QomGetStatisticsArgs& args, QomGetStatisticsResult&) {
    return argumentExitCode(readTarget(context, args) +
                            readNamedValue(getArgStatisticsLevel, context, "level", args.level));
}

constexpr DeviceCommand<QomGetStatisticsArgs, QomGetStatisticsResult> kStatistics{
    .operation = "GetStatistics",
    .handlerName = "cmdGetStatistics",
    .turboCode = TURBO_OP_GET_STATISTICS,
    .readArguments = readStatisticsArguments,
    .call = qomApiGetStatistics,
    .formatArgs = qomFmtGetStatisticsArgs,
    .formatResult = formatStatistics,
    .turboOutput = TurboOutput::Paired,
};

constexpr DeviceCommand<QomGetLogPageArgs, QomGetLogPage19Result> kPerformanceStatistics{
    .operation = "GetStatistics",
    .handlerName = "cmdGetStatistics",
    .turboCode = TURBO_OP_GET_LOG_PAGE,
    .readArguments =
        [](CommandContext* context, QomGetLogPageArgs& args, QomGetLogPage19Result&) {
            args.page = kPerformancePage;
            return argumentExitCode(readTarget(context, args));
        },
    .call = qomApiGetLogPage,
    .formatArgs = qomFmtGetLogPageArgs,
    .formatResult = qomFmtGetLogPage19Result,
    .turboOutput = TurboOutput::Paired,
};

// ---- SetBeaconState and SetPerformanceMode
// --------------------------------------------------------------------

struct StateWord {
    const char* text; // compared case-sensitively
    std::uint32_t value;
};

template <class Args> struct StateCommand {
    const char* operation;
    const char* argumentName;
    StateWord words[2];
    std::uint32_t Args::*state;
    std::uint32_t (*call)(const Args* args, QomDeviceResult* result);
    QomFormatter formatArgs;
    QomFormatter formatResult;
};

constexpr StateCommand<QomSetBeaconStateArgs> kSetBeaconState{
    "SetBeaconState",
    "beaconState",
    {{"on", QOM_BEACON_ON}, {"off", QOM_BEACON_OFF}},
    &QomSetBeaconStateArgs::beaconState,
    qomApiSetBeaconState,
    qomFmtSetBeaconStateArgs,
    qomFmtSetBeaconStateResult};

constexpr StateCommand<QomSetPerformanceModeArgs> kSetPerformanceMode{
    "SetPerformanceMode",
    "performanceMode",
    {{"maxperf", QOM_PERFORMANCE_MAXPERF}, {"maxcap", QOM_PERFORMANCE_MAXCAP}},
    &QomSetPerformanceModeArgs::performanceMode,
    qomApiSetPerformanceMode,
    qomFmtSetPerformanceModeArgs,
    qomFmtSetPerformanceModeResult};

// No fan-out: the library gets the target as given. An argument error is reported as a result with code 5
// (exit 1) instead of calling the library.
template <class Args> int runStateCommand(const StateCommand<Args>& row, CommandContext* context) {
    Args args{};
    QomDeviceResult result{};
    char word[QOM_DEVICE_REFERENCE_SIZE] = {};
    int failures = readTarget(context, args) + getArgStr(context, row.argumentName, word, sizeof word);
    const StateWord* match = nullptr;
    for (const StateWord& candidate : row.words) {
        if (std::strcmp(word, candidate.text) == 0) {
            match = &candidate;
        }
    }
    if (match != nullptr) {
        args.*row.state = match->value;
    } else {
        ++failures;
    }
    printInvocation(context, row.operation, &args, row.formatArgs);
    if (failures != 0) {
        result.operationResult = QOM_RESULT_INVALID_ARGUMENT;
        copyTarget(result.target, args.target);
    } else if (context->dryRun) {
        printDryRunPlan(context, row.operation, args.target, {args.target});
        return 0;
    } else {
        row.call(&args, &result);
    }
    printResults(context, row.operation, &result, row.formatResult);
    return result.operationResult == QOM_RESULT_SUCCESS ? 0 : 1;
}

} // namespace

int cmdTestUnit(int, char**, CommandContext* context) {
    return runDeviceCommand(kTestUnit, context);
}
int cmdSetCacheLineFlushSize(int, char**, CommandContext* context) {
    return runDeviceCommand(kSetCacheLineFlushSize, context);
}
int cmdClearSmartAlerts(int, char**, CommandContext* context) {
    return runDeviceCommand(kClearSmartAlerts, context);
}
int cmdSetMsid(int, char**, CommandContext* context) {
    return runDeviceCommand(kSetMsid, context);
}
int cmdGetDrivePrivilege(int, char**, CommandContext* context) {
    return runDeviceCommand(kGetDrivePrivilege, context);
}
int cmdFormat(int, char**, CommandContext* context) {
    return runDeviceCommand(kFormat, context);
}
int cmdSanitize(int, char**, CommandContext* context) {
    return runDeviceCommand(kSanitize, context);
}
int cmdRunDiagnostic(int, char**, CommandContext* context) {
    return runDeviceCommand(kRunDiagnostic, context);
}
int cmdSetFactoryDefaults(int, char**, CommandContext* context) {
    return runDeviceCommand(kSetFactoryDefaults, context);
}
int cmdSetSmartThresholds(int, char**, CommandContext* context) {
    return runDeviceCommand(kSetSmartThresholds, context);
}
int cmdStartTrace(int, char**, CommandContext* context) {
    return runDeviceCommand(kStartTrace, context);
}
int cmdGetDeviceCapabilities(int, char**, CommandContext* context) {
    return runDeviceCommand(kGetDeviceCapabilities, context);
}
int cmdSetSerial(int, char**, CommandContext* context) {
    return runDeviceCommand(kSetSerial, context);
}
int cmdSetWwnn(int, char**, CommandContext* context) {
    return runDeviceCommand(kSetWwnn, context);
}
int cmdSetModel(int, char**, CommandContext* context) {
    return runDeviceCommand(kSetModel, context);
}
int cmdGetDriveSize(int, char**, CommandContext* context) {
    return runDeviceCommand(kGetDriveSize, context);
}
int cmdResize(int, char**, CommandContext* context) {
    return runDeviceCommand(kResize, context);
}
int cmdResizeGb(int, char**, CommandContext* context) {
    return runDeviceCommand(kResizeGb, context);
}
int cmdGetInfo(int, char**, CommandContext* context) {
    return runDeviceCommand(kGetInfo, context);
}
int cmdGetState(int, char**, CommandContext* context) {
    return runDeviceCommand(kGetState, context);
}

// Page 0x37 (the default) needs a level; page 0x19 the target alone; every other page is refused with 5.
// A page that is no number leaves 0x37 in place, so its arguments are still read and reported, then 2.
int cmdGetStatistics(int, char**, CommandContext* context) {
    int page = kStatisticsPage;
    if (getArgPageCode(context, "page", &page) != 0) {
        printDiagnostic(context, "page=%s: not a page code (hexadecimal as 0x19 or 19h, or decimal as 25)",
                        getArg(context, "page"));
        QomGetStatisticsArgs args{};
        QomGetStatisticsResult result{};
        readStatisticsArguments(context, args, result);
        return 2;
    }
    if (page == kStatisticsPage) {
        return runDeviceCommand(kStatistics, context);
    }
    if (page == kPerformancePage) {
        return runDeviceCommand(kPerformanceStatistics, context);
    }
    std::printf("ERROR Unsupported page=0x%x(%d)\n", static_cast<unsigned>(page), page);
    return 5;
}

int cmdSetBeaconState(int, char**, CommandContext* context) {
    return runStateCommand(kSetBeaconState, context);
}
int cmdSetPerformanceMode(int, char**, CommandContext* context) {
    return runStateCommand(kSetPerformanceMode, context);
}
