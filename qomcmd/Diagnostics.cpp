// Diagnostics for a subcommand word that finds nothing (see Diagnostics.h).
#include "Diagnostics.h"

#include "AsciiCase.h"
#include "CommandTable.h"
#include "Dispatch.h"
#include "EditDistance.h"
#include "HostPrivilege.h"
#include "Output.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr std::size_t kMostSuggestions = 3;

// Scans the table up to its entry with a null name. A level that the table does not name is
// printed as the bare number, so the message still carries it.
std::string privilegeText(int privilege) {
    for (const NamedValue* entry = qomPrivilegeEnumStrTable; entry->name != nullptr; ++entry) {
        if (entry->value == privilege) {
            return std::string(entry->name) + " (" + std::to_string(privilege) + ")";
        }
    }
    return std::to_string(privilege);
}

// Every record a word may name: Help, the always-listed ones and the privileged ones.
template <class Visit> void forEachRecord(Visit visit) {
    visit(helpRecord());
    for (const SubcommandRecord& record : alwaysListedRecords()) {
        visit(record);
    }
    for (const SubcommandRecord& record : privilegedRecords()) {
        visit(record);
    }
}

const SubcommandRecord* findPrivilegedRecord(const char* word) {
    for (const SubcommandRecord& record : privilegedRecords()) {
        if (equalsIgnoringCase(record.name, word)) {
            return &record;
        }
    }
    return nullptr;
}

// The lowest privilege level at which the record is offered for this run's target, or 0.
int neededPrivilege(const SubcommandRecord& record, CommandContext* context) {
    // Asks the record's own availability check at each level in ascending order, so the first hit
    // is the lowest. This relies on the levels being consecutive integers. For records checked
    // through deviceCapability, each step changes the privilege and therefore replaces the
    // capabilities cached in the context.
    for (int privilege = QOM_PRIVILEGE_USER; privilege <= QOM_PRIVILEGE_FACTORY; ++privilege) {
        if (record.availability(privilege, context) == kCapabilityAvailable) {
            return privilege;
        }
    }
    return 0;
}

void diagnosePrivilege(CommandContext* context, const SubcommandRecord& record) {
    const int host = hostPrivilege();
    const int inEffect = privilegeForListing(context);
    const std::string hostText = privilegeText(host);
    // Stays empty when host and target agree; otherwise the message must say which level decided
    // the listing, since the host's level alone would not explain the refusal.
    const std::string drive =
        inEffect != host ? "; the target's own privilege " + privilegeText(inEffect) + " applies" : "";
    // Zero means that no level offers the record, so naming a level to reach would mislead and the
    // second message is used instead.
    if (const int needed = neededPrivilege(record, context); needed != 0) {
        printDiagnostic(context, "%s needs privilege %s or higher; the host has %s%s", record.name,
                        privilegeText(needed).c_str(), hostText.c_str(), drive.c_str());
        return;
    }
    char target[QOM_DEVICE_REFERENCE_SIZE] = {};
    // The return value is not needed: an absent target leaves the field empty, which selects the
    // wording without a target below.
    readListingTarget(context, target);
    printDiagnostic(context, "%s is not offered for %s at any privilege; the host has %s%s", record.name,
                    target[0] != '\0' ? target : "a host without a target", hostText.c_str(), drive.c_str());
}

std::string joinedAlternatives(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Testing the first index before the last keeps a single name free of a separator. Three
        // names give "a, b or c", two give "a or b", and an empty list gives an empty string.
        text += i == 0 ? "" : (i + 1 == names.size() ? " or " : ", ");
        text += names[i];
    }
    return text;
}

} // namespace

std::size_t nameDistance(const std::string& a, const std::string& b) {
    // The casts to unsigned char matter because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 can become.
    return movra::editDistance(std::string_view(a), std::string_view(b), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::vector<std::string> closestSubcommands(const char* word) {
    // A typo changes a few letters: at most a third of the word, and at least one.
    const std::size_t farthest = std::max<std::size_t>(1, std::strlen(word) / 3);
    std::size_t best = farthest + 1;
    std::vector<std::string> names;
    forEachRecord([&](const SubcommandRecord& record) {
        const std::size_t distance = nameDistance(word, record.name);
        if (distance > farthest) {
            return;
        }
        if (distance < best) {
            best = distance;
            names.clear();
        }
        if (distance == best && names.size() < kMostSuggestions) {
            names.emplace_back(record.name);
        }
    });
    return names;
}

void diagnoseUnlistedSubcommand(CommandContext* context, const char* word) {
    if (const SubcommandRecord* record = findPrivilegedRecord(word)) {
        diagnosePrivilege(context, *record);
        return;
    }
    const std::vector<std::string> names = closestSubcommands(word);
    if (names.empty()) {
        printDiagnostic(context, "%s: no such subcommand; \"qomcmd help\" lists them", word);
    } else {
        printDiagnostic(context, "%s: no such subcommand; did you mean %s? \"qomcmd help\" lists them", word,
                        joinedAlternatives(names).c_str());
    }
}
