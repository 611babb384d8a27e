// The file-producing subcommands. GetLog, GetDefects, FinishTrace and CreateSmartCsv are one mechanism that a
// row configures: they fetch a block of data from the device (from every member of a turbo device) and write
// one section per device into one file. CaptureFieldData writes one file per device, the data unchanged.
#include "commands/FileCommands.h"

#include "base/Arguments.h"
#include "base/LibraryAdditions.h"
#include "commands/DeviceHandler.h"
#include "commands/Handlers.h"
#include "output/Output.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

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

// ---- FinishTrace with a writer
// The library's FinishTrace hands over a trace only as far as its record goes. When the library offers the
// writer form, each trace is handed over whole and written to the file before the trace ends: the file is
// made (with every section known so far) inside the writer, and a trace whose file cannot be written stays
// on the device with nothing lost. A name written in place (a device, a FIFO) cannot be made anew: it is
// opened once, before any trace ends, and each section is written to it as its trace is handed over.

struct TraceFile {
    const char* fileName = nullptr;
    std::vector<std::string> references; // the section headings, one per device
    std::vector<std::string> traces;     // each device's trace as last handed over
    std::size_t current = 0;             // the section the writer fills
    bool written = false;                // the file holds the current section as it is
    bool cannotCreate = false;           // why the last write failed: the file could not be made
    OutputFile* stream = nullptr;        // a name written in place, open; else null
    std::size_t streamed = 0;            // the sections written to it so far
};

// Whether the output rule writes name in place: it lies in /dev or /proc, or is a character device or FIFO.
bool writtenInPlace(const char* name) {
#ifdef _WIN32
    (void)name;
    return false;
#else
    const std::string_view path(name);
    if (path.starts_with("/dev/") || path.starts_with("/proc/")) {
        return true;
    }
    struct stat status {};
    return ::stat(name, &status) == 0 && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode));
#endif
}

bool writeTraceSection(OutputFile& file, const std::string& reference, std::string_view data) {
    const std::string header = std::string(kSectionRule) + "\t" + reference + "\n" + kSectionRule;
    return file.write(header) && file.write(data) && file.write("\n\n");
}

// Makes the file anew with every section (those not handed over yet empty); false when it is not in place.
bool writeTraceFile(TraceFile& trace) {
    OutputFile file;
    trace.cannotCreate = false;
    if (!file.open(trace.fileName)) {
        trace.cannotCreate = true;
        return false;
    }
    for (std::size_t i = 0; i < trace.references.size(); ++i) {
        if (!writeTraceSection(file, trace.references[i], trace.traces[i])) {
            break;
        }
    }
    return file.commit();
}

// Writes the sections before section end to the stream (empty: those whose trace was not handed over).
bool streamSectionsBefore(TraceFile& trace, std::size_t end) {
    bool written = true;
    for (; trace.streamed < end && written; ++trace.streamed) {
        written =
            writeTraceSection(*trace.stream, trace.references[trace.streamed], trace.traces[trace.streamed]);
    }
    return written;
}

// The library calls it again for the same device when it runs the operation again: the last call counts.
int writeHandedOverTrace(void* context, const char*, const std::uint8_t* data, std::uint64_t length) {
    auto& trace = *static_cast<TraceFile*>(context);
    trace.traces[trace.current].assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    if (trace.stream != nullptr) {
        trace.streamed = std::min(trace.streamed, trace.current);
        trace.written = streamSectionsBefore(trace, trace.current + 1);
    } else {
        trace.written = writeTraceFile(trace);
    }
    return trace.written ? 1 : 0;
}

// FinishTrace on the device or on each member in turn, each trace written before it ends; the code of the
// status line. A member whose file cannot be written stops the run (the members after it are not touched).
std::uint32_t finishTraceToFile(FinishTraceWithFunction finishWith, CommandContext* context, bool turbo,
                                QomTargetArgs& args, SectionRecords<QomFinishTraceResult>& records,
                                std::uint32_t sections, const char* fileName) {
    const auto& row = kFinishTrace;
    QomTargetArgs* memberArgs = records.args.get();
    QomFinishTraceResult* memberResults = records.results.get();
    if (!turbo) {
        memberArgs[0] = args;
        sections = 1;
    }
    TraceFile trace;
    trace.fileName = fileName;
    for (std::uint32_t i = 0; i < sections; ++i) {
        trace.references.emplace_back(memberArgs[i].target);
        trace.traces.emplace_back();
    }
    OutputFile stream;
    if (writtenInPlace(fileName)) {
        if (!openSectionFile(row, fileName, stream)) {
            return kFileError;
        }
        trace.stream = &stream;
    }
    if (!turbo) {
        printInvocation(context, row.label, &args, row.formatArgs);
    }
    bool fileFailed = false;
    bool anyWritten = false;
    std::uint32_t ran = 0;
    for (std::uint32_t i = 0; i < sections && !fileFailed; ++i) {
        trace.current = i;
        trace.written = false;
        finishWith(&memberArgs[i], &memberResults[i], writeHandedOverTrace, &trace);
        ++ran;
        fileFailed = memberResults[i].operationResult == kFileError && !trace.written;
        anyWritten = anyWritten || trace.written;
    }
    if (turbo) {
        records.members = ran;
    } else if (!fileFailed && memberResults[0].operationResult != QOM_RESULT_SUCCESS) {
        return memberResults[0].operationResult;
    }
    if (trace.stream != nullptr) {
        fileFailed = fileFailed || !streamSectionsBefore(trace, sections) || !stream.commit();
    } else if (!fileFailed && !anyWritten) {
        // No trace was handed over (no member traced): the file holds the empty sections, as it would
        // otherwise.
        fileFailed = !writeTraceFile(trace);
    }
    if (fileFailed) {
        std::printf(trace.cannotCreate ? row.cannotCreate : row.cannotWrite, fileName);
        return kFileError;
    }
    std::printf(row.created, fileName);
    reportFileWritten(context, fileName);
    return QOM_RESULT_SUCCESS;
}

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
    // The data subcommands share one result record: FinishTrace is told by its turbo operation.
    if constexpr (std::is_same_v<Result, QomFinishTraceResult>) {
        const FinishTraceWithFunction finishWith =
            row.turboCode == TURBO_OP_FINISH_TRACE ? finishTraceWithFunction() : nullptr;
        if (finishWith != nullptr) {
            return finishTraceToFile(finishWith, context, turbo, args, records, sections, fileName);
        }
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
