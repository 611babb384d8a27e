#include "InventoryDiagnosis.h"

#include "vrk/vrk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace {

constexpr const char* kInventoryName = "vrkinventory.json";

std::string inventoryPath() {
    char directory[QOM_PATH_SIZE] = {};
    qomGetDefaultPath(directory);
    directory[sizeof directory - 1] = '\0';
    return std::string(directory) + kInventoryName;
}

// The file's text, or false with the system's reason.
bool readWhole(const std::string& path, std::string& text, std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, read);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    reason = "a read error";
    return !failed;
}

} // namespace

std::string diagnoseInventory(std::uint32_t operationResult) {
    if (operationResult != QOM_RESULT_INVENTORY_MISSING &&
        operationResult != QOM_RESULT_INVENTORY_MALFORMED) {
        return {};
    }
    const std::string path = inventoryPath();
    std::string text;
    std::string reason;
    if (!readWhole(path, text, reason)) {
        return "the device inventory " + path + " cannot be read: " + reason;
    }
    try {
        [[maybe_unused]] const nlohmann::json document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        return "the device inventory " + path + " is not valid JSON (" + error.what() + ")";
    }
    return "the device inventory " + path +
           " is JSON but not an inventory the library accepts (see docs/device-inventory.md)";
}
