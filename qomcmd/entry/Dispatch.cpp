// The entry sequence, the command list of one run and the dispatch to a handler (see Dispatch.h).
#include "entry/Dispatch.h"

#include "base/Arguments.h"
#include "base/AsciiCase.h"
#include "base/HostPrivilege.h"
#include "base/InventoryDiagnosis.h"
#include "base/Versions.h"
#include "commands/CommandTable.h"
#include "entry/Completion.h"
#include "entry/Hints.h"
#include "output/JsonOutput.h"
#include "output/Output.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kLogFileName = "vrklogfile.txt";

// What the words before the subcommand ask for.
struct LeadingOptions {
    bool json;
    bool dryRun;
    bool version;
    bool verbose;  // -v: argument traces print
    bool complete; // the hidden --complete: the words after it are a command line being typed
    int added;     // the words that are options beyond -v; the rules that count words do not count them
};

struct LeadingOption {
    const char* word;
    bool LeadingOptions::*flag;
};

// The options that may stand before the subcommand word, in any order, each once.
constexpr LeadingOption kLeadingOptions[] = {
    {"--json", &LeadingOptions::json},
    {"--dry-run", &LeadingOptions::dryRun},
    {"--version", &LeadingOptions::version},
    {"-v", &LeadingOptions::verbose},
};

constexpr const char* kCompleteWord = "--complete";

// Reads the leading options and sets the subcommand index at the first word after them.
LeadingOptions readLeadingOptions(CommandContext* context) {
    LeadingOptions options{};
    int index = 1;
    for (; index < context->wordCount; ++index) {
        if (std::strcmp(context->words[index], kCompleteWord) == 0) {
            options.complete = true;
            continue;
        }
        const LeadingOption* found = nullptr;
        for (const LeadingOption& option : kLeadingOptions) {
            if (std::strcmp(context->words[index], option.word) == 0 && !(options.*option.flag)) {
                found = &option;
            }
        }
        if (found == nullptr) {
            break;
        }
        options.*found->flag = true;
        options.added += found->flag != &LeadingOptions::verbose;
    }
    context->subcommandIndex = index;
    if (options.verbose || options.dryRun) {
        context->verbosity = kVerbosityTrace;
    }
    context->dryRun = options.dryRun;
    return options;
}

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

const char* subcommandWord(const CommandContext* context) {
    return context->subcommandIndex < context->wordCount ? context->words[context->subcommandIndex] : nullptr;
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

std::vector<std::string> leadingOptionWords() {
    std::vector<std::string> words{"--help", "-h"};
    for (const LeadingOption& option : kLeadingOptions) {
        words.emplace_back(option.word);
    }
    return words;
}

bool namesHelp(const char* word) {
    return word != nullptr && (equalsIgnoringCase(word, "help") || std::strcmp(word, "--help") == 0 ||
                               std::strcmp(word, "-h") == 0);
}

int readListingTarget(CommandContext* context, char* field) {
    std::memset(field, 0, QOM_DEVICE_REFERENCE_SIZE);
    const char* value = getArg(context, "target");
    if (value == nullptr) {
        return 1;
    }
    const std::size_t length = std::strlen(value);
    std::memcpy(field, value, std::min<std::size_t>(length, QOM_DEVICE_REFERENCE_SIZE - 1));
    return length < QOM_DEVICE_REFERENCE_SIZE ? 0 : 1;
}

int privilegeForListing(CommandContext* context) {
    QomGetDrivePrivilegeArgs arguments{};
    if (readListingTarget(context, arguments.target) != 0) {
        return hostPrivilege();
    }
    char members[QOM_MAX_TURBO_MEMBERS][QOM_DEVICE_REFERENCE_SIZE] = {};
    TurboQuery query{};
    std::memcpy(query.target, arguments.target, sizeof query.target);
    for (int i = 0; i < QOM_MAX_TURBO_MEMBERS; ++i) {
        query.members[i] = members[i];
    }
    if (qomApiGetPcieFromTurbo(&query) == 0) {
        std::memcpy(arguments.target, members[0], sizeof arguments.target);
        arguments.target[sizeof arguments.target - 1] = '\0';
    }
    QomGetDrivePrivilegeResult result{};
    qomApiGetDrivePrivilege(&arguments, &result);
    const int privilege = static_cast<int>(result.drivePrivilege);
    return privilege != 0 ? privilege : hostPrivilege();
}

int deviceCapability(int privilege, CommandContext* context, std::uint32_t QomCapabilities::*capability) {
    if (!context->capabilitiesKnown || context->capabilitiesPrivilege != privilege) {
        char target[QOM_DEVICE_REFERENCE_SIZE];
        readListingTarget(context, target);
        context->capabilities = QomCapabilities{};
        qomGetDeviceCapabilities(privilege, target, &context->capabilities);
        context->capabilitiesKnown = true;
        context->capabilitiesPrivilege = privilege;
    }
    return static_cast<int>(context->capabilities.*capability);
}

void buildCommandList(CommandContext* context) {
    int used = 0;
    context->commandList[used++] = &helpRecord();
    for (const SubcommandRecord& record : alwaysListedRecords()) {
        context->commandList[used++] = &record;
    }
    int privilege = privilegeForListing(context);
    if (namesHelp(subcommandWord(context))) {
        privilege = std::max(privilege, findHighestDrivePrivilege());
    }
    for (const SubcommandRecord& record : privilegedRecords()) {
        if (record.availability(privilege, context) == kCapabilityAvailable) {
            context->commandList[used++] = &record;
        }
    }
    context->commandList[used] = nullptr;
    std::stable_sort(context->commandList + 1, context->commandList + used,
                     [](const SubcommandRecord* a, const SubcommandRecord* b) {
                         return compareIgnoringCase(a->name, b->name) < 0;
                     });
}

const SubcommandRecord* cmdLookup(const SubcommandRecord* const* commandList, const char* word) {
    for (int i = 0; commandList[i] != nullptr; ++i) {
        if (equalsIgnoringCase(commandList[i]->name, word)) {
            return commandList[i];
        }
    }
    return nullptr;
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
