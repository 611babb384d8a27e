// The file-producing subcommands. GetLog, GetDefects, FinishTrace and CreateSmartCsv are one mechanism that a
// row configures: they fetch a block of data from the device (from every member of a turbo device) and write
// one section per device into one file. CaptureFieldData writes one file per device, the data unchanged.
#include "FileCommands.h"

#include "Arguments.h"
#include "DeviceHandler.h"
#include "Handlers.h"
#include "Output.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Result codes the handlers put in place of a library result.
constexpr std::uint32_t kArgumentError = QOM_RESULT_INVALID_ARGUMENT;
constexpr std::uint32_t kFileError = QOM_RESULT_FILE_ERROR;
constexpr std::uint32_t kOutOfMemory = QOM_RESULT_OUT_OF_MEMORY;

// The bytes of a result's data that its length claims, bounded by the record's capacity.
template <class Result> std::size_t dataLength(const Result& result) {
    const std::int32_t length = std::clamp<std::int32_t>(result.dataLength, 0, sizeof result.data);
    return static_cast<std::size_t>(length);
}

using vrk::platform::OutputFile;

template <class Result> std::string_view dataOf(const Result& result) {
    return std::string_view(reinterpret_cast<const char*>(result.data), dataLength(result));
}

// Each member's target and result, for the output forms that list them.
template <class Args, class Result>
void reportMembers(CommandContext* context, const Args* memberArgs, const Result* memberResults,
                   std::uint32_t count) {
    std::vector<MemberStatus> members;
    for (std::uint32_t i = 0; i < count; ++i) {
        members.push_back(MemberStatus{memberArgs[i].target, memberResults[i].operationResult});
    }
    reportMemberStatuses(context, members);
}

// ---- Section files
// --------------------------------------------------------------------------------------------

template <class Result> struct SectionFileCommand {
    const char* label;       // the operation in traces and the status line
    const char* handlerName; // the name in the library log
    TurboOperation turboCode;
    std::uint32_t (*call)(const QomTargetArgs* args, Result* result);
    QomFormatter formatArgs;
    // The operation hands its data over once (FinishTrace ends the trace): the file is made before it runs,
    // so data that has nowhere to go stays on the device.
    bool dataHandedOverOnce;
    // Library log lines (with handlerName) for the member records that could not be allocated.
    const char* argsAllocationFailed;
    const char* resultsAllocationFailed;
    // Messages, with the file name.
    const char* cannotCreate;
    const char* cannotWrite;
    const char* created;
};

constexpr const char* kAllocationFailed = "ERROR: (%s) memory allocation failed.\n";

constexpr SectionFileCommand<QomGetLogResult> kGetLog{
    .label = "GetLog",
    .handlerName = "cmdGetLog",
    .turboCode = TURBO_OP_GET_LOG,
    .call = qomApiGetLog,
    .formatArgs = qomFmtGetLogArgs,
    .dataHandedOverOnce = false,
    .argsAllocationFailed = kAllocationFailed,
    .resultsAllocationFailed = kAllocationFailed,
    .cannotCreate = "ERROR cannot create Get Log file '%s'\n",
    .cannotWrite = "ERROR writing Get Log file '%s'\n",
    .created = "Created Get Log file '%s'\n",
};

constexpr SectionFileCommand<QomGetDefectsResult> kGetDefects{
    .label = "GetDefects",
    .handlerName = "cmdGetDefects",
    .turboCode = TURBO_OP_GET_DEFECTS,
    .call = qomApiGetDefects,
    .formatArgs = qomFmtGetDefectsArgs,
    .dataHandedOverOnce = false,
    .argsAllocationFailed = kAllocationFailed,
    .resultsAllocationFailed = kAllocationFailed,
    .cannotCreate = "ERROR cannot create Get Defect file '%s'\n",
    .cannotWrite = "ERROR writing Get Defect file '%s'\n",
    .created = "Created Get Defects file '%s'\n",
};

constexpr SectionFileCommand<QomFinishTraceResult> kFinishTrace{
    .label = "FinishTrace",
    .handlerName = "cmdFinishTrace",
    .turboCode = TURBO_OP_FINISH_TRACE,
    .call = qomApiFinishTrace,
    .formatArgs = qomFmtFinishTraceArgs,
    .dataHandedOverOnce = true,
    .argsAllocationFailed = kAllocationFailed,
    .resultsAllocationFailed = kAllocationFailed,
    .cannotCreate = "ERROR cannot create Finish Trace file '%s'\n",
    .cannotWrite = "ERROR writing Finish Trace file '%s'\n",
    .created = "Created Finish Trace file '%s'\n",
};

