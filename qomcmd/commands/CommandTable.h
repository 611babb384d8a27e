// commands/: the subcommand table, the availability rules and the command list of one run, and the handlers
// of the device, file, image and target-free subcommands (Help among them). Uses fleet/, output/ and base/.
//
// The constant tables of qomcmd: every subcommand record (name, handler, availability rule, summary, help
// text), the help topics over the library's named-value tables, and the links from subcommands to topics.
#pragma once

#include "base/Command.h"

#include <span>

struct NamedValue;

// Always slot 0 of the command list.
const SubcommandRecord& helpRecord();
// Listed in every run after Help (Run only).
std::span<const SubcommandRecord> alwaysListedRecords();
// The records whose availability the privilege level decides, in their stored order.
std::span<const SubcommandRecord> privilegedRecords();

struct HelpTopic {
    const char* name;
    const char* description;
    const NamedValue* values; // the library's table, ended by an entry with a null name
};

struct HelpTopicLink {
    const char* subcommand;
    const char* topic;
};

std::span<const HelpTopic> helpTopics();
std::span<const HelpTopicLink> helpTopicLinks();
