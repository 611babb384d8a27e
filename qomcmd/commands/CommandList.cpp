// The command list of one run (see CommandList.h).
#include "commands/CommandList.h"

#include "base/AsciiCase.h"
#include "commands/Availability.h"
#include "commands/CommandTable.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cstring>

bool namesHelp(const char* word) {
    return word != nullptr && (equalsIgnoringCase(word, "help") || std::strcmp(word, "--help") == 0 ||
                               std::strcmp(word, "-h") == 0);
}

const char* subcommandWord(const CommandContext* context) {
    return context->subcommandIndex < context->wordCount ? context->words[context->subcommandIndex] : nullptr;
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