constexpr SectionFileCommand<QomCreateSmartCsvResult> kCreateSmartCsv{
    .label = "CreateSmartCsv",
    .handlerName = "cmdCreateSmartCsv",
    .turboCode = TURBO_OP_CREATE_SMART_CSV,
    .call = qomApiCreateSmartCsv,
    .formatArgs = qomFmtCreateSmartCsvArgs,
    .dataHandedOverOnce = false,
    .argsAllocationFailed = "ERROR: (%s) memory allocation for args array failed.\n",
    .resultsAllocationFailed = "ERROR: (%s) memory allocation for result array failed.\n",
    .cannotCreate = "ERROR cannot create SMART csv file '%s'\n",
    .cannotWrite = "ERROR writing SMART csv file '%s'\n",
    .created = "Created SMART csv file '%s'\n",
};

constexpr const char* kSectionRule = "------------------------------------\n";

// One section per device: a rule, a tab and the device reference, a rule, the data as returned, two line
// feeds.
template <class Result> bool writeSection(OutputFile& file, const char* reference, const Result& result) {
    const std::string header = std::string(kSectionRule) + "\t" + reference + "\n" + kSectionRule;
    return file.write(header) && file.write(dataOf(result)) && file.write("\n\n");
}

// Opens the named file; false (with the row's message) when it cannot be made.
template <class Result>
bool openSectionFile(const SectionFileCommand<Result>& row, const char* fileName, OutputFile& file) {
    if (!file.open(fileName)) {
        std::printf(row.cannotCreate, fileName);
        return false;
    }
    return true;
}

template <class Result>
std::uint32_t writeSectionFile(CommandContext* context, const SectionFileCommand<Result>& row,
                               const char* fileName, OutputFile& file, const QomTargetArgs* memberArgs,
                               const Result* memberResults, std::uint32_t sections) {
    if (!file.isOpen() && !openSectionFile(row, fileName, file)) {
        return kFileError;
    }
    bool written = true;
    for (std::uint32_t i = 0; i < sections && written; ++i) {
        written = writeSection(file, memberArgs[i].target, memberResults[i]);
    }
    // A full disk may only show when the file is closed.
    written = written && file.commit();
    if (!written) {
        std::printf(row.cannotWrite, fileName);
        return kFileError;
    }
    std::printf(row.created, fileName);
    reportFileWritten(context, fileName);
    return QOM_RESULT_SUCCESS;
}

// The member records of a section file run; members is the number of a turbo device's members that ran.
template <class Result> struct SectionRecords {
    HeapRecords<QomTargetArgs> args = allocateZeroed<QomTargetArgs>(QOM_MAX_TURBO_MEMBERS);
    HeapRecords<Result> results = allocateZeroed<Result>(QOM_MAX_TURBO_MEMBERS);
    std::uint32_t members = 0;
};

// Fetches the data of the device or of every member and writes the file; returns the code of the status line.
template <class Result>
std::uint32_t produceSectionFile(const SectionFileCommand<Result>& row, CommandContext* context,
                                 QomTargetArgs& args, SectionRecords<Result>& records) {
    if (records.args == nullptr) {
        qomLog(0, row.argsAllocationFailed, row.handlerName);
        return kOutOfMemory;
    }
    if (records.results == nullptr) {
        qomLog(0, row.resultsAllocationFailed, row.handlerName);
        return kOutOfMemory;
    }
    QomTargetArgs* memberArgs = records.args.get();
    Result* memberResults = records.results.get();
    char fileName[QOM_PATH_SIZE] = {};
    if (getArgStr(context, "target", args.target, sizeof args.target) +
            getArgStr(context, "filename", fileName, sizeof fileName) !=
        0) {
        return kArgumentError;
    }
    std::uint32_t sections = 1;
    const bool turbo = findTurboMembers(args.target, memberArgs, sections);
    OutputFile file;
    if (context->dryRun) {
        printInvocation(context, row.label, &args, row.formatArgs);
        // The file a real run would write must be possible to make; the check leaves nothing behind.
        if (!file.check(fileName)) {
            std::printf(row.cannotCreate, fileName);
            return kFileError;
        }
        printDryRunPlan(context, row.label, args.target,
                        turbo ? memberReferences(memberArgs, sections)
                              : std::vector<std::string>{args.target});
        return QOM_RESULT_SUCCESS;
    }
    if (row.dataHandedOverOnce && !openSectionFile(row, fileName, file)) {
        return kFileError;
    }
    if (turbo) {
        const std::uint32_t ret = runOnMembers(row.turboCode, memberArgs, memberResults, sections);
        if (ret != 0) {
            return ret;
        }
        records.members = sections;
    } else {
        // The single device's result is section 0, headed by the target as the user gave it.
        printInvocation(context, row.label, &args, row.formatArgs);
        row.call(&args, &memberResults[0]);
        if (memberResults[0].operationResult != QOM_RESULT_SUCCESS) {
            return memberResults[0].operationResult;
        }
        memberArgs[0] = args;
        sections = 1;
    }
    return writeSectionFile(context, row, fileName, file, memberArgs, memberResults, sections);
}

