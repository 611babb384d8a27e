// Reading, checking and writing back the device inventory.

#include "Inventory.h"

#include "DeviceRecords.h"
#include "Home.h"
#include "Log.h"
#include "vrk/vrk.h"

#include <cstring>
#include <mutex>
#include <set>

namespace vrk {

namespace {

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    size_t length = std::strlen(prefix);
    if (text.size() < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool isText(const Json& device, const char* key) {
    auto item = device.find(key);
    return item == device.end() || item->is_string();
}

bool isBool(const Json& device, const char* key) {
    auto item = device.find(key);
    return item == device.end() || item->is_boolean();
}

bool isSmallNumber(const Json& value, uint64_t maximum) {
    return value.is_number_integer() &&
           !(value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() < 0) &&
           value.get<uint64_t>() <= maximum;
}

// The keys a device may have beside its sections; the library manages the ones marked so.
const char* const kDeviceKeys[] = {
    "opsName", "deviceName", "members", "info", "state", "sataState", "statistics", "logPage19", "log",
    "defects", "trace", "tracing", "fieldData", "captureWritesFile", "drivePrivilege", "capabilities",
    "resizeDefaultSupported", "cacheLineFlushSize", "msid", "failures", "comment",
    // managed by the library
    "factoryDefaults", "lastSanitize", "lastDiagnostic", "configImage"};

bool validateFailures(const Json& failures, std::string& reason) {
    if (!failures.is_object()) {
        reason = "\"failures\" is not an object";
        return false;
    }
    for (auto item = failures.begin(); item != failures.end(); ++item) {
        const Json& failure = item.value();
        if (!failure.is_object()) {
            reason = "failure \"" + item.key() + "\" is not an object";
            return false;
        }
        for (auto field = failure.begin(); field != failure.end(); ++field) {
            bool ok = (field.key() == "result" && isSmallNumber(field.value(), 255)) ||
                      (field.key() == "delayMs" && isSmallNumber(field.value(), 600000)) ||
                      (field.key() == "delayBeforeRename" && field.value().is_boolean());
            if (!ok) {
                reason = "failure \"" + item.key() + "\" has a bad \"" + field.key() + "\"";
                return false;
            }
        }
    }
    return true;
}

bool validateDevice(const Json& device, std::string& reason) {
    if (!device.is_object()) {
        reason = "is not an object";
        return false;
    }
    for (auto item = device.begin(); item != device.end(); ++item) {
        bool known = false;
        for (const char* key : kDeviceKeys) {
            known = known || item.key() == key;
        }
        if (!known) {
            reason = "has an unknown key \"" + item.key() + "\"";
            return false;
        }
    }
    auto ops = device.find("opsName");
    auto name = device.find("deviceName");
    if (ops == device.end() || !ops->is_string() || ops->get_ref<const std::string&>().empty() ||
        ops->get_ref<const std::string&>().find(':') != std::string::npos || name == device.end() ||
        !name->is_string() || name->get_ref<const std::string&>().empty()) {
        reason = "needs a non-empty \"opsName\" without \":\" and a non-empty \"deviceName\"";
        return false;
    }
    if (referenceOf(device).size() >= QOM_DEVICE_REFERENCE_SIZE) {
        reason = "has a reference longer than 127 characters";
        return false;
    }
    for (const char* key : {"log", "defects", "trace", "fieldData", "msid"}) {
        if (!isText(device, key)) {
            reason = std::string("\"") + key + "\" is not a text";
            return false;
        }
    }
    for (const char* key : {"tracing", "captureWritesFile", "resizeDefaultSupported"}) {
        if (!isBool(device, key)) {
            reason = std::string("\"") + key + "\" is not true or false";
            return false;
        }
    }
    if (device.contains("drivePrivilege") && !isSmallNumber(device["drivePrivilege"], 4)) {
        reason = "\"drivePrivilege\" is not 0 to 4";
        return false;
    }
    if (device.contains("cacheLineFlushSize") && !isSmallNumber(device["cacheLineFlushSize"], UINT32_MAX)) {
        reason = "\"cacheLineFlushSize\" is not a 32-bit number";
        return false;
    }
    if (device.contains("capabilities")) {
        const Json& capabilities = device["capabilities"];
        if (!capabilities.is_object()) {
            reason = "\"capabilities\" is not an object";
            return false;
        }
        for (auto item = capabilities.begin(); item != capabilities.end(); ++item) {
            int64_t value = 0;
            if (!namedJsonValue(item.value(), qomCapabilityEnumStrTable, value) || value < 0 || value > 3) {
                reason = "capability \"" + item.key() + "\" is not a Capability";
                return false;
            }
        }
    }
    if (device.contains("failures") && !validateFailures(device["failures"], reason)) {
        return false;
    }
    struct SectionRule {
        const char* name;
        FieldTable fields;
        std::initializer_list<const char*> extraKeys;
    };
    const SectionRule sections[] = {
        {"info", infoFields(), {"vendorId", "productId"}},
        {"state", stateFields(), {}},
        {"sataState", sataStateFields(), {"secondAttributeSet"}},
        {"statistics", statisticsFields(), {}},
        {"logPage19", logPage19Fields(), {}},
    };
    for (const SectionRule& rule : sections) {
        auto item = device.find(rule.name);
        if (item != device.end() && !validateSection(*item, rule.fields, rule.extraKeys, reason)) {
            reason = std::string("section \"") + rule.name + "\" " + reason;
            return false;
        }
    }
    const Json& info = section(device, "info");
    for (const char* key : {"vendorId", "productId"}) {
        auto item = info.find(key);
        if (item != info.end() &&
            (!item->is_string() || item->get_ref<const std::string&>().find(' ') != std::string::npos)) {
            reason = std::string("section \"info\" has a bad value for \"") + key + "\" (one word)";
            return false;
        }
    }
    if (sectionText(device, "info", "vendorId").size() + sectionText(device, "info", "productId").size() >=
        63) {
        reason = "has a vendorId and productId longer than 62 characters together";
        return false;
    }
    const Json& sata = section(device, "sataState");
    if (sata.contains("secondAttributeSet") && !sata["secondAttributeSet"].is_boolean()) {
        reason = "section \"sataState\" has a bad value for \"secondAttributeSet\"";
        return false;
    }
    return true;
}

bool validateMembers(const Json& devices, std::string& reason) {
    for (const Json& device : devices) {
        auto members = device.find("members");
        if (members == device.end()) {
            continue;
        }
        std::string reference = referenceOf(device);
        if (!members->is_array() || members->empty() || members->size() > QOM_MAX_TURBO_MEMBERS) {
            reason = "device " + reference + ": \"members\" must list 1 to 32 device references";
            return false;
        }
        for (const Json& member : *members) {
            const Json* found = nullptr;
            for (const Json& candidate : devices) {
                if (member.is_string() && referenceOf(candidate) == member.get<std::string>()) {
                    found = &candidate;
                }
            }
            if (!found || found->contains("members")) {
                reason = "device " + reference + ": member " +
                         (member.is_string() ? member.get<std::string>() : "?") +
                         " is not a single device of the inventory";
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::string referenceOf(const Json& device) {
    return device.value("opsName", std::string()) + ":" + device.value("deviceName", std::string());
}

Family familyOf(const Json& device) {
    if (device.contains("members")) {
        return Family::Turbo;
    }
    std::string ops = device.value("opsName", std::string());
    if (startsWithIgnoringCase(ops, "orca") || startsWithIgnoringCase(ops, "v417") ||
        startsWithIgnoringCase(ops, "hbxsata")) {
        return Family::Sata;
    }
    if (ops.compare(0, 4, "ZULN") == 0) {
        return Family::Zuln;
    }
    return Family::SasStyle;
}

bool validateInventory(const Json& document, std::string& reason) {
    if (!document.is_object() || !document.contains("devices") || !document["devices"].is_array()) {
        reason = "the inventory must be an object with a \"devices\" array";
        return false;
    }
    for (auto item = document.begin(); item != document.end(); ++item) {
        if (item.key() != "devices" && item.key() != "comment") {
            reason = "the inventory has an unknown key \"" + item.key() + "\"";
            return false;
        }
    }
    std::set<std::string> references;
    size_t index = 0;
    for (const Json& device : document["devices"]) {
        std::string deviceReason;
        if (!validateDevice(device, deviceReason)) {
            std::string name = device.is_object() ? referenceOf(device) : "#" + std::to_string(index);
            reason = "device " + name + " " + deviceReason;
            return false;
        }
        if (!references.insert(referenceOf(device)).second) {
            reason = "device " + referenceOf(device) + " is listed twice";
            return false;
        }
        ++index;
    }
    return validateMembers(document["devices"], reason);
}

namespace {

// One qomcmd run asks many read-only questions (the capability of every subcommand, turbo members,
// privileges), and each would read and check the whole inventory again. A checked document is kept for as
// long as the file stays the same file with the same size and time; a change written by this process
// forgets it. A file modified within the last two seconds is not kept: a file system's clock is coarse, so a
// second write in place within the same tick could leave size and time as they were.
constexpr uint64_t kSettledNanoseconds = 2000000000u;

bool isSettled(const platform::FileStamp& stamp) {
    const uint64_t now = platform::fileClockNow();
    return now > stamp.modified && now - stamp.modified >= kSettledNanoseconds;
}

struct CheckedInventory {
    std::mutex mutex;
    bool present = false;
    std::string path;
    platform::FileStamp stamp;
    Json document;
};

CheckedInventory& checkedInventory() {
    static CheckedInventory checked;
    return checked;
}

bool reuseCheckedInventory(const std::string& path, const platform::FileStamp& stamp, Json& document) {
    CheckedInventory& checked = checkedInventory();
    std::lock_guard guard(checked.mutex);
    if (!checked.present || checked.path != path || !(checked.stamp == stamp)) {
        return false;
    }
    document = checked.document;
    return true;
}

void rememberCheckedInventory(const std::string& path, const platform::FileStamp& stamp,
                              const Json& document) {
    CheckedInventory& checked = checkedInventory();
    std::lock_guard guard(checked.mutex);
    checked.present = true;
    checked.path = path;
    checked.stamp = stamp;
    checked.document = document;
}

void forgetCheckedInventory() {
    CheckedInventory& checked = checkedInventory();
    std::lock_guard guard(checked.mutex);
    checked.present = false;
    checked.document = Json();
}

} // namespace

InjectedFailure injectedFailure(const Json& device, const char* operation) {
    InjectedFailure failure;
    auto failures = device.find("failures");
    if (failures == device.end() || !failures->contains(operation)) {
        return failure;
    }
    const Json& rule = (*failures)[operation];
    failure.result = rule.value("result", 0u);
    failure.delayMilliseconds = rule.value("delayMs", 0u);
    failure.delayBeforeRename = rule.value("delayBeforeRename", false);
    return failure;
}

uint32_t InventorySession::open(bool forChange) {
    if (!trustedHome()) {
        return QOM_RESULT_FILE_ERROR;
    }
    if (forChange && !m_locked) {
        m_locked = m_lock.acquire(homeDirectory(), kInventoryLockName);
    }
    // Only operations report a bad inventory in the log; the many queries of one qomcmd run stay quiet.
    auto report = [forChange](const std::string& message) {
        if (forChange) {
            writeLog("vrk: the device inventory " + inventoryPath() + " " + message);
        }
    };
    // The stamp is taken before the read (a file replaced in between is read anew by the next session) and,
    // for a change, after the lock is held, so a reused document is the one the last writer left.
    const std::string path = inventoryPath();
    platform::FileStamp stamp;
    const bool stamped = platform::fileStamp(path, stamp);
    if (stamped && reuseCheckedInventory(path, stamp, m_document)) {
        return QOM_RESULT_SUCCESS;
    }
    std::string text;
    if (!platform::readFile(path, text, false)) {
        report("cannot be read (a symbolic link is not followed)");
        return QOM_RESULT_INVENTORY_MISSING;
    }
    std::string reason;
    m_document = parseDocument(text, reason);
    if (m_document.is_discarded()) {
        report(reason);
        return QOM_RESULT_INVENTORY_MALFORMED;
    }
    if (!validateInventory(m_document, reason)) {
        report("is malformed: " + reason);
        return QOM_RESULT_INVENTORY_MALFORMED;
    }
    if (stamped && isSettled(stamp)) {
        rememberCheckedInventory(path, stamp, m_document);
    }
    return QOM_RESULT_SUCCESS;
}

Json* InventorySession::find(const std::string& reference) {
    for (Json& device : devices()) {
        if (referenceOf(device) == reference) {
            return &device;
        }
    }
    return nullptr;
}

uint32_t InventorySession::commit() {
    if (!m_changed) {
        return QOM_RESULT_SUCCESS;
    }
    if (!m_locked) {
        writeLog("vrk: the inventory lock on " + homeDirectory() + " cannot be taken; nothing written");
        return QOM_RESULT_INVENTORY_WRITE_FAILED;
    }
    std::string reason;
    if (!validateInventory(m_document, reason)) {
        writeLog("vrk: a change would make the device inventory malformed (" + reason + "); nothing written");
        return QOM_RESULT_INVENTORY_WRITE_FAILED;
    }
    std::string text;
    try {
        text = m_document.dump(2) + "\n";
    } catch (const nlohmann::json::type_error&) {
        writeLog("vrk: a text given to the device is not valid UTF-8; nothing written");
        return QOM_RESULT_INVALID_ARGUMENT;
    }
    forgetCheckedInventory();
    std::string path = inventoryPath();
    if (!platform::replaceFile(path, text, m_pauseBeforeRename)) {
        writeLog("vrk: the device inventory " + path + " cannot be written");
        return QOM_RESULT_INVENTORY_WRITE_FAILED;
    }
    m_changed = false;
    return QOM_RESULT_SUCCESS;
}

} // namespace vrk
