// The help system: overview, subcommand help with its linked topics, topics, everything; and Run.
#include "commands/Help.h"

#include "base/AsciiCase.h"
#include "base/HostPrivilege.h"
#include "commands/CommandList.h"
#include "commands/CommandTable.h"
#include "commands/Handlers.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSeparator = "\n========================================\n";
// Hosts of privilege 1 and 2 see only the first entries of SanitizeType; the ones they may not use follow.
constexpr int kSanitizeTypesShownToLowHosts = 8;

// What this run of help may show.
struct HelpView {
    int hostPrivilege;
};

void printEntries(const HelpTopic& topic, const HelpView& view) {
    const int shown = shownEntryCount(topic, view.hostPrivilege);
    for (int i = 0; i < shown; ++i) {
        std::printf("  %-21s %s\n", topic.values[i].name, topic.values[i].description);
    }
}

void printTopic(const HelpTopic& topic, const HelpView& view) {
    std::printf("%s -- %s\n", topic.name, topic.description);
    printEntries(topic, view);
}

const HelpTopic* findTopic(const char* name) {
    for (const HelpTopic& topic : helpTopics()) {
        if (equalsIgnoringCase(topic.name, name)) {
            return &topic;
        }
    }
    return nullptr;
}

void printOverview(CommandContext* context) {
    std::printf("VRK Version : %s\n", qomGetVersion());
    char hostName[QOM_HOST_NAME_SIZE] = {};
    std::uint32_t majorName = 0;
    std::uint32_t minorName = 0;
    std::uint64_t version = 0;
    qomGetSystemName(&majorName, &minorName, &version, hostName);
    hostName[sizeof hostName - 1] = '\0';
    std::printf("Host Name   : %s\n", hostName);
    char defaultPath[QOM_PATH_SIZE] = {};
    qomGetDefaultPath(defaultPath);
    defaultPath[sizeof defaultPath - 1] = '\0';
    std::printf("Default Path: %s\n", defaultPath);
    std::printf("Subcommands:\n");
    for (int i = 0; context->commandList[i] != nullptr; ++i) {
        std::printf("  %-21s %s\n", context->commandList[i]->name, context->commandList[i]->summary);
    }
    std::printf("\nNamed Values:\n");
    for (const HelpTopic& topic : helpTopics()) {
        std::printf("  %-21s %s\n", topic.name, topic.description);
    }
    std::printf("\n");
}

void printEverything(CommandContext* context, const HelpView& view) {
    printOverview(context);
    for (int i = 0; context->commandList[i] != nullptr; ++i) {
        std::printf("%s", kSeparator);
        std::printf("\n%s\n", context->commandList[i]->helpText);
    }
    std::printf("\nNamed Values:\n");
    for (const HelpTopic& topic : helpTopics()) {
        std::printf("%s", kSeparator);
        std::printf("\n");
        printTopic(topic, view);
    }
    std::printf("\n");
}

void printSubcommandHelp(const SubcommandRecord& record, const char* word, const HelpView& view) {
    std::printf("\n%s\n", record.helpText);
    for (const HelpTopicLink& link : helpTopicLinks()) {
        if (!equalsIgnoringCase(link.subcommand, word)) {
            continue;
        }
        for (const HelpTopic& topic : helpTopics()) {
            if (equalsIgnoringCase(topic.name, link.topic)) {
                std::printf("\n");
                printTopic(topic, view);
            }
        }
    }
}

} // namespace

int shownEntryCount(const HelpTopic& topic, int hostPrivilege) {
    int count = 0;
    while (topic.values[count].name != nullptr) {
        ++count;
    }
    const bool lowHost = hostPrivilege == QOM_PRIVILEGE_USER || hostPrivilege == QOM_PRIVILEGE_ADMIN;
    if (lowHost && std::strcmp(topic.name, "SanitizeType") == 0) {
        return std::min(count, kSanitizeTypesShownToLowHosts);
    }
    return count;
}

int cmdHelp(int count, char** words, CommandContext* context) {
    const HelpView view{hostPrivilege()};

    if (count < 2) {
        printOverview(context);
        return 0;
    }
    const char* word = words[1];
    if (equalsIgnoringCase(word, "everything")) {
        printEverything(context, view);
    } else if (const SubcommandRecord* record = cmdLookup(context->commandList, word)) {
        printSubcommandHelp(*record, word, view);
    } else if (const HelpTopic* topic = findTopic(word)) {
        std::printf("\n");
        printTopic(*topic, view);
    } else {
        std::printf("help: no command or topic: %s\n", word);
    }
    return 0;
}

int cmdRun(int, char**, CommandContext*) {
    std::printf("Run command is not implemented yet\n");
    return 2;
}
