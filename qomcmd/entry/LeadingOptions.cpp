// The options before the subcommand word (see LeadingOptions.h).
#include "entry/LeadingOptions.h"

#include "output/Output.h"

#include <cstring>

namespace {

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

} // namespace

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
            // The flag test takes each word of the table once: in "--json --json" the second
            // --json matches nothing, so the loop stops there and that word becomes the subcommand
            // word. --complete is handled above and may be repeated.
            if (std::strcmp(context->words[index], option.word) == 0 && !(options.*option.flag)) {
                found = &option;
            }
        }
        if (found == nullptr) {
            break;
        }
        options.*found->flag = true;
        // -v and --complete stay out of the count: for "-v --json X" added is 1 while the
        // subcommand index is 3.
        options.added += found->flag != &LeadingOptions::verbose;
    }
    // When nothing but options was typed, this index equals wordCount and there is no word at it.
    context->subcommandIndex = index;
    if (options.verbose || options.dryRun) {
        context->verbosity = kVerbosityTrace;
    }
    context->dryRun = options.dryRun;
    return options;
}

std::vector<std::string> leadingOptionWords() {
    // The help words are not in the table, so readLeadingOptions stops at them and leaves them as
    // the subcommand word.
    std::vector<std::string> words{"--help", "-h"};
    for (const LeadingOption& option : kLeadingOptions) {
        words.emplace_back(option.word);
    }
    return words;
}
