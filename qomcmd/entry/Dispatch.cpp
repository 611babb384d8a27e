// The entry sequence and the dispatch to a handler (see Dispatch.h).
#include "entry/Dispatch.h"

#include "base/Arguments.h"
#include "base/InventoryDiagnosis.h"
#include "base/Versions.h"
#include "commands/CommandList.h"
#include "commands/CommandTable.h"
#include "entry/Completion.h"
#include "entry/Hints.h"
#include "entry/LeadingOptions.h"
#include "output/JsonOutput.h"
#include "output/Output.h"
#include "vrk/vrk.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kLogFileName = "vrklogfile.txt";

void printUsage(const char* program) {
    std::printf("Usage: %s [-v] subcmd [name=value ...]\n", program);
    std::printf("       %s help [subcmd]\n", program);
}

void printVersions() {
    std::printf("qomcmd %s\n", programVersion());
    std::printf("library %s\n", qomGetVersion());
    std::printf("interface %s\n", interfaceVersion().c_str());
}

void openLibraryLog() {
    QomOpenLogArgs arguments{};
    QomOpenLogResult result{};
    std::snprintf(arguments.filename, sizeof arguments.filename, "%s", kLogFileName);
    qomApiOpenLog(&arguments, &result);
    if (result.operationResult != QOM_RESULT_SUCCESS) {
        std::printf("Log open failed: %s\n", qomOperationResultToString(result.operationResult));
        const std::string reason = fileFailureReason(QOM_OWN_FILE_LOG);
        if (!reason.empty()) {
            std::fprintf(stderr, "qomcmd: %s\n", reason.c_str());
        }
    }
}

void closeLibraryLog() {
    const QomCloseLogArgs arguments{};
    QomCloseLogResult result{};
    qomApiCloseLog(&arguments, &result);
}

const char* programName(const CommandContext* context) {
    return context->wordCount > 0 && context->words[0] != nullptr ? context->words[0] : "qomcmd";
}

// Steps of the entry sequence up to the dispatch; a value is the exit code of a run that ends here.
int runSequence(CommandContext* context, const LeadingOptions& options) {
    const int words = context->wordCount - 1 - options.added;
    if (options.version) {
        printVersions();
        return 0;
    }
    if (words <= 0) {
        printUsage(programName(context));
        return 0;
    }
    if (words > kMaxWordsAfterProgram) {
        std::printf("ERROR: Too many words: %d follow the program name, at most %d are accepted\n", words,
                    kMaxWordsAfterProgram);
        return 2;
    }
    const char* word = subcommandWord(context);
    if (word == nullptr || std::strchr(word, '=') != nullptr) {
        std::printf("ERROR: Missing subcommand\n");
        printUsage(programName(context));
        return 2;
    }
    // A dry run writes no file, the library log included.
    if (context->dryRun) {
        closeLibraryLog();
    } else {
        openLibraryLog();
    }
    buildCommandList(context);
    return dispatchSubcommand(context);
}

} // namespace

int runCommandLine(int wordCount, char** words) {
    CommandContext context{};
    context.wordCount = wordCount;
    context.words = words;
    const LeadingOptions options = readLeadingOptions(&context);
    if (options.complete) {
        return finishOutput(runCompletion(&context, leadingOptionWords()));
    }
    const std::unique_ptr<OutputForm> form = options.json ? makeJsonOutput(&context) : makeTextOutput();
    context.output = form.get();
    return form->finish(runSequence(&context, options));
}

int dispatchSubcommand(CommandContext* context) {
    char* vector[kCommandListSlots] = {};
    const int count = context->wordCount - context->subcommandIndex;
    for (int i = 0; i < count && i < kCommandListSlots - 1; ++i) {
        vector[i] = context->words[context->subcommandIndex + i];
    }
    const SubcommandRecord* record =
        namesHelp(vector[0]) ? &helpRecord() : cmdLookup(context->commandList, vector[0]);
    if (record == nullptr) {
        std::printf("%s: subcommand not found\n", vector[0]);
        diagnoseUnlistedSubcommand(context, vector[0]);
        return 2;
    }
    beginAskedArguments(context);
    const int code = record->handler(count, vector, context);
    if (record != &helpRecord()) {
        hintUnknownArguments(context, *record);
    }
    return code;
}