// Exit code 1 also when the file was written but a member's own result is not Success (reported after it).
template <class Result>
int runSectionFileCommand(const SectionFileCommand<Result>& row, CommandContext* context) {
    QomTargetArgs args{};
    SectionRecords<Result> records;
    const std::uint32_t code = produceSectionFile(row, context, args, records);
    if (context->dryRun && code == QOM_RESULT_SUCCESS) {
        return 0;
    }
    printStatusLine(context, row.label, code);
    printTargetLine(context, args.target);
    if (records.members != 0) {
        reportMembers(context, records.args.get(), records.results.get(), records.members);
    }
    const bool membersFailed =
        reportFailedMembers(records.args.get(), records.results.get(), records.members);
    return code == QOM_RESULT_SUCCESS && !membersFailed ? 0 : 1;
}

// ---- CaptureFieldData
// -----------------------------------------------------------------------------------------

// What separates folders in a file name: a backslash is an ordinary character of a Linux file name.
#ifdef _WIN32
constexpr const char* kFolderSeparators = "/\\";
#else
constexpr const char* kFolderSeparators = "/";
#endif

constexpr const char* kCapture = "CaptureFieldData";
constexpr const char* kCaptureHandler = "cmdCaptureFieldData";

struct PathField {
    char text[QOM_PATH_SIZE];
};

// Writes each device's capture into its own file, stopping at the first file error (that member's result
// code becomes 9). A member that failed, or wrote its capture itself, gets no file from here: opening it
// would empty a capture the device wrote, or a file of an earlier run. Returns the member whose lines are
// printed: where writing stopped, else member 0.
std::uint32_t writeCaptureFiles(CommandContext* context, const PathField* fileNames,
                                QomCaptureFieldDataResult* memberResults, std::uint32_t count, bool& failed) {
    failed = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (memberResults[i].operationResult != QOM_RESULT_SUCCESS || memberResults[i].captureHandled != 0) {
            continue;
        }
        const char* fileName = fileNames[i].text;
        OutputFile file;
        if (!file.open(fileName)) {
            std::printf("ERROR cannot create Capture Field Data file '%s'\n", fileName);
            failed = true;
        } else {
            if (!file.write(dataOf(memberResults[i])) || !file.commit()) {
                std::printf("ERROR writing Capture Field file '%s'\n", fileName);
                failed = true;
            }
        }
        if (failed) {
            memberResults[i].operationResult = kFileError;
            return i;
        }
        std::printf("Created Capture Field Data file '%s'\n", fileName);
        reportFileWritten(context, fileName);
    }
    return 0;
}

void printCaptureLines(CommandContext* context, std::uint32_t code, const char* target) {
    printStatusLine(context, kCapture, code);
    printTargetLine(context, target);
}

} // namespace

std::string memberCaptureFileName(const char* memberReference, const char* fileName) {
    const char* colon = std::strrchr(memberReference, ':');
    const char* deviceName = colon != nullptr ? colon + 1 : memberReference;
    const std::string path(fileName);
    const std::size_t separator = path.find_last_of(kFolderSeparators);
    const std::size_t baseStart = separator == std::string::npos ? 0 : separator + 1;
    return path.substr(0, baseStart) + deviceName + "_" + path.substr(baseStart);
}

