// Turbo devices: resolving a reference into its members, and running one operation on every member.

#include "DeviceOperation.h"
#include "Guard.h"
#include "Inventory.h"
#include "vrk/vrk.h"

namespace {

using MemberOperation = uint32_t (*)(const void* args, void* result);

// Gives operations with different record types one common signature. Operation is a template
// parameter, so each operation gets its own function that casts the pointers back before the call;
// calling through a cast function pointer instead would be undefined. Nothing checks the casts:
// the caller's records must be of the types the chosen operation expects.
template <typename Args, typename Result, uint32_t (*Operation)(const Args*, Result*)>
uint32_t callOperation(const void* args, void* result) {
    return Operation(static_cast<const Args*>(args), static_cast<Result*>(result));
}

// The function comes last in the template arguments because its type is built from Args and
// Result. A new operation needs its entry at the same position as its TurboOperation value; a
// table that is too short would still compile, with null pointers at its end.
#define MEMBER(function, Args, Result) &callOperation<Args, Result, function>

// Indexed by TurboOperation.
const MemberOperation g_memberOperations[TURBO_OP_COUNT] = {
    MEMBER(qomApiGetInfo, QomGetInfoArgs, QomGetInfoResult),
    MEMBER(qomApiGetDeviceCapabilities, QomGetDeviceCapabilitiesArgs, QomGetDeviceCapabilitiesResult),
    MEMBER(qomApiGetState, QomGetStateArgs, QomGetStateResult),
    MEMBER(qomApiGetStatistics, QomGetStatisticsArgs, QomGetStatisticsResult),
    MEMBER(qomApiGetDrivePrivilege, QomGetDrivePrivilegeArgs, QomGetDrivePrivilegeResult),
    MEMBER(qomApiCaptureFieldData, QomCaptureFieldDataArgs, QomCaptureFieldDataResult),
    MEMBER(qomApiSetSmartThresholds, QomSetSmartThresholdsArgs, QomSetSmartThresholdsResult),
    MEMBER(qomApiFormat, QomFormatArgs, QomFormatResult),
    MEMBER(qomApiSanitize, QomSanitizeArgs, QomSanitizeResult),
    MEMBER(qomApiSetSerial, QomSetSerialArgs, QomSetSerialResult),
    MEMBER(qomApiSetMsid, QomSetMsidArgs, QomSetMsidResult),
    MEMBER(qomApiSetModel, QomSetModelArgs, QomSetModelResult),
    MEMBER(qomApiSetWwnn, QomSetWwnnArgs, QomSetWwnnResult),
    MEMBER(qomApiRunDiagnostic, QomRunDiagnosticArgs, QomRunDiagnosticResult),
    MEMBER(qomApiSetFactoryDefaults, QomSetFactoryDefaultsArgs, QomSetFactoryDefaultsResult),
    MEMBER(qomApiSetCacheLineFlushSize, QomSetCacheLineFlushSizeArgs, QomSetCacheLineFlushSizeResult),
    MEMBER(qomApiTestUnit, QomTestUnitArgs, QomTestUnitResult),
    MEMBER(qomApiGetDriveSize, QomGetDriveSizeArgs, QomGetDriveSizeResult),
    MEMBER(qomApiClearSmartAlerts, QomClearSmartAlertsArgs, QomClearSmartAlertsResult),
    MEMBER(qomApiGetDefects, QomGetDefectsArgs, QomGetDefectsResult),
    MEMBER(qomApiGetLog, QomGetLogArgs, QomGetLogResult),
    MEMBER(qomApiCreateSmartCsv, QomCreateSmartCsvArgs, QomCreateSmartCsvResult),
    MEMBER(qomApiStartTrace, QomStartTraceArgs, QomStartTraceResult),
    MEMBER(qomApiFinishTrace, QomFinishTraceArgs, QomFinishTraceResult),
    MEMBER(qomApiWriteConfig, QomWriteConfigArgs, QomWriteConfigResult),
    MEMBER(qomApiFirmwareUpgrade, QomFirmwareUpgradeArgs, QomFirmwareUpgradeResult),
    MEMBER(qomApiResize, QomResizeArgs, QomResizeResult),
    MEMBER(qomApiResizeGb, QomResizeGbArgs, QomResizeGbResult),
    MEMBER(qomApiGetLogPage, QomGetLogPageArgs, QomGetLogPage19Result),
};

// Every argument record begins with the member's target.
std::string memberTarget(const void* args) {
    // Works without knowing the record's type only because the target is at offset 0. An operation
    // whose arguments began with another field would break both the search for the turbo device
    // and the check of the members' family.
    return vrk::fieldText(static_cast<const char*>(args), QOM_DEVICE_REFERENCE_SIZE);
}

// The turbo device whose members are exactly the request's targets, in order, or null.
const vrk::Json* turboOf(vrk::InventorySession& inventory, const TurboRequest& request) {
    for (const vrk::DeviceEntry& device : inventory.devices()) {
        // Equal counts are also what makes indexing both lists with the same i valid below.
        if (!device.membersGiven || device.members.size() != request.memberCount) {
            continue;
        }
        bool same = true;
        for (uint32_t i = 0; same && i < request.memberCount; ++i) {
            // Compared position by position: a turbo device with members A and B does not match a
            // request for B and A.
            same = device.members[i] == memberTarget(request.args[i]);
        }
        if (same) {
            return inventory.find(device.reference());
        }
    }
    return nullptr;
}

} // namespace

