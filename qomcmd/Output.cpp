// The text form of the output and the functions handlers call (see Output.h).
#include "Output.h"

#include "InventoryDiagnosis.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void printPairs(const NameValueVector* vector, const char* format) {
    for (std::uint32_t i = 0; i < vector->count; ++i) {
        std::printf(format, vector->pairs[i].name, vector->pairs[i].value);
    }
}

class TextOutput final : public OutputForm {
public:
    void invocation(const char* operation, NameValueVector* arguments) override {
        if (arguments == nullptr) {
            std::printf("%s: args formatter returned NULL\n", operation);
            return;
        }
        std::printf("Invoke %s\n", operation);
        printPairs(arguments, "  %28s = %s\n");
        nvvDestruct(arguments);
    }

    void results(const char* operation, NameValueVector* results) override {
        if (results == nullptr) {
            std::printf("%s: result formatter returned NULL\n", operation);
            return;
        }
        std::printf("Results for %s\n", operation);
        printPairs(results, "  %34s = %s\n");
        nvvDestruct(results);
    }

    void resultPair(const char* operation, NameValueVector* first, NameValueVector* second) override {
        if (first == nullptr || second == nullptr) {
            std::printf("%s: result formatter returned NULL\n", operation);
        } else {
            std::printf("\nResults for %s\n\n", operation);
            const std::uint32_t lines = first->count < second->count ? first->count : second->count;
            for (std::uint32_t i = 0; i < lines; ++i) {
                std::printf("%36s = %-26s | %36s = %s\n", first->pairs[i].name, first->pairs[i].value,
                            second->pairs[i].name, second->pairs[i].value);
            }
        }
        nvvDestruct(first);
        nvvDestruct(second);
    }

    void memberResults(const MemberResults& members) override {
        if (members.layout == TurboOutput::Paired && members.memberCount >= 2) {
            // Fetched in a statement of its own because C++ does not fix the order in which
            // arguments are evaluated; this way member 0 is formatted before member 1.
            NameValueVector* first = members.member(0);
            resultPair(members.operation, first, members.member(1));
        } else {
            results(members.operation, members.combined());
        }
    }

    void status(const char* label, std::uint32_t operationResult) override {
        std::printf("%28s = %s\n", label, qomOperationResultToString(operationResult));
    }

    void target(const char* target) override { std::printf("%28s = %s\n", "target", target); }

    // This and the empty functions below are events the text form has no line for. For some the
    // text is already printed elsewhere: writeExposition names the file, printDryRunPlan prints
    // the plan and printDiagnostic writes to standard error.
    void fileWritten(const char*) override {}

    void plan(const char*, const std::vector<std::string>&) override {}

    void listingTotal(std::uint32_t, std::uint32_t) override {}

    void diagnostic(const std::string&) override {}

    int finish(int exitCode) override { return finishOutput(exitCode); }
};

// The first result of a run that names an inventory the library could not use explains it on standard error.
void diagnoseUnreadableInventory(CommandContext* context, const NameValueVector* results) {
    static bool diagnosed = false;
    for (std::uint32_t i = 0; results != nullptr && i < results->count && !diagnosed; ++i) {
        const NameValuePair& pair = results->pairs[i];
        for (const std::uint32_t code : {QOM_RESULT_INVENTORY_MISSING, QOM_RESULT_INVENTORY_MALFORMED}) {
            if (std::strcmp(pair.name, "operationResult") == 0 &&
                std::strcmp(pair.value, qomOperationResultToString(code)) == 0) {
                diagnosed = true;
                printDiagnostic(context, "%s", diagnoseInventory(code).c_str());
            }
        }
    }
}

} // namespace

std::unique_ptr<OutputForm> makeTextOutput() {
    return std::make_unique<TextOutput>();
}

// Falls back to the static text form while the context has no output set, so the functions below
// work at any time.
OutputForm& outputForm(CommandContext* context) {
    static TextOutput text;
    return context->output != nullptr ? *context->output : text;
}

void printInvocationVector(CommandContext* context, const char* operation, NameValueVector* arguments) {
    outputForm(context).invocation(operation, arguments);
}

void printResultVector(CommandContext* context, const char* operation, NameValueVector* results) {
    // Must come first: the form's results may destroy the vector, as the text form does. Code that
    // calls the form's results directly gets no diagnosis.
    diagnoseUnreadableInventory(context, results);
    outputForm(context).results(operation, results);
}

void printResultVectorPair(CommandContext* context, const char* operation, NameValueVector* first,
                           NameValueVector* second) {
    outputForm(context).resultPair(operation, first, second);
}

void printStatusLine(CommandContext* context, const char* label, std::uint32_t operationResult) {
    outputForm(context).status(label, operationResult);
}

void printTargetLine(CommandContext* context, const char* target) {
    outputForm(context).target(target);
}

void reportFileWritten(CommandContext* context, const char* path) {
    outputForm(context).fileWritten(path);
}

void printDryRunPlan(CommandContext* context, const char* operation, const char* target,
                     const std::vector<std::string>& devices) {
    // Device A as its own target gives "A"; members A and B of target T give "A, B (the members of
    // T)"; no devices, as from ListDevices and Metrics, gives "the library".
    std::string receivers;
    for (const std::string& device : devices) {
        receivers += (receivers.empty() ? "" : ", ") + device;
    }
    if (devices.empty()) {
        receivers = "the library";
    } else if (devices.size() != 1 || devices[0] != target) {
        receivers += std::string(" (the members of ") + target + ")";
    }
    std::printf("Dry run: %s would be sent to %s; nothing was sent\n", operation, receivers.c_str());
    outputForm(context).plan(operation, devices);
}

void printDiagnostic(CommandContext* context, const char* format, ...) {
    char text[1024];
    std::va_list arguments;
    va_start(arguments, format);
    // Messages longer than 1023 bytes are cut, not overrun.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "qomcmd: %s\n", text);
    outputForm(context).diagnostic(text);
}

int finishOutput(int exitCode) {
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    return (exitCode == 0 && !written) ? 1 : exitCode;
}
