// The device subcommands: one row of the standard device handler each, and the rules in which some of them
// differ (ZULN targets, Sanitize's OVERWRITE arguments, SetModel's two words, Resize's "default" and divided
// count, GetState's printer, GetStatistics' pages), plus SetBeaconState and SetPerformanceMode, which pass a
// turbo target to the library unchanged.
#include "Arguments.h"
#include "AsciiCase.h"
#include "DeviceHandler.h"
#include "Handlers.h"
#include "Printers.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// ---- Argument readers
// ---------------------------------------------------------------------------------------

template <class Args> int readTarget(CommandContext* context, Args& args) {
    // The size comes from the record's own array, so target must be a char array in each record
    // type this is used with. The return value counts as failures: callers add it to those of
    // other accessors and test the sum against zero.
    return getArgStr(context, "target", args.target, sizeof args.target);
}

// A named value read through an accessor of int and kept in a 32-bit record field.
int readNamedValue(int (*accessor)(CommandContext*, const char*, int*), CommandContext* context,
                   const char* name, std::uint32_t& field) {
    // Starting at -1 means that an accessor which fails without writing leaves 0xFFFFFFFF in the
    // field, not a 0 that could pass for a chosen value.
    int value = -1;
    // The accessor needs an int to write to, so the value goes through a local and is cast
    // afterwards rather than passing the address of the unsigned field.
    const int failed = accessor(context, name, &value);
    field = static_cast<std::uint32_t>(value);
    return failed;
}

// The unnamed result parameter is there to match DeviceCommand's ReadArguments signature; this
// reader has nothing to report through it.
template <class Args, class Result> int readTargetOnly(CommandContext* context, Args& args, Result&) {
    return argumentExitCode(readTarget(context, args));
}

// ZULN drives are formatted without a sector size or DIF level; both stay 0.
int readFormat(CommandContext* context, QomFormatArgs& args, QomFormatResult&) {
    // The target has to be read first because the next test looks at its text. Failures are summed
    // instead of returned at once, so one run gets to the accessor of each argument that applies.
    int failures = readTarget(context, args);
    if (!isZulnTarget(args.target)) {
        // On the ZULN path this block is skipped, and both fields keep the zeros that
        // runDeviceCommand gave the record.
        failures += getArgInt(context, "sectorSize", &args.sectorSize);
        failures += readNamedValue(getArgDifLevel, context, "difLevel", args.difLevel);
    }
    return argumentExitCode(failures);
}

// ZULN drives take the target alone; pattern, count and invert belong to the OVERWRITE type only.
int readSanitize(CommandContext* context, QomSanitizeArgs& args, QomSanitizeResult&) {
    int failures = readTarget(context, args);
    if (!isZulnTarget(args.target)) {
        // This must come before the OVERWRITE test, which reads the field it fills.
        failures += readNamedValue(getArgSanitizeType, context, "sanitizeType", args.sanitizeType);
        // For other types the three fields stay zero in the record, and the accessors are not
        // called, so leaving those arguments out is no failure.
        if (args.sanitizeType == QOM_SANITIZE_OVERWRITE) {
            failures += getArgStr(context, "pattern", args.pattern, sizeof args.pattern);
            failures += getArgInt(context, "count", &args.count);
            failures += getArgInt(context, "invert", &args.invert);
        }
    }
    // The number of failures does not matter to the caller: one or five both become exit code 2,
    // which ends the run before the turbo query.
    return argumentExitCode(failures);
}

// The number of words of a text split at spaces (runs of spaces count as one).
int countWords(const char* text) {
    // Counts the starts of words, not the spaces. For " ACME  X1" the leading space changes
    // nothing, A starts word 1, the two spaces clear inWord, and X starts word 2, so the result is
    // 2. Empty text gives 0. A tab is treated as part of a word.
    int words = 0;
    bool inWord = false;
    for (; *text != '\0'; ++text) {
        if (*text == ' ') {
            inWord = false;
        } else if (!inWord) {
            // Set at the first character of a word so that the following characters do not count
            // again until a space clears it.
            inWord = true;
            ++words;
        }
    }
    return words;
}