extern "C" {

// Returns 0 on success and 1 on any failure, the reverse of the library's other int functions such
// as qomGetDefaultPath.
int qomApiGetPcieFromTurbo(TurboQuery* query) {
    return vrk::guardedValue(
        [&]() -> int {
            if (!query) {
                return 1;
            }
            vrk::InventorySession inventory;
            if (inventory.open(false) != QOM_RESULT_SUCCESS) {
                return 1;
            }
            const vrk::Json* device = inventory.find(vrk::fieldText(query->target, sizeof query->target));
            if (!device || vrk::familyOf(*device) != vrk::Family::Turbo) {
                return 1;
            }
            const vrk::Json& members = (*device)["members"];
            // All the output pointers are checked before the first copy. If the second of two is
            // null, the call fails with the first buffer still untouched.
            for (size_t i = 0; i < members.size(); ++i) {
                if (!query->members[i]) {
                    return 1;
                }
            }
            for (size_t i = 0; i < members.size(); ++i) {
                // Each buffer the caller supplies must hold QOM_DEVICE_REFERENCE_SIZE bytes.
                vrk::copyText(query->members[i], QOM_DEVICE_REFERENCE_SIZE, members[i].get<std::string>());
            }
            query->memberCount = uint32_t(members.size());
            return 0;
        },
        int(1));
}

// Runs one operation on every member within a single inventory change. The returned code speaks
// for the fan-out as a whole; how each member fared is in its own result record, so a caller has
// to look at both.
uint32_t qomApiExecOnTurbo(TurboRequest* request) {
    return vrk::guardedCode([&]() -> uint32_t {
        // These limits come first because the loops below index args and results up to
        // memberCount, and operation indexes the table of functions.
        if (!request || request->memberCount == 0 || request->memberCount > QOM_MAX_TURBO_MEMBERS ||
            request->operation >= TURBO_OP_COUNT) {
            return QOM_RESULT_INVALID_ARGUMENT;
        }
        for (uint32_t i = 0; i < request->memberCount; ++i) {
            if (!request->args[i] || !request->results[i]) {
                return QOM_RESULT_INVALID_ARGUMENT;
            }
        }
        // One change for every member: they are written together in one rename, or not at all.
        const uint32_t code = vrk::changeInventory([&](vrk::InventorySession& inventory) -> uint32_t {
            // Members are single devices: a turbo device among them is not a fan-out this library runs.
            for (uint32_t i = 0; i < request->memberCount; ++i) {
                const vrk::Json* member = inventory.find(memberTarget(request->args[i]));
                // A member that is not in the inventory passes this check, and its own operation
                // is still called.
                if (member && vrk::familyOf(*member) == vrk::Family::Turbo) {
                    return uint32_t(QOM_RESULT_NOT_TURBO);
                }
            }
            // A failure asked of the turbo device itself stops the fan-out before any member runs.
            const vrk::Json* turbo = turboOf(inventory, *request);
            // Without a matching turbo device the fan-out still runs; there is just no failure or
            // delay to apply.
            if (turbo) {
                vrk::InjectedFailure failure = vrk::injectedFailure(*turbo, "ExecOnTurbo");
                // The delay is taken even when no failure follows, so a turbo device can be made
                // slow without being made to fail.
                inventory.pause(failure.delayMilliseconds);
                if (failure.result) {
                    return failure.result;
                }
            }
            for (uint32_t i = 0; i < request->memberCount; ++i) {
                // The returned code is ignored on purpose of the design seen here: each operation
                // runs whatever the one before it gave, and a failing member neither stops the
                // others nor changes the success returned below.
                g_memberOperations[request->operation](request->args[i], request->results[i]);
            }
            return uint32_t(QOM_RESULT_SUCCESS);
        });
        if (code == QOM_RESULT_SUCCESS) {
            return 0;
        }
        // The members' change was not written: no member reports success.
        for (uint32_t i = 0; i < request->memberCount; ++i) {
            // Relies on every result record beginning with its 32-bit code. Only a success is
            // replaced, so a member that failed by itself keeps its more exact reason: codes of
            // success and X, with a change that failed with C, become C and X.
            uint32_t* memberCode = static_cast<uint32_t*>(request->results[i]);
            if (*memberCode == QOM_RESULT_SUCCESS) {
                *memberCode = code;
            }
        }
        return code;
    });
}

} // extern "C"
