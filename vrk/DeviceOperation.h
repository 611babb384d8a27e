#pragma once

// The one shape of every device operation: read the inventory, find the target, check what its privilege and
// family allow, apply a failure the inventory asks for, run the operation's own step on the device (on every
// member of a turbo device), record it in a running trace, and write a changed inventory back under its lock
// (changeInventory: an operation that changes nothing takes no lock).

#include "Guard.h"
#include "Inventory.h"
#include "Privilege.h"
#include "vrk/vrk.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace vrk {

// The device an operation's step works on.
struct Device {
    Json& json;
    InventorySession& inventory;
    uint32_t privilege; // the privilege that decides for this device
    void changed() { inventory.markChanged(); }
};

std::string fieldText(const char* field, size_t size);
void copyText(char* field, size_t size, const std::string& text);

// Checks, failure injection and trace around one step on a single device.
uint32_t runStep(const char* operation, Device& device, const std::function<uint32_t()>& step);

template <typename Args, typename Result, typename Step>
uint32_t runDeviceOperation(const char* operation, const Args* args, Result* result, Step step) {
    if (!args || !result) {
        return QOM_RESULT_INVALID_ARGUMENT;
    }
    uint32_t code = guardedCode([&]() -> uint32_t {
        std::string reference = fieldText(args->target, sizeof args->target);
        copyText(result->target, sizeof result->target, reference);
        return changeInventory([&](InventorySession& inventory) -> uint32_t {
            // The operation may run twice (see changeInventory): each run fills the result anew.
            std::memset(static_cast<void*>(result), 0, sizeof(Result));
            copyText(result->target, sizeof result->target, reference);
            Json* target = inventory.findForChange(reference);
            if (!target) {
                return QOM_RESULT_DEVICE_NOT_FOUND;
            }
            if (familyOf(*target) != Family::Turbo) {
                Device device{*target, inventory, effectivePrivilege(*target)};
                return runStep(operation, device, [&] { return step(device, *args, *result); });
            }
            // A turbo device given straight to an operation: the step runs on every member; the result is
            // member 0's, with the first failing member's code.
            uint32_t code = QOM_RESULT_SUCCESS;
            bool first = true;
            for (const Json& memberReference : Json((*target)["members"])) {
                Json* member = inventory.findForChange(memberReference.get<std::string>());
                Args memberArgs = *args;
                copyText(memberArgs.target, sizeof memberArgs.target, memberReference.get<std::string>());
                std::unique_ptr<Result> memberResult(new Result());
                Device device{*member, inventory, effectivePrivilege(*member)};
                uint32_t memberCode =
                    runStep(operation, device, [&] { return step(device, memberArgs, *memberResult); });
                if (first) {
                    std::memcpy(static_cast<void*>(result), memberResult.get(), sizeof(Result));
                    code = memberCode;
                } else if (code == QOM_RESULT_SUCCESS) {
                    code = memberCode;
                }
                first = false;
            }
            copyText(result->target, sizeof result->target, reference);
            return code;
        });
    });
    result->operationResult = code;
    return code;
}

} // namespace vrk
