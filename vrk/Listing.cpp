// The device listing: every device of the inventory with what GetInfo and GetState would give, from one read.
// Each device's values are read straight from the checked text of the inventory, in one forward pass over the
// device's own text, into the records (ListingReader.h): no device is built as a JSON value.

#include "DeviceOperation.h"
#include "DeviceRecords.h"
#include "Fields.h"
#include "Guard.h"
#include "Inventory.h"
#include "InventoryCheckParts.h"
#include "ListingReader.h"
#include "NamedValues.h"
#include "Privilege.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using vrk::listing::DeviceRules;
using vrk::listing::kGetInfo;
using vrk::listing::kGetState;
using vrk::listing::kGetStatistics;
using vrk::listing::kOperationNames;
using vrk::listing::Operation;

// The Capability of an operation for a single device: its family's support, the device's own Capability when
// it gives one, then the privilege.
uint32_t capabilityOf(const vrk::OperationRule& rule, uint32_t privilege, vrk::Family family,
                      const std::optional<int64_t>& own) {
    bool supported = family == vrk::Family::Sata   ? rule.sata
                     : family == vrk::Family::Zuln ? rule.zuln
                                                   : rule.sasStyle;
    if (own) {
        if (*own != QOM_CAPABILITY_AVAILABLE) {
            return uint32_t(*own);
        }
        supported = true;
    }
    if (!supported) {
        return QOM_CAPABILITY_NOT_SUPPORTED;
    }
    return privilege >= rule.minimumPrivilege ? QOM_CAPABILITY_AVAILABLE : QOM_CAPABILITY_NOT_PRIVILEGED;
}

// What a read-only operation would answer before its step runs: the privilege and capability refusal, then
// the failure the inventory asks for (its delay is left out: a listing does not wait on a device). Success to
// go on.
uint32_t readRefusal(Operation operation, vrk::Family family, const DeviceRules& rules, uint32_t privilege) {
    if (const vrk::OperationRule* rule = vrk::operationRule(kOperationNames[operation])) {
        const uint32_t capability = capabilityOf(*rule, privilege, family, rules.capability[operation]);
        if (capability == QOM_CAPABILITY_NOT_PRIVILEGED) {
            return QOM_RESULT_PRIVILEGE_DENIED;
        }
        if (capability != QOM_CAPABILITY_AVAILABLE) {
            return QOM_RESULT_NOT_SUPPORTED;
        }
    }
    const uint32_t failure = rules.failure[operation];
    return failure != 0 ? failure : uint32_t(QOM_RESULT_SUCCESS);
}

class Lister {
public:
    Lister(vrk::InventorySession& inventory, uint32_t sections)
        : m_inventory(inventory), m_sections(sections), m_privileges(vrk::currentPrivileges()) {}

    // Fills the record of one device (DeviceNotFound in both results when its text cannot be read).
    void fill(const vrk::DeviceEntry& entry, QomListedDevice& listed) {
        // The large info and state records are cleared only where no reading of the device fills them whole.
        const bool info = (m_sections & QOM_LIST_INFO) != 0;
        const bool state = (m_sections & QOM_LIST_STATE) != 0 && !entry.membersGiven;
        const bool statistics = (m_sections & QOM_LIST_STATISTICS) != 0 && !entry.membersGiven;
        if (&listed != m_record) {
            m_record = &listed;
            m_membersWritten = QOM_MAX_TURBO_MEMBERS;
            m_clean = {};
        }
        clearHead(listed);
        clearUnread(info, m_clean.info, listed.info);
        clearUnread(state, m_clean.state, listed.state);
        clearUnread(statistics, m_clean.statistics, listed.statistics);
        vrk::copyText(listed.deviceReference, sizeof listed.deviceReference, entry.reference());
        listed.drivePrivilege = vrk::drivePrivilegeOf(entry, m_privileges);
        if (entry.membersGiven) {
            fillTurbo(entry, listed);
        } else if (m_sections != 0 && !fillSingle(entry, listed)) {
            // The device's own text is read only for the sections asked for: a listing of references reads
            // none.
            return;
        }
        copyTargets(listed);
    }

private:
    // The record's head (reference, members, privilege, diagnostic); of the members, those the last device
    // wrote (the others are still zero).
    void clearHead(QomListedDevice& listed) {
        std::memset(listed.deviceReference, 0, sizeof listed.deviceReference);
        std::memset(listed.members, 0, m_membersWritten * sizeof listed.members[0]);
        m_membersWritten = 0;
        listed.memberCount = 0;
        listed.drivePrivilege = 0;
        listed.lastDiagnostic = 0;
    }

