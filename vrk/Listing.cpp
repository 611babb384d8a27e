// The device listing: every device of the inventory with what GetInfo and GetState would give, from one read.

#include "DeviceOperation.h"
#include "DeviceRecords.h"
#include "Guard.h"
#include "Inventory.h"
#include "Privilege.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// What a read-only operation would answer before its step runs: the privilege and capability refusal, then
// the failure the inventory asks for (its delay is left out: a listing does not wait on a device). Success to
// go on.
uint32_t readRefusal(const char* operation, const vrk::Json& device, uint32_t privilege,
                     vrk::InventorySession& inventory) {
    if (const vrk::OperationRule* rule = vrk::operationRule(operation)) {
        const uint32_t capability = vrk::capabilityOf(*rule, privilege, &device, inventory);
        if (capability == QOM_CAPABILITY_NOT_PRIVILEGED) {
            return QOM_RESULT_PRIVILEGE_DENIED;
        }
        if (capability != QOM_CAPABILITY_AVAILABLE) {
            return QOM_RESULT_NOT_SUPPORTED;
        }
    }
    const vrk::InjectedFailure failure = vrk::injectedFailure(device, operation);
    return failure.result != 0 ? failure.result : uint32_t(QOM_RESULT_SUCCESS);
}

uint32_t lastDiagnosticOf(const vrk::Json& device) {
    const auto last = device.find("lastDiagnostic");
    if (last == device.end() || !last->is_object()) {
        return QOM_DIAGNOSTIC_NONE;
    }
    const auto result = last->find("result");
    if (result == last->end() || !result->is_string()) {
        return QOM_DIAGNOSTIC_NONE;
    }
    return result->get_ref<const std::string&>() == "passed" ? QOM_DIAGNOSTIC_PASSED : QOM_DIAGNOSTIC_FAILED;
}

class Lister {
public:
    Lister(vrk::InventorySession& inventory, uint32_t sections)
        : m_inventory(inventory), m_sections(sections), m_privileges(vrk::currentPrivileges()) {}

    // Fills the record of one device (DeviceNotFound in both results when its object cannot be read).
    void fill(const vrk::DeviceEntry& entry, QomListedDevice& listed) {
        std::memset(&listed, 0, sizeof listed);
        vrk::copyText(listed.deviceReference, sizeof listed.deviceReference, entry.reference());
        listed.drivePrivilege = vrk::drivePrivilegeOf(entry, m_privileges);
        if (entry.membersGiven) {
            fillTurbo(entry, listed);
            return;
        }
        // The device's own text is read only for the sections asked for: a listing of references reads none.
        const vrk::Json* device = m_sections != 0 ? m_inventory.find(entry.reference()) : nullptr;
        if (m_sections != 0 && device == nullptr) {
            listed.info.operationResult = QOM_RESULT_DEVICE_NOT_FOUND;
            listed.state.operationResult = QOM_RESULT_DEVICE_NOT_FOUND;
            return;
        }
        if ((m_sections & QOM_LIST_INFO) != 0) {
            fillInfo(*device, listed.info);
        }
        if ((m_sections & QOM_LIST_STATE) != 0) {
            fillState(*device, listed.state);
            listed.lastDiagnostic = lastDiagnosticOf(*device);
        }
        copyTargets(listed);
    }

private:
    uint32_t privilegeOf(const vrk::Json& device) {
        const uint32_t own = vrk::drivePrivilegeOf(device, m_privileges);
        return own != 0 ? own : m_privileges.host;
    }

    void fillInfo(const vrk::Json& device, QomGetInfoResult& info) {
        info.operationResult = readRefusal("GetInfo", device, privilegeOf(device), m_inventory);
        if (info.operationResult == QOM_RESULT_SUCCESS) {
            vrk::fillInfo(device, info);
        }
    }

    void fillState(const vrk::Json& device, QomGetStateResult& state) {
        state.operationResult = readRefusal("GetState", device, privilegeOf(device), m_inventory);
        if (state.operationResult == QOM_RESULT_SUCCESS) {
            vrk::fillState(device, state);
        }
    }

    void fillTurbo(const vrk::DeviceEntry& entry, QomListedDevice& listed) {
        listed.memberCount = uint32_t(std::min<size_t>(entry.members.size(), QOM_MAX_TURBO_MEMBERS));
        for (uint32_t i = 0; i < listed.memberCount; ++i) {
            vrk::copyText(listed.members[i], sizeof listed.members[i], entry.members[i]);
        }
        listed.state.operationResult = QOM_RESULT_NOT_SET;
        if ((m_sections & QOM_LIST_INFO) != 0) {
            const vrk::Json* first = listed.memberCount > 0 ? m_inventory.find(entry.members[0]) : nullptr;
            if (first != nullptr) {
                fillInfo(*first, listed.info);
            } else {
                listed.info.operationResult = QOM_RESULT_DEVICE_NOT_FOUND;
            }
        }
        copyTargets(listed);
    }

    static void copyTargets(QomListedDevice& listed) {
        std::memcpy(listed.info.target, listed.deviceReference, sizeof listed.info.target);
        std::memcpy(listed.state.target, listed.deviceReference, sizeof listed.state.target);
    }

    vrk::InventorySession& m_inventory;
    uint32_t m_sections;
    vrk::Privileges m_privileges;
};

} // namespace

extern "C" uint32_t qomListDevices(uint32_t sections, QomListVisitor visit, void* context) {
    return vrk::guardedCode([&]() -> uint32_t {
        if (visit == nullptr) {
            return QOM_RESULT_INVALID_ARGUMENT;
        }
        vrk::InventorySession inventory;
        const uint32_t code = inventory.open(false);
        if (code != QOM_RESULT_SUCCESS) {
            return code;
        }
        Lister lister(inventory, sections);
        // One record serves every device: it is large (GetInfo's record alone is 22 KB).
        const auto listed = std::make_unique<QomListedDevice>();
        for (const vrk::DeviceEntry& entry : inventory.devices()) {
            lister.fill(entry, *listed);
            if (visit(listed.get(), context) != 0) {
                break;
            }
        }
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}
