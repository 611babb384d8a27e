// The whole-inventory check: the kernel it runs on, and the rules that do not need the parser.

#include "InventoryCheck.h"

#include "InventoryCheckParts.h"
#include "InventoryKernel.h"

#include <unordered_map>

namespace vrk {

namespace check {

namespace {

char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

NameIndex::NameIndex(const NamedValue* table) {
    for (; table->name; ++table) {
        std::string lower = table->name;
        for (char& c : lower) {
            c = lowerCase(c);
        }
        if (lower.size() <= kLongest) {
            m_bySize[lower.size()].push_back({std::move(lower), table});
        }
    }
}

const NamedValue* NameIndex::find(std::string_view name) const {
    // Names are short words: a text too long for the lookup's buffer of 64 names nothing, and a NUL ends the
    // name, as when it is looked up as a C string.
    if (name.size() > kLongest) {
        return nullptr;
    }
    name = name.substr(0, name.find('\0'));
    for (const Name& candidate : m_bySize[name.size()]) {
        size_t i = 0;
        while (i < name.size() && lowerCase(name[i]) == candidate.lower[i]) {
            ++i;
        }
        if (i == name.size()) {
            return candidate.entry;
        }
    }
    return nullptr;
}

const SectionRule* sectionRules() {
    static const SectionRule rules[kSections] = {{"info", FieldIndex(infoFields())},
                                                 {"state", FieldIndex(stateFields())},
                                                 {"sataState", FieldIndex(sataStateFields())},
                                                 {"statistics", FieldIndex(statisticsFields())},
                                                 {"logPage19", FieldIndex(logPage19Fields())}};
    return rules;
}

const NameIndex& capabilityNames() {
    static const NameIndex names(qomCapabilityEnumStrTable);
    return names;
}

} // namespace check

namespace {

using check::Verdict;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (check::lowerCase(text[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

constexpr check::Kernel kKernels[] = {
#if SIMDJSON_IMPLEMENTATION_ICELAKE
    {"icelake", check::icelake::checkInventory, check::icelake::checkDevice, listing::icelake::newReader},
#endif
#if SIMDJSON_IMPLEMENTATION_HASWELL
    {"haswell", check::haswell::checkInventory, check::haswell::checkDevice, listing::haswell::newReader},
#endif
    {"fallback", check::fallback::checkInventory, check::fallback::checkDevice, listing::fallback::newReader},
};

// Makes room after the text for the parser, which reads whole blocks, and fills it with zeros: bytes the
// parser looks at are never left unwritten.
void fillPadding(std::string& text) {
    const size_t size = text.size();
    text.append(simdjson::SIMDJSON_PADDING, '\0');
    text.resize(size);
}

// The bytes before the document: a UTF-8 byte-order mark is skipped, as JSON readers do.
size_t documentStart(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

} // namespace

const check::Kernel& check::activeKernel() {
    static const Kernel& active = []() -> const Kernel& {
        const std::string_view name = inventoryKernelFor(simdjson::get_active_implementation()->name());
        for (const Kernel& kernel : kKernels) {
            if (name == kernel.name) {
                return kernel;
            }
        }
        return kKernels[std::size(kKernels) - 1];
    }();
    return active;
}

Family familyOf(std::string_view opsName, bool hasMembers) {
    if (hasMembers) {
        return Family::Turbo;
    }
    if (startsWithIgnoringCase(opsName, "orca") || startsWithIgnoringCase(opsName, "v417") ||
        startsWithIgnoringCase(opsName, "hbxsata")) {
        return Family::Sata;
    }
    if (opsName.substr(0, 4) == "ZULN") {
        return Family::Zuln;
    }
    return Family::SasStyle;
}

bool checkDeviceReferences(const std::vector<DeviceEntry>& devices, std::string& reason) {
    std::unordered_map<std::string, const DeviceEntry*> byReference;
    byReference.reserve(devices.size());
    for (const DeviceEntry& device : devices) {
        if (!byReference.emplace(device.reference(), &device).second) {
            reason = "device " + device.reference() + " is listed twice";
            return false;
        }
    }
    for (const DeviceEntry& device : devices) {
        if (!device.membersGiven) {
            continue;
        }
        if (!device.membersValid) {
            reason = "device " + device.reference() + ": \"members\" must list 1 to 32 device references";
            return false;
        }
        for (const std::string& member : device.members) {
            auto found = byReference.find(member);
            if (found == byReference.end() || found->second->membersGiven) {
                reason = "device " + device.reference() + ": member " + member +
                         " is not a single device of the inventory";
                return false;
            }
        }
    }
    return true;
}

bool checkInventory(std::string& text, std::vector<DeviceEntry>& devices, std::string& reason) {
    static_assert(simdjson::SIMDJSON_PADDING <= 64);
    fillPadding(text);
    const size_t start = documentStart(text);
    if (start != 0 && documentStart(text.substr(start, 3)) != 0) {
        // One mark may precede the text; readers differ about a second one.
        reason = "is not valid JSON (a second byte-order mark follows the first)";
        return false;
    }
    Verdict verdict;
    if (check::activeKernel().checkInventory(text, start, devices, verdict)) {
        std::string betweenDevices;
        if (!checkDeviceReferences(devices, betweenDevices)) {
            verdict.refuse(betweenDevices);
        }
    }
    reason = verdict.reason();
    return verdict.ok();
}

bool checkDeviceText(std::string_view text, DeviceEntry& entry, std::string& reason) {
    std::string padded(text);
    fillPadding(padded);
    Verdict verdict;
    check::activeKernel().checkDevice(padded, entry, verdict);
    reason = verdict.ok() ? "" : verdict.content() ? verdict.contentReason() : verdict.reason();
    return verdict.ok();
}

} // namespace vrk
