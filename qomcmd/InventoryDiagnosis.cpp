#include "InventoryDiagnosis.h"

#include "vrk/vrk.h"

namespace {

constexpr const char* kInventoryName = "vrkinventory.json";

std::string inventoryPath() {
    char directory[QOM_PATH_SIZE] = {};
    qomGetDefaultPath(directory);
    directory[sizeof directory - 1] = '\0';
    // The name is appended without a separator, so the default path has to end in one.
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

std::string diagnoseInventory(std::uint32_t operationResult) {
    return diagnoseInventory(operationResult, inventoryRefusalReasonFunction());
}