int cmdGetLog(int, char**, CommandContext* context) {
    return runSectionFileCommand(kGetLog, context);
}
int cmdGetDefects(int, char**, CommandContext* context) {
    return runSectionFileCommand(kGetDefects, context);
}
int cmdFinishTrace(int, char**, CommandContext* context) {
    return runSectionFileCommand(kFinishTrace, context);
}
int cmdCreateSmartCsv(int, char**, CommandContext* context) {
    return runSectionFileCommand(kCreateSmartCsv, context);
}

// Exit codes: 0 when every file was written (or the library wrote the capture itself), 2 for bad arguments,
// a failed capture or a file error, 1 when a turbo device's member failed (each is reported).
int cmdCaptureFieldData(int, char**, CommandContext* context) {
    const HeapRecords<QomCaptureFieldDataArgs> memberArgs =
        allocateZeroed<QomCaptureFieldDataArgs>(QOM_MAX_TURBO_MEMBERS);
    const HeapRecords<QomCaptureFieldDataResult> memberResults =
        allocateZeroed<QomCaptureFieldDataResult>(QOM_MAX_TURBO_MEMBERS);
    const HeapRecords<PathField> fileNames = allocateZeroed<PathField>(QOM_MAX_TURBO_MEMBERS);
    if (memberArgs == nullptr || memberResults == nullptr || fileNames == nullptr) {
        logAllocationFailure(kCaptureHandler);
        return 2;
    }
    QomCaptureFieldDataArgs args{};
    char fileName[QOM_PATH_SIZE] = {};
    if (getArgStr(context, "target", args.target, sizeof args.target) +
                getArgStr(context, "filename", fileName, sizeof fileName) !=
            0 ||
        fileName[0] == '\0') {
        std::printf("missing or bad arguments. exiting\n");
        return 2;
    }
    args.fileName = fileName;

    std::uint32_t count = 1;
    const bool turbo = findTurboMembers(args.target, memberArgs.get(), count);
    if (turbo) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // A name too long for the path field is refused before any device work, never cut short.
            const std::string name = memberCaptureFileName(memberArgs[i].target, fileName);
            if (name.size() >= sizeof fileNames[i].text) {
                std::printf("ERROR cannot create Capture Field Data file '%s'\n", name.c_str());
                printCaptureLines(context, kFileError, memberArgs[i].target);
                return 2;
            }
            std::memcpy(fileNames[i].text, name.c_str(), name.size() + 1);
            memberArgs[i].fileName = fileNames[i].text;
        }
        if (context->dryRun) {
            printDryRunPlan(context, kCapture, args.target, memberReferences(memberArgs.get(), count));
            return 0;
        }
        if (runOnMembers(TURBO_OP_CAPTURE_FIELD_DATA, memberArgs.get(), memberResults.get(), count) != 0) {
            const QomCaptureFieldDataResult* failed =
                std::find_if(memberResults.get(), memberResults.get() + count,
                             [](const auto& result) { return result.operationResult != QOM_RESULT_SUCCESS; });
            const bool found = failed != memberResults.get() + count;
            printCaptureLines(context, found ? failed->operationResult : std::uint32_t{QOM_RESULT_NOT_SET},
                              found ? failed->target : "");
            return 2;
        }
    } else {
        printInvocation(context, kCapture, &args, qomFmtCaptureFieldDataArgs);
        if (context->dryRun) {
            printDryRunPlan(context, kCapture, args.target, {args.target});
            return 0;
        }
        QomCaptureFieldDataResult& result = memberResults[0];
        qomApiCaptureFieldData(&args, &result);
        if (result.operationResult != QOM_RESULT_SUCCESS) {
            printCaptureLines(context, result.operationResult, result.target);
            return 2;
        }
        if (result.captureHandled != 0) {
            printCaptureLines(context, result.operationResult, result.target);
            return 0;
        }
        memberArgs[0] = args;
        std::memcpy(fileNames[0].text, fileName, sizeof fileName);
    }

    bool failed = false;
    const std::uint32_t shown =
        writeCaptureFiles(context, fileNames.get(), memberResults.get(), count, failed);
    printCaptureLines(context, memberResults[shown].operationResult, memberArgs[shown].target);
    if (turbo) {
        reportMembers(context, memberArgs.get(), memberResults.get(), count);
    }
    if (failed) {
        return 2;
    }
    return reportFailedMembers(memberArgs.get(), memberResults.get(), count) ? 1 : 0;
}
