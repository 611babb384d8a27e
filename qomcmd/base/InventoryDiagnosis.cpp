#include "base/InventoryDiagnosis.h"

#include "vrk/vrk.h"

namespace {

constexpr const char* kInventoryName = "vrkinventory.json";

std::string inventoryPath() {
    char directory[QOM_PATH_SIZE] = {};
    qomGetDefaultPath(directory);
    directory[sizeof directory - 1] = '\0';
    return std::string(directory) + kInventoryName;
}

} // namespace

std::string diagnoseInventory(std::uint32_t operationResult, InventoryRefusalReasonFunction reason) {
    if (operationResult != QOM_RESULT_INVENTORY_MISSING &&
        operationResult != QOM_RESULT_INVENTORY_MALFORMED) {
        return {};
    }
    char text[1024] = {};
    if (reason != nullptr && reason(text, sizeof text) != 0) {
        text[sizeof text - 1] = '\0';
        return text;
    }
    return "the device inventory " + inventoryPath() + ": " + qomOperationResultToString(operationResult);
}

std::string fileFailureReason(std::uint32_t file) {
    const FileFailureReasonFunction reason = fileFailureReasonFunction();
    char text[1024] = {};
    if (reason == nullptr || reason(file, text, sizeof text) == 0) {
        return {};
    }
    text[sizeof text - 1] = '\0';
    return text;
}

std::string diagnoseInventory(std::uint32_t operationResult) {
    if (operationResult == QOM_RESULT_INVENTORY_WRITE_FAILED) {
        return fileFailureReason(QOM_OWN_FILE_INVENTORY);
    }
    return diagnoseInventory(operationResult, inventoryRefusalReasonFunction());
}
