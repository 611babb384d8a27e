// Hints for a subcommand word that finds nothing (see Hints.h).
#include "entry/Hints.h"

#include "base/Arguments.h"
#include "base/AsciiCase.h"
#include "base/HostPrivilege.h"
#include "commands/Availability.h"
#include "commands/CommandTable.h"
#include "EditDistance.h"
#include "entry/LeadingOptions.h"
#include "output/Output.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kMostSuggestions = 3;
constexpr const char* kTargetName = "target";
constexpr std::string_view kOutputsHeading = "Outputs:";
constexpr std::string_view kAnyName = "<name>=";
constexpr bool kTypoOnly = true;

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
    const std::string drive =
        inEffect != host ? "; the target's own privilege " + privilegeText(inEffect) + " applies" : "";
    if (const int needed = neededPrivilege(record, context); needed != 0) {
        printDiagnostic(context, "%s needs privilege %s or higher; the host has %s%s", record.name,
                        privilegeText(needed).c_str(), hostText.c_str(), drive.c_str());
        return;
    }
    char target[QOM_DEVICE_REFERENCE_SIZE] = {};
    readListingTarget(context, target);
    printDiagnostic(context, "%s is not offered for %s at any privilege; the host has %s%s", record.name,
                    target[0] != '\0' ? target : "a host without a target", hostText.c_str(), drive.c_str());
}

std::string joinedAlternatives(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "" : (i + 1 == names.size() ? " or " : ", ");
        text += names[i];
    }
    return text;
}

} // namespace

std::size_t nameDistance(const std::string& a, const std::string& b) {
    return movra::editDistance(std::string_view(a), std::string_view(b), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

namespace {

// A typo changes a few letters: at most a third of the word, and at least one.
std::size_t farthestTypo(const std::string& word) {
    return std::max<std::size_t>(1, word.size() / 3);
}

} // namespace

std::string closestName(const std::string& word, const std::vector<std::string>& names,
                        std::size_t farthest) {
    std::size_t best = 0;
    std::string closest;
    for (const std::string& name : names) {
        const std::size_t distance = nameDistance(word, name);
        if (distance <= farthest && (closest.empty() || distance < best)) {
            best = distance;
            closest = name;
        }
    }
    return closest;
}

// The argument names a record's help documents (its synopsis and parameters: every name=<...> before
// "Outputs:"), and whether it takes any name=value at all ("<name>=<value>").
struct DocumentedArguments {
    std::vector<std::string> names;
    bool anyName = false;
};

DocumentedArguments documentedArguments(const SubcommandRecord& record) {
    DocumentedArguments documented;
    std::string_view text = record.helpText != nullptr ? record.helpText : "";
    text = text.substr(0, text.find(kOutputsHeading));
    documented.anyName = text.find(kAnyName) != std::string_view::npos;
    const auto isNameCharacter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t equals = text.find('='); equals != std::string_view::npos;
         equals = text.find('=', equals + 1)) {
        std::size_t start = equals;
        while (start > 0 && isNameCharacter(text[start - 1])) {
            --start;
        }
        const bool standsAlone =
            start == 0 || text[start - 1] == ' ' || text[start - 1] == '[' || text[start - 1] == '|';
        if (start < equals && standsAlone) {
            documented.names.emplace_back(text.substr(start, equals - start));
        }
    }
    return documented;
}

void hintUnknownArguments(CommandContext* context, const SubcommandRecord& record, bool typosOnly) {
    const char* subcommand = record.name;
    const DocumentedArguments documented = documentedArguments(record);
    if (documented.anyName) {
        return;
    }
    std::vector<std::string> asked = askedArgumentNames(context);
    for (const std::string& name : documented.names) {
        if (std::none_of(asked.begin(), asked.end(), [&](const std::string& known) {
                return equalsIgnoringCase(known.c_str(), name.c_str());
            })) {
            asked.push_back(name);
        }
    }
    std::vector<std::string> hinted;
    for (int i = context->subcommandIndex + 1; i < context->wordCount; ++i) {
        const char* word = context->words[i];
        const char* equals = word != nullptr ? std::strchr(word, '=') : nullptr;
        if (equals == nullptr || equals == word) {
            continue;
        }
        const std::string name(word, equals);
        const auto same = [&](const std::string& other) {
            return equalsIgnoringCase(other.c_str(), name.c_str());
        };
        if (std::any_of(asked.begin(), asked.end(), same) ||
            std::any_of(hinted.begin(), hinted.end(), same)) {
            continue;
        }
        hinted.push_back(name);
        const std::string typo = closestName(name, asked, farthestTypo(name));
        if (typosOnly && typo.empty()) {
            continue;
        }
        if (asked.empty()) {
            printDiagnostic(context, "%s= is not an argument of %s, which takes none", name.c_str(),
                            subcommand);
        } else if (!typo.empty()) {
            printDiagnostic(context, "%s= is not an argument of %s; did you mean %s=?", name.c_str(),
                            subcommand, typo.c_str());
        } else {
            printDiagnostic(context,
                            "%s= is not an argument of %s; the nearest it takes is %s=", name.c_str(),
                            subcommand, closestName(name, asked, SIZE_MAX).c_str());
        }
    }
}

std::vector<std::string> closestSubcommands(const char* word) {
    const std::size_t farthest = farthestTypo(word);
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
        // The listing follows the target's privilege: a misspelt target= leaves the host's alone.
        if (getArg(context, kTargetName) == nullptr) {
            beginAskedArguments(context);
            getArg(context, kTargetName);
            hintUnknownArguments(context, *record, kTypoOnly);
        }
        diagnosePrivilege(context, *record);
        return;
    }
    // A misspelt option before the subcommand is taken for the subcommand.
    if (word[0] == '-') {
        const std::string option = closestName(word, leadingOptionWords(), farthestTypo(word));
        if (!option.empty() && option != word) {
            printDiagnostic(context, "%s: no such option or subcommand; did you mean %s?", word,
                            option.c_str());
            return;
        }
    }
    const std::vector<std::string> names = closestSubcommands(word);
    if (names.empty()) {
        printDiagnostic(context, "%s: no such subcommand; \"qomcmd help\" lists them", word);
    } else {
        printDiagnostic(context, "%s: no such subcommand; did you mean %s? \"qomcmd help\" lists them", word,
                        joinedAlternatives(names).c_str());
    }
}
