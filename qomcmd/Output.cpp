// Layouts of the name = value lines (see Output.h).
#include "Output.h"

#include <cstdio>

namespace {

void printPairs(const NameValueVector* vector, const char* format) {
    for (std::uint32_t i = 0; i < vector->count; ++i) {
        std::printf(format, vector->pairs[i].name, vector->pairs[i].value);
    }
}

} // namespace

void printInvocationVector(CommandContext*, const char* operation, NameValueVector* arguments) {
    if (arguments == nullptr) {
        std::printf("%s: args formatter returned NULL\n", operation);
        return;
    }
    std::printf("Invoke %s\n", operation);
    printPairs(arguments, "  %28s = %s\n");
    nvvDestruct(arguments);
}

void printResultVector(CommandContext*, const char* operation, NameValueVector* results) {
    if (results == nullptr) {
        std::printf("%s: result formatter returned NULL\n", operation);
        return;
    }
    std::printf("Results for %s\n", operation);
    printPairs(results, "  %34s = %s\n");
    nvvDestruct(results);
}

void printResultVectorPair(CommandContext*, const char* operation, NameValueVector* first,
                           NameValueVector* second) {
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
    if (first != nullptr) {
        nvvDestruct(first);
    }
    if (second != nullptr) {
        nvvDestruct(second);
    }
}

void printStatusLine(CommandContext*, const char* label, std::uint32_t operationResult) {
    std::printf("%28s = %s\n", label, qomOperationResultToString(operationResult));
}

void printTargetLine(CommandContext*, const char* target) {
    std::printf("%28s = %s\n", "target", target);
}

int finishOutput(int exitCode) {
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    return (exitCode == 0 && !written) ? 1 : exitCode;
}
