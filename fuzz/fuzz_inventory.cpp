// Fuzzes the device library's inventory reader: the input is the whole vrkinventory.json of a fresh home; a
// listing, a query of each device it lists and a change of the first one run against it. A refused inventory
// is left as it was; an accepted one is still accepted after the change; one with a key given twice in an
// object (which JSON readers read in two ways) is never accepted.
#include "FuzzSupport.h"
#include "vrk/vrk.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

std::filesystem::path g_inventory;

void writeInventory(const std::uint8_t* data, std::size_t size) {
    std::ofstream(g_inventory, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::string readInventory() {
    std::ifstream in(g_inventory, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the text is JSON with a key given twice in one of its objects.
bool repeatsAKey(const std::uint8_t* data, std::size_t size) {
    std::vector<std::set<std::string>> objects;
    bool repeated = false;
    const auto seen = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::object_start) {
            objects.emplace_back();
        } else if (event == nlohmann::json::parse_event_t::object_end && !objects.empty()) {
            objects.pop_back();
        } else if (event == nlohmann::json::parse_event_t::key && !objects.empty()) {
            repeated = !objects.back().insert(parsed.get<std::string>()).second || repeated;
        }
        return true;
    };
    const bool valid = !nlohmann::json::parse(data, data + size, seen, false).is_discarded();
    return valid && repeated;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_inventory = fuzz::prepareDeviceHome("fuzz-inventory").parent_path() / "home" / "vrkinventory.json";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeInventory(data, size);
    auto scan = std::make_unique<QomScanLocalResult>();
    const std::uint32_t listed = qomApiScanLocalTurbo(nullptr, scan.get());
    if (listed == QOM_RESULT_SUCCESS && repeatsAKey(data, size)) {
        std::abort(); // an inventory that readers read in two ways was accepted
    }
    for (std::uint32_t i = 0; listed == QOM_RESULT_SUCCESS && i < scan->deviceCount; ++i) {
        QomGetInfoArgs args{};
        std::memcpy(args.target, scan->devices[i].deviceReference, sizeof args.target);
        auto info = std::make_unique<QomGetInfoResult>();
        qomApiGetInfo(&args, info.get());
    }
    QomSetSerialArgs change{};
    const char* target =
        listed == QOM_RESULT_SUCCESS && scan->deviceCount ? scan->devices[0].deviceReference : "x:y";
    std::strncpy(change.target, target, sizeof change.target - 1);
    std::strcpy(change.serialNumber, "FUZZED");
    QomSetSerialResult changed{};
    const std::uint32_t code = qomApiSetSerial(&change, &changed);
    if (code == QOM_RESULT_INVENTORY_MALFORMED &&
        readInventory() != std::string(reinterpret_cast<const char*>(data), size)) {
        std::abort(); // a refused inventory was changed
    }
    if (code == QOM_RESULT_SUCCESS && qomApiScanLocalTurbo(nullptr, scan.get()) != QOM_RESULT_SUCCESS) {
        std::abort(); // a change made an accepted inventory unreadable
    }
    return 0;
}
