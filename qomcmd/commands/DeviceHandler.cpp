// The non-template pieces of the standard device handler (see DeviceHandler.h).
#include "commands/DeviceHandler.h"

#include <cstdio>
#include <cstring>

bool isZulnTarget(const char* target) {
    return std::strncmp(target, "ZULN", 4) == 0;
}

void copyTarget(char* field, const char* target) {
    std::memset(field, 0, QOM_DEVICE_REFERENCE_SIZE);
    std::strncpy(field, target, QOM_DEVICE_REFERENCE_SIZE - 1);
}

void logAllocationFailure(const char* handlerName) {
    qomLog(0, "ERROR: (%s) memory allocation failed.\n", handlerName);
}

bool reportMemberResult(const char* target, std::uint32_t operationResult) {
    if (operationResult == QOM_RESULT_SUCCESS) {
        return false;
    }
    std::printf("Member %.*s failed: %s\n", QOM_DEVICE_REFERENCE_SIZE - 1, target,
                qomOperationResultToString(operationResult));
    return true;
}