// The model number is the vendor and the model: exactly two words.
int readModel(CommandContext* context, QomSetModelArgs& args, QomSetModelResult&) {
    // Adding the results, unlike joining them with ||, calls both accessors even when one of them
    // fails.
    const int failures = readTarget(context, args) +
                         getArgStr(context, "modelNumber", args.modelNumber, sizeof args.modelNumber);
    // The word count is looked at only when both reads succeeded. "ACME" (1 word) and "ACME X1 B"
    // (3 words) are both refused; extra spaces between two words are accepted.
    if (failures != 0 || countWords(args.modelNumber) != 2) {
        std::printf("ERROR Invalid command syntax.\n");
        // Returning 2 here stops runDeviceCommand before it looks for turbo members, so no device
        // gets a partial model number.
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
    // The field is a template parameter, not a function argument, so each instantiation has the
    // plain signature that AdjustMember expects.
    Count& count = member.*field;
    // Dividing the default marker would turn it into an ordinary count: 0xFFFFFFFF over 4 members
    // would become 0x3FFFFFFF.
    if (count != ~Count{0}) {
        // Integer division drops the remainder: 1001 over 4 members gives 250 each. runFanOut
        // calls this from its loop over the members, so memberCount is at least 1 here.
        count /= memberCount;
    }
}

// ---- GetState's printer
// ---------------------------------------------------------------------------------------

// Ops names of the SATA families, whose SMART attributes have the SATA layout.
constexpr const char* kSataFamilies[] = {"orca", "v417", "hbxsata"};

QomFormatter chooseStatePrinter(const QomGetStateArgs& args) {
    char opsName[QOM_OPS_NAME_SIZE] = {};
    if (qomDevRefExtractOpsName(args.target, opsName) != 0) {
        for (const char* family : kSataFamilies) {
            if (startsWithIgnoringCase(opsName, family)) {
                return formatStateSata;
            }
        }
    }
    return formatStateSas;
}

// ---- The rows
// -------------------------------------------------------------------------------------------------

using TargetCommand = DeviceCommand<QomTargetArgs, QomDeviceResult>;

constexpr TargetCommand kClearSmartAlerts{
    "ClearSmartAlerts",     "cmdClearSmartAlerts",      TURBO_OP_CLEAR_SMART_ALERTS, readTargetOnly,
    qomApiClearSmartAlerts, qomFmtClearSmartAlertsArgs, qomFmtClearSmartAlertsResult};
constexpr TargetCommand kSetFactoryDefaults{
    "SetFactoryDefaults",     "cmdSetFactoryDefaults",      TURBO_OP_SET_FACTORY_DEFAULTS, readTargetOnly,
    qomApiSetFactoryDefaults, qomFmtSetFactoryDefaultsArgs, qomFmtSetFactoryDefaultsResult};
constexpr TargetCommand kStartTrace{"StartTrace",          "cmdStartTrace",  TURBO_OP_START_TRACE,
                                    readTargetOnly,        qomApiStartTrace, qomFmtStartTraceArgs,
                                    qomFmtStartTraceResult};

constexpr DeviceCommand<QomTestUnitArgs, QomTestUnitResult> kTestUnit{
    "TestUnit",     "cmdTestUnit",      TURBO_OP_TEST_UNIT,   readTargetOnly,
    qomApiTestUnit, qomFmtTestUnitArgs, qomFmtTestUnitResult, TurboOutput::Paired};

constexpr DeviceCommand<QomSetCacheLineFlushSizeArgs, QomSetCacheLineFlushSizeResult> kSetCacheLineFlushSize{
    "SetCacheLineFlushSize",
    "cmdSetCacheLineFlushSize",
    TURBO_OP_SET_CACHE_LINE_FLUSH_SIZE,
    [](CommandContext* context, QomSetCacheLineFlushSizeArgs& args, QomSetCacheLineFlushSizeResult&) {
        return argumentExitCode(readTarget(context, args) +
                                getArgInt(context, "cacheLineFlushSize", &args.cacheLineFlushSize));
    },
    qomApiSetCacheLineFlushSize,
    qomFmtSetCacheLineFlushSizeArgs,
    qomFmtSetCacheLineFlushSizeResult};

constexpr DeviceCommand<QomSetMsidArgs, QomSetMsidResult> kSetMsid{
    "SetMsid",
    "cmdSetMsid",
    TURBO_OP_SET_MSID,
    [](CommandContext* context, QomSetMsidArgs& args, QomSetMsidResult&) {
        return argumentExitCode(readTarget(context, args) +
                                getArgStr(context, "msid", args.msid, sizeof args.msid));
    },
    qomApiSetMsid,
    qomFmtSetMsidArgs,
    qomFmtSetMsidResult};

constexpr DeviceCommand<QomGetDrivePrivilegeArgs, QomGetDrivePrivilegeResult> kGetDrivePrivilege{
    "GetDrivePrivilege",     "cmdGetDrivePrivilege",      TURBO_OP_GET_DRIVE_PRIVILEGE, readTargetOnly,
    qomApiGetDrivePrivilege, qomFmtGetDrivePrivilegeArgs, qomFmtGetDrivePrivilegeResult};

constexpr DeviceCommand<QomFormatArgs, QomFormatResult> kFormat{
    "Format", "cmdFormat", TURBO_OP_FORMAT, readFormat, qomApiFormat, qomFmtFormatArgs, qomFmtFormatResult};

constexpr DeviceCommand<QomSanitizeArgs, QomSanitizeResult> kSanitize{
    "Sanitize",     "cmdSanitize",      TURBO_OP_SANITIZE,   readSanitize,
    qomApiSanitize, qomFmtSanitizeArgs, qomFmtSanitizeResult};

// An absent diagnosticType reaches the library as -1: the device's default diagnostic.
constexpr DeviceCommand<QomRunDiagnosticArgs, QomRunDiagnosticResult> kRunDiagnostic{
    "RunDiagnostic",
    "cmdRunDiagnostic",
    TURBO_OP_RUN_DIAGNOSTIC,
    [](CommandContext* context, QomRunDiagnosticArgs& args, QomRunDiagnosticResult&) {
        return argumentExitCode(readTarget(context, args) +
                                getArgDiagnosticTypeOpt(context, "diagnosticType", &args.diagnosticType));
    },
    qomApiRunDiagnostic,
    qomFmtRunDiagnosticArgs,
    qomFmtRunDiagnosticResult};

// The limits of the thresholds are the library's to enforce.
constexpr DeviceCommand<QomSetSmartThresholdsArgs, QomSetSmartThresholdsResult> kSetSmartThresholds{
    "SetSmartThresholds",
    "cmdSetSmartThresholds",
    TURBO_OP_SET_SMART_THRESHOLDS,
    [](CommandContext* context, QomSetSmartThresholdsArgs& args, QomSetSmartThresholdsResult&) {
        return argumentExitCode(readTarget(context, args) +
                                getArgInt(context, "lowFreePages", &args.lowFreePages) +
                                getArgInt(context, "writeErrorRate", &args.writeErrorRate) +
                                getArgInt(context, "readErrorRate", &args.readErrorRate) +
                                getArgInt(context, "eraseErrorRate", &args.eraseErrorRate) +
                                getArgInt(context, "temperatures", &args.temperatures) +
                                getArgInt(context, "eccCorrection", &args.eccCorrection));
    },
    qomApiSetSmartThresholds,
    qomFmtSetSmartThresholdsArgs,
    qomFmtSetSmartThresholdsResult};

constexpr DeviceCommand<QomGetDeviceCapabilitiesArgs, QomGetDeviceCapabilitiesResult> kGetDeviceCapabilities{
    "GetDeviceCapabilities",          "cmdGetDeviceCapabilities",
    TURBO_OP_GET_DEVICE_CAPABILITIES, readTargetOnly,
    qomApiGetDeviceCapabilities,      qomFmtGetDeviceCapabilitiesArgs,
    qomFmtGetDeviceCapabilitiesResult};

constexpr DeviceCommand<QomSetSerialArgs, QomSetSerialResult> kSetSerial{
    "SetSerial",
    "cmdSetSerial",
    TURBO_OP_SET_SERIAL,
    [](CommandContext* context, QomSetSerialArgs& args, QomSetSerialResult&) {
        return argumentExitCode(readTarget(context, args) + getArgStr(context, "serialNumber",
                                                                      args.serialNumber,
                                                                      sizeof args.serialNumber));
    },
    qomApiSetSerial,
    qomFmtSetSerialArgs,
    qomFmtSetSerialResult};

constexpr DeviceCommand<QomSetWwnnArgs, QomSetWwnnResult> kSetWwnn{
    "SetWwnn",
    "cmdSetWwnn",
    TURBO_OP_SET_WWNN,
    [](CommandContext* context, QomSetWwnnArgs& args, QomSetWwnnResult&) {
        return argumentExitCode(readTarget(context, args) +
                                getArgStr(context, "wwnn", args.wwnn, sizeof args.wwnn));
    },
    qomApiSetWwnn,
    qomFmtSetWwnnArgs,
    qomFmtSetWwnnResult};

constexpr DeviceCommand<QomSetModelArgs, QomSetModelResult> kSetModel{
    "SetModel",     "cmdSetModel",      TURBO_OP_SET_MODEL,  readModel,
    qomApiSetModel, qomFmtSetModelArgs, qomFmtSetModelResult};

constexpr DeviceCommand<QomGetDriveSizeArgs, QomGetDriveSizeResult> kGetDriveSize{
    "GetDriveSize",     "cmdGetDriveSize",      TURBO_OP_GET_DRIVE_SIZE,  readTargetOnly,
    qomApiGetDriveSize, qomFmtGetDriveSizeArgs, qomFmtGetDriveSizeResult, TurboOutput::Paired};

constexpr DeviceCommand<QomResizeArgs, QomResizeResult> kResize{
    "Resize",
    "cmdResize",
    TURBO_OP_RESIZE,
    [](CommandContext* context, QomResizeArgs& args, QomResizeResult& result) {
        return readResizeCount(context, args, result, "Resize", "logicalBlocks", args.logicalBlocks,
                               parseNumber64, qomFmtResizeResult);
    },
    qomApiResize,
    qomFmtResizeArgs,
    qomFmtResizeResult,
    TurboOutput::MemberZero,
    divideCountAmongMembers<QomResizeArgs, std::uint64_t, &QomResizeArgs::logicalBlocks>};

constexpr DeviceCommand<QomResizeGbArgs, QomResizeGbResult> kResizeGb{
    "ResizeGb",
    "cmdResizeGb",
    TURBO_OP_RESIZE_GB,
    [](CommandContext* context, QomResizeGbArgs& args, QomResizeGbResult& result) {
        return readResizeCount(context, args, result, "ResizeGb", "gigaBytes", args.gigaBytes, parseNumber32,
                               qomFmtResizeGbResult);
    },
    qomApiResizeGb,
    qomFmtResizeGbArgs,
    qomFmtResizeGbResult,
    TurboOutput::MemberZero,
    divideCountAmongMembers<QomResizeGbArgs, std::uint32_t, &QomResizeGbArgs::gigaBytes>};

constexpr DeviceCommand<QomGetInfoArgs, QomGetInfoResult> kGetInfo{
    "GetInfo",     "cmdGetInfo",      TURBO_OP_GET_INFO, readTargetOnly,
    qomApiGetInfo, qomFmtGetInfoArgs, formatInfo,        TurboOutput::Paired};

// A turbo device and a failed fan-out print with the SAS-style printer; a single device by its ops name.
constexpr DeviceCommand<QomGetStateArgs, QomGetStateResult> kGetState{
    "GetState",         "cmdGetState",  TURBO_OP_GET_STATE,  readTargetOnly, qomApiGetState,
    qomFmtGetStateArgs, formatStateSas, TurboOutput::Paired, nullptr,        chooseStatePrinter};

// ---- GetStatistics' pages
// -------------------------------------------------------------------------------------

constexpr int kStatisticsPage = 0x37;
// Also 25 in decimal, the form the page diagnostic in cmdGetStatistics offers as an example.
constexpr int kPerformancePage = 0x19;

// A named function because it has two users: the kStatistics row, and cmdGetStatistics when the
// page text is not a page code.
int readStatisticsArguments(CommandContext* context, QomGetStatisticsArgs& args, QomGetStatisticsResult&) {
    return argumentExitCode(readTarget(context, args) +
                            readNamedValue(getArgStatisticsLevel, context, "level", args.level));
}

constexpr DeviceCommand<QomGetStatisticsArgs, QomGetStatisticsResult> kStatistics{
    "GetStatistics",     "cmdGetStatistics",      TURBO_OP_GET_STATISTICS, readStatisticsArguments,
    qomApiGetStatistics, qomFmtGetStatisticsArgs, formatStatistics,        TurboOutput::Paired};

constexpr DeviceCommand<QomGetLogPageArgs, QomGetLogPage19Result> kPerformanceStatistics{
    "GetStatistics",
    "cmdGetStatistics",
    TURBO_OP_GET_LOG_PAGE,
    [](CommandContext* context, QomGetLogPageArgs& args, QomGetLogPage19Result&) {
        args.page = kPerformancePage;
        return argumentExitCode(readTarget(context, args));
    },
    qomApiGetLogPage,
    qomFmtGetLogPageArgs,
    qomFmtGetLogPage19Result,
    TurboOutput::Paired};

// ---- SetBeaconState and SetPerformanceMode
// --------------------------------------------------------------------

struct StateWord {
    const char* text; // compared case-sensitively
    std::uint32_t value;
};

// A smaller counterpart of DeviceCommand for runStateCommand. It has no turbo code or member hooks
// because the target is not expanded into members here. The rows are initialized by position, so
// reordering these fields means reordering both rows.
template <class Args> struct StateCommand {
    const char* operation;
    const char* argumentName;
    StateWord words[2];
    // A pointer to member lets the shared runner write the matched value into a field that has a
    // different name in each record.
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
    } else {
        row.call(&args, &result);
    }
    printResults(context, row.operation, &result, row.formatResult);
    return result.operationResult == QOM_RESULT_SUCCESS ? 0 : 1;
}

} // namespace

// The argc and argv parameters are unnamed because the arguments are read through context. The
// handlers around it share this signature and differ in the row they run.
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

// Goes through runStateCommand and not runDeviceCommand, so no turbo query is made by this program
// for it.
int cmdSetBeaconState(int, char**, CommandContext* context) {
    return runStateCommand(kSetBeaconState, context);
}
int cmdSetPerformanceMode(int, char**, CommandContext* context) {
    return runStateCommand(kSetPerformanceMode, context);
}