    // A section the device's reading does not fill is zero but for its result and its target (copied in
    // for every device): cleared whole only when a reading has filled it since.
    template <typename Record> static void clearUnread(bool read, bool& clean, Record& record) {
        if (read) {
            clean = false;
        } else if (!clean) {
            std::memset(&record, 0, sizeof record);
            clean = true;
        } else {
            record.operationResult = 0;
        }
    }

    bool fillSingle(const vrk::DeviceEntry& entry, QomListedDevice& listed) {
        const bool info = (m_sections & QOM_LIST_INFO) != 0;
        const bool state = (m_sections & QOM_LIST_STATE) != 0;
        const bool statistics = (m_sections & QOM_LIST_STATISTICS) != 0;
        DeviceRules rules;
        const vrk::listing::Records records{info ? &listed.info : nullptr, state ? &listed.state : nullptr,
                                            statistics ? &listed.statistics : nullptr};
        if (!m_reader->read(m_inventory.textOf(entry), entry.parts, records, rules)) {
            std::memset(&listed.info, 0, sizeof listed.info);
            std::memset(&listed.state, 0, sizeof listed.state);
            std::memset(&listed.statistics, 0, sizeof listed.statistics);
            listed.info.operationResult = QOM_RESULT_DEVICE_NOT_FOUND;
            listed.state.operationResult = QOM_RESULT_DEVICE_NOT_FOUND;
            listed.statistics.operationResult = QOM_RESULT_DEVICE_NOT_FOUND;
            return false;
        }
        const uint32_t privilege = privilegeOf(entry);
        if (info) {
            answer(readRefusal(kGetInfo, entry.family, rules, privilege), listed.info);
        }
        if (state) {
            answer(readRefusal(kGetState, entry.family, rules, privilege), listed.state);
            listed.lastDiagnostic = rules.lastDiagnostic;
        }
        if (statistics) {
            answer(readRefusal(kGetStatistics, entry.family, rules, privilege), listed.statistics);
        }
        return true;
    }

    // A refused operation's record holds its result alone.
    template <typename Record> static void answer(uint32_t result, Record& record) {
        if (result != QOM_RESULT_SUCCESS) {
            std::memset(&record, 0, sizeof record);
        }
        record.operationResult = result;
    }

    uint32_t privilegeOf(const vrk::DeviceEntry& entry) const {
        const uint32_t own = vrk::drivePrivilegeOf(entry, m_privileges);
        return own != 0 ? own : m_privileges.host;
    }

    void fillTurbo(const vrk::DeviceEntry& entry, QomListedDevice& listed) {
        listed.memberCount = uint32_t(std::min<size_t>(entry.members.size(), QOM_MAX_TURBO_MEMBERS));
        m_membersWritten = listed.memberCount;
        for (uint32_t i = 0; i < listed.memberCount; ++i) {
            vrk::copyText(listed.members[i], sizeof listed.members[i], entry.members[i]);
        }
        listed.state.operationResult = QOM_RESULT_NOT_SET;
        listed.statistics.operationResult = QOM_RESULT_NOT_SET;
        if ((m_sections & QOM_LIST_INFO) == 0) {
            return;
        }
        const vrk::DeviceEntry* first =
            listed.memberCount > 0 ? m_inventory.entry(entry.members[0]) : nullptr;
        DeviceRules rules;
        if (first == nullptr ||
            !m_reader->read(m_inventory.textOf(*first), first->parts, {&listed.info}, rules)) {
            std::memset(&listed.info, 0, sizeof listed.info);
            listed.info.operationResult = QOM_RESULT_DEVICE_NOT_FOUND;
            return;
        }
        answer(readRefusal(kGetInfo, first->family, rules, privilegeOf(*first)), listed.info);
    }

    static void copyTargets(QomListedDevice& listed) {
        std::memcpy(listed.info.target, listed.deviceReference, sizeof listed.info.target);
        std::memcpy(listed.state.target, listed.deviceReference, sizeof listed.state.target);
        std::memcpy(listed.statistics.target, listed.deviceReference, sizeof listed.statistics.target);
    }

    vrk::InventorySession& m_inventory;
    uint32_t m_sections;
    vrk::Privileges m_privileges;
    // The record filled last, how many of its member slots hold a reference, and which of its sections are
    // zero but for their result and target.
    const QomListedDevice* m_record = nullptr;
    size_t m_membersWritten = 0;
    struct {
        bool info = false;
        bool state = false;
        bool statistics = false;
    } m_clean;
    const std::unique_ptr<vrk::listing::DeviceReader> m_reader =
        vrk::check::activeKernel().newListingReader();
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

extern "C" uint32_t qomListSections(void) {
    return QOM_LIST_INFO | QOM_LIST_STATE | QOM_LIST_STATISTICS;
}
