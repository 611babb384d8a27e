// Completion candidates from the subcommand table (see Completion.h).
#include "entry/Completion.h"

#include "base/AsciiCase.h"
#include "base/HostPrivilege.h"
#include "commands/Availability.h"
#include "commands/CommandList.h"
#include "commands/CommandTable.h"
#include "commands/Help.h"
#include "fleet/FleetDevices.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kDeviceReference = "DeviceReference";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           startsWithIgnoringCase(std::string(text).c_str(), std::string(prefix).c_str());
}

void offer(std::string_view candidate, std::string_view typed) {
    if (startsWith(candidate, typed)) {
        std::printf("%.*s\n", static_cast<int>(candidate.size()), candidate.data());
    }
}

const HelpTopic* findTopic(std::string_view name) {
    for (const HelpTopic& topic : helpTopics()) {
        if (name == topic.name) {
            return &topic;
        }
    }
    return nullptr;
}

bool isGiven(CommandContext* context, const std::string& name, int current) {
    for (int i = context->subcommandIndex + 1; i < current; ++i) {
        const char* word = context->words[i];
        if (startsWithIgnoringCase(word, name.c_str()) && word[name.size()] == '=') {
            return true;
        }
    }
    return false;
}

// The names of the subcommands the privilege in effect offers, and for help the topics too.
void offerSubcommands(CommandContext* context, std::string_view typed, bool topicsToo) {
    for (int i = 0; context->commandList[i] != nullptr; ++i) {
        offer(context->commandList[i]->name, typed);
    }
    for (const HelpTopic& topic : helpTopics()) {
        if (topicsToo) {
            offer(topic.name, typed);
        }
    }
}

// Whether the record is offered for a command line naming this device (what the listing would decide for it).
bool offeredFor(const SubcommandRecord& record, CommandContext* context, const std::string& reference) {
    std::string program = context->words[0];
    std::string subcommand = record.name;
    std::string target = "target=" + reference;
    char* words[] = {program.data(), subcommand.data(), target.data(), nullptr};
    CommandContext device{};
    device.wordCount = 3;
    device.words = words;
    device.subcommandIndex = 1;
    return record.availability(privilegeForListing(&device), &device) == kCapabilityAvailable;
}

// The references of the devices the subcommand is offered for, at the privilege that decides for each.
void offerDevices(const SubcommandRecord& record, CommandContext* context, const std::string& name,
                  std::string_view typed) {
    for (const FleetDevice& device : listFleet(0).devices) {
        const std::string candidate = name + "=" + device.reference;
        if (startsWith(candidate, typed) && offeredFor(record, context, device.reference)) {
            offer(candidate, typed);
        }
    }
}

void offerValues(const SubcommandRecord& record, CommandContext* context, std::string_view typed) {
    const std::size_t equals = typed.find('=');
    const std::string name(typed.substr(0, equals));
    for (const SynopsisArgument& argument : synopsisArguments(record.helpText)) {
        if (argument.placeholder == kDeviceReference &&
            equalsIgnoringCase(argument.name.c_str(), name.c_str())) {
            offerDevices(record, context, argument.name, typed);
        }
        const HelpTopic* topic = findTopic(argument.placeholder);
        if (topic == nullptr || !equalsIgnoringCase(argument.name.c_str(), name.c_str())) {
            continue;
        }
        const int shown = shownEntryCount(*topic, hostPrivilege());
        for (int i = 0; i < shown; ++i) {
            offer(argument.name + "=" + topic->values[i].name, typed);
        }
    }
}

} // namespace

std::vector<SynopsisArgument> synopsisArguments(const char* helpText) {
    std::vector<SynopsisArgument> arguments;
    const std::string_view text(helpText);
    const std::size_t start = text.find("Synopsis:\n");
    if (start == std::string_view::npos) {
        return arguments;
    }
    // The synopsis lines are the indented lines after "Synopsis:".
    std::size_t line = start + std::strlen("Synopsis:\n");
    while (line < text.size() && text.substr(line, 2) == "  ") {
        const std::size_t end = std::min(text.find('\n', line), text.size());
        const std::string_view synopsis = text.substr(line, end - line);
        for (std::size_t at = synopsis.find("=<"); at != std::string_view::npos;
             at = synopsis.find("=<", at + 2)) {
            std::size_t nameStart = at;
            while (nameStart > 0 && std::isalnum(static_cast<unsigned char>(synopsis[nameStart - 1]))) {
                --nameStart;
            }
            const std::size_t close = synopsis.find('>', at);
            if (nameStart == at || close == std::string_view::npos) {
                continue;
            }
            SynopsisArgument argument{std::string(synopsis.substr(nameStart, at - nameStart)),
                                      std::string(synopsis.substr(at + 2, close - at - 2))};
            bool known = false;
            for (const SynopsisArgument& seen : arguments) {
                known = known || seen.name == argument.name;
            }
            if (!known) {
                arguments.push_back(argument);
            }
        }
        line = end + 1;
    }
    return arguments;
}

int runCompletion(CommandContext* context, const std::vector<std::string>& leadingOptions) {
    const int current = context->wordCount - 1;
    if (current < context->subcommandIndex) {
        return 0;
    }
    const std::string typed = context->words[current];
    buildCommandList(context);
    if (current == context->subcommandIndex) {
        for (const std::string& option : leadingOptions) {
            if (!typed.empty() && typed[0] == '-') {
                offer(option, typed);
            }
        }
        offerSubcommands(context, typed, false);
        return 0;
    }
    const char* word = context->words[context->subcommandIndex];
    const SubcommandRecord* record = namesHelp(word) ? &helpRecord() : cmdLookup(context->commandList, word);
    if (record == nullptr) {
        return 0;
    }
    if (typed.find('=') != std::string::npos) {
        offerValues(*record, context, typed);
        return 0;
    }
    if (record == &helpRecord() && current == context->subcommandIndex + 1) {
        offerSubcommands(context, typed, true);
    }
    for (const SynopsisArgument& argument : synopsisArguments(record->helpText)) {
        if (!isGiven(context, argument.name, current)) {
            offer(argument.name + "=", typed);
        }
    }
    return 0;
}
