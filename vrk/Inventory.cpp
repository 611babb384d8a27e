// Reading, checking and writing back the device inventory.

#include "Inventory.h"

#include "Home.h"
#include "Log.h"
#include "vrk/vrk.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace vrk {

// The text of one version of the inventory file with what its check learned; a device is read into a Json
// value the first time it is asked for and kept for the process's later questions.
class CheckedInventory {
public:
    CheckedInventory(std::string text, std::vector<DeviceEntry> devices)
        : m_text(std::move(text)), m_devices(std::move(devices)) {
        m_positions.reserve(m_devices.size());
        for (size_t position = 0; position < m_devices.size(); ++position) {
            m_positions.emplace(m_devices[position].reference(), position);
        }
    }

    const std::string& text() const { return m_text; }
    const std::vector<DeviceEntry>& devices() const { return m_devices; }

    // The place of the device with this reference, or npos.
    size_t position(const std::string& reference) const {
        auto found = m_positions.find(reference);
        return found == m_positions.end() ? std::string::npos : found->second;
    }

    // The device at position; a discarded value when its text cannot be read as JSON.
    const Json& device(size_t position) const {
        std::lock_guard guard(m_mutex);
        std::unique_ptr<const Json>& device = m_read[position];
        if (!device) {
            const DeviceEntry& entry = m_devices[position];
            device = std::make_unique<const Json>(Json::parse(
                m_text.data() + entry.begin, m_text.data() + entry.begin + entry.size, nullptr, false));
        }
        return *device;
    }

private:
    std::string m_text;
    std::vector<DeviceEntry> m_devices;
    std::unordered_map<std::string, size_t> m_positions;
    mutable std::mutex m_mutex;
    mutable std::unordered_map<size_t, std::unique_ptr<const Json>> m_read;
};

namespace {

// One qomcmd run asks many read-only questions (the capability of every subcommand, turbo members,
// privileges), and each would read and check the whole inventory again. The checked inventory is kept for as
// long as the file stays the same file with the same size and time. A file system's clock is coarse, so a
// second write in place within the same tick could leave size and time as they were: a file modified within
// the last tick is compared with the kept text instead, until a comparison finds it settled. A time with a
// fraction of a second comes from a file system that keeps fine times, stamped by the system's clock, whose
// tick is at most 10 ms: 50 ms settle it. A whole second may be a file system that keeps 2 s (FAT): 2 s.
constexpr uint64_t kSecond = 1000000000u;
constexpr uint64_t kSettledFineNanoseconds = 50000000u;
constexpr uint64_t kSettledCoarseNanoseconds = 2 * kSecond;

bool isSettled(const platform::FileStamp& stamp) {
    const uint64_t now = platform::fileClockNow();
    const uint64_t settle =
        stamp.modified % kSecond != 0 ? kSettledFineNanoseconds : kSettledCoarseNanoseconds;
    return now > stamp.modified && now - stamp.modified >= settle;
}

struct InventoryCache {
    std::mutex mutex;
    std::string path;
    platform::FileStamp stamp;
    bool readWhenSettled = false; // the kept text was read when the stamp was already settled
    std::shared_ptr<const CheckedInventory> inventory;
};

InventoryCache& inventoryCache() {
    static InventoryCache cache;
    return cache;
}

std::shared_ptr<const CheckedInventory> keptInventory(const std::string& path,
                                                      const platform::FileStamp& stamp) {
    InventoryCache& cache = inventoryCache();
    std::lock_guard guard(cache.mutex);
    if (!cache.inventory || cache.path != path || !(cache.stamp == stamp)) {
        return nullptr;
    }
    if (!cache.readWhenSettled) {
        const bool settled = isSettled(stamp);
        if (!platform::fileHolds(path, cache.inventory->text())) {
            return nullptr;
        }
        cache.readWhenSettled = settled;
    }
    return cache.inventory;
}

void keepInventory(const std::string& path, const platform::FileStamp& stamp, bool settled,
                   std::shared_ptr<const CheckedInventory> inventory) {
    InventoryCache& cache = inventoryCache();
    std::lock_guard guard(cache.mutex);
    cache.path = path;
    cache.stamp = stamp;
    cache.readWhenSettled = settled;
    cache.inventory = std::move(inventory);
}

void forgetInventory() {
    InventoryCache& cache = inventoryCache();
    std::lock_guard guard(cache.mutex);
    cache.inventory.reset();
}

constexpr uint32_t kLockRetryMilliseconds = 20;

// A line for the person who runs the command, on standard error, while the command waits or gives up.
void tellUser(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// The indentation of the line on which text[begin] stands, when only blanks precede it there.
std::string indentationAt(const std::string& text, size_t begin) {
    size_t start = begin;
    while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t')) {
        --start;
    }
    return start == 0 || text[start - 1] == '\n' ? text.substr(start, begin - start) : std::string();
}

// A device written as the library writes an inventory (two spaces a level), its lines after the first
// indented to stand where the old device stood. Newlines in texts are escaped, so every newline is a line's.
std::string deviceText(const std::string& dumped, const std::string& indentation) {
    std::string text;
    text.reserve(dumped.size() + dumped.size() / 8);
    for (char c : dumped) {
        text += c;
        if (c == '\n') {
            text += indentation;
        }
    }
    return text;
}

// Whether a changed device still names itself and its members as before (then the rules between devices
// hold as they did).
bool sameLinks(const DeviceEntry& before, const DeviceEntry& after) {
    return before.opsName == after.opsName && before.deviceName == after.deviceName &&
           before.membersGiven == after.membersGiven && before.membersValid == after.membersValid &&
           before.members == after.members;
}

const std::vector<DeviceEntry>& noDevices() {
    static const std::vector<DeviceEntry> none;
    return none;
}

// The last refusal's reason, for qomGetInventoryRefusalReason.
std::mutex refusalMutex;
std::string lastRefusal;

void rememberRefusal(const std::string& reason) {
    const std::lock_guard<std::mutex> hold(refusalMutex);
    lastRefusal = reason;
}

} // namespace

std::string lastInventoryRefusal() {
    const std::lock_guard<std::mutex> hold(refusalMutex);
    return lastRefusal;
}

std::string referenceOf(const Json& device) {
    auto text = [&](const char* key) {
        auto item = device.find(key);
        return item != device.end() && item->is_string() ? item->get<std::string>() : std::string();
    };
    return text("opsName") + ":" + text("deviceName");
}

Family familyOf(const Json& device) {
    auto ops = device.find("opsName");
    return familyOf(ops != device.end() && ops->is_string() ? ops->get_ref<const std::string&>()
                                                            : std::string(),
                    device.contains("members"));
}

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

uint32_t InventorySession::open(bool operation) {
    if (!trustedHome()) {
        return QOM_RESULT_FILE_ERROR;
    }
    // Only operations report a bad inventory in the log; the many queries of one qomcmd run stay quiet.
    auto report = [operation](const std::string& message) {
        rememberRefusal("the device inventory " + inventoryPath() + " " + message);
        if (operation) {
            writeLog("vrk: the device inventory " + inventoryPath() + " " + message);
        }
    };
    // The stamp is taken before the read (a file replaced in between is read anew by the next session) and,
    // for a change, after the lock is held, so a kept inventory is the one the last writer left.
    const std::string path = inventoryPath();
    platform::FileStamp stamp;
    const bool stamped = platform::fileStamp(path, stamp);
    const bool settled = stamped && isSettled(stamp);
    if (stamped && (m_inventory = keptInventory(path, stamp))) {
        return QOM_RESULT_SUCCESS;
    }
    std::string text;
    if (!platform::readFile(path, text, false, kParserRoom)) {
        report("cannot be read (" + platform::lastFailure() + ")");
        return QOM_RESULT_INVENTORY_MISSING;
    }
    std::vector<DeviceEntry> devices;
    std::string reason;
    if (!checkInventory(text, devices, reason)) {
        report(reason);
        return QOM_RESULT_INVENTORY_MALFORMED;
    }
    m_inventory = std::make_shared<const CheckedInventory>(std::move(text), std::move(devices));
    if (stamped) {
        keepInventory(path, stamp, settled, m_inventory);
    }
    return QOM_RESULT_SUCCESS;
}

void InventorySession::pause(uint32_t milliseconds) {
    m_pause += milliseconds;
    if (m_locked) {
        takePause();
    }
}

void InventorySession::takePause() {
    const uint32_t pause = m_pause;
    m_pause = 0;
    if (pause) {
        platform::sleepMilliseconds(pause);
    }
}

uint32_t InventorySession::lock(bool& sameAsRead) {
    sameAsRead = false;
    using Attempt = platform::FolderLock::Attempt;
    const std::string folder = homeDirectory();
    Attempt attempt = m_lock.tryAcquire(folder, kInventoryLockName);
    std::string holder;
    if (attempt == Attempt::Busy) {
        const int process = m_lock.holder();
        holder = process ? "process " + std::to_string(process) : std::string("another process");
        tellUser("vrk: waiting up to " + std::to_string(kLockWaitMilliseconds / 1000) +
                 " s for the device inventory " + inventoryPath() + ": " + holder + " is changing it");
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMilliseconds);
        while (attempt == Attempt::Busy && std::chrono::steady_clock::now() < deadline) {
            platform::sleepMilliseconds(kLockRetryMilliseconds);
            attempt = m_lock.tryAcquire(folder, kInventoryLockName);
        }
    }
    if (attempt == Attempt::Busy) {
        const std::string message = "vrk: the device inventory " + inventoryPath() + " is busy (" + holder +
                                    " still holds its lock after " +
                                    std::to_string(kLockWaitMilliseconds / 1000) + " s); nothing written";
        tellUser(message);
        writeLog(message);
        return QOM_RESULT_INVENTORY_WRITE_FAILED;
    }
    if (attempt == Attempt::Failed) {
        rememberFileFailure(OwnFile::Inventory, "device inventory's lock in", folder, "it cannot be taken");
        writeLog("vrk: the inventory lock on " + folder + " cannot be taken; nothing written");
        return QOM_RESULT_INVENTORY_WRITE_FAILED;
    }
    m_locked = true;
    takePause();
    const std::shared_ptr<const CheckedInventory> read = std::move(m_inventory);
    const uint32_t code = open(true);
    sameAsRead = code == QOM_RESULT_SUCCESS && m_inventory == read;
    if (!sameAsRead) {
        m_changing.clear();
        m_changed = false;
        m_devicesChanged = false;
        m_pauseBeforeRename = 0;
    }
    return code;
}

const std::vector<DeviceEntry>& InventorySession::devices() const {
    return m_inventory ? m_inventory->devices() : noDevices();
}

const DeviceEntry* InventorySession::entry(const std::string& reference) const {
    const size_t position = m_inventory ? m_inventory->position(reference) : std::string::npos;
    return position == std::string::npos ? nullptr : &m_inventory->devices()[position];
}

std::string_view InventorySession::textOf(const DeviceEntry& device) const {
    return m_inventory ? std::string_view(m_inventory->text()).substr(device.begin, device.size)
                       : std::string_view();
}

const Json* InventorySession::find(const std::string& reference) {
    const size_t position = m_inventory ? m_inventory->position(reference) : std::string::npos;
    if (position == std::string::npos) {
        return nullptr;
    }
    auto changing = m_changing.find(position);
    if (changing != m_changing.end()) {
        return &changing->second;
    }
    const Json& device = m_inventory->device(position);
    return device.is_object() ? &device : nullptr;
}

Json* InventorySession::findForChange(const std::string& reference) {
    const Json* device = find(reference);
    if (!device) {
        return nullptr;
    }
    auto [changing, added] = m_changing.try_emplace(m_inventory->position(reference));
    if (added) {
        changing->second = *device;
    }
    return &changing->second;
}

uint32_t InventorySession::commit() {
    if (!m_changed) {
        return QOM_RESULT_SUCCESS;
    }
    if (!m_locked) {
        bool sameAsRead = false;
        const uint32_t code = lock(sameAsRead);
        if (code != QOM_RESULT_SUCCESS || !sameAsRead) {
            return code == QOM_RESULT_SUCCESS ? uint32_t(QOM_RESULT_INVENTORY_WRITE_FAILED) : code;
        }
    }
    const std::string& text = m_inventory->text();
    const std::vector<DeviceEntry>& devices = m_inventory->devices();
    std::vector<std::string> replacements;
    bool linksChanged = false;
    std::vector<DeviceEntry> changedEntries;
    for (const auto& [position, device] : m_changing) {
        std::string dumped;
        try {
            const DeviceEntry& old = devices[position];
            dumped = dumpKeepingText(device, std::string_view(text).substr(old.begin, old.size));
        } catch (const nlohmann::json::type_error&) {
            writeLog("vrk: a text given to the device is not valid UTF-8; nothing written");
            return QOM_RESULT_INVALID_ARGUMENT;
        }
        DeviceEntry entry;
        std::string reason;
        if (!checkDeviceText(dumped, entry, reason)) {
            writeLog("vrk: a change would make the device inventory malformed (device " +
                     referenceOf(device) + " " + reason + "); nothing written");
            return QOM_RESULT_INVENTORY_WRITE_FAILED;
        }
        linksChanged = linksChanged || !sameLinks(devices[position], entry);
        changedEntries.push_back(std::move(entry));
        replacements.push_back(deviceText(dumped, indentationAt(text, devices[position].begin)));
    }
    if (linksChanged) {
        std::vector<DeviceEntry> after = devices;
        size_t next = 0;
        for (const auto& changing : m_changing) {
            after[changing.first] = changedEntries[next++];
        }
        std::string reason;
        if (!checkDeviceReferences(after, reason)) {
            writeLog("vrk: a change would make the device inventory malformed (" + reason +
                     "); nothing written");
            return QOM_RESULT_INVENTORY_WRITE_FAILED;
        }
    }
    // The new file: the old text with each changed device's text replaced.
    std::vector<std::string_view> pieces;
    size_t copied = 0;
    size_t next = 0;
    for (const auto& changing : m_changing) {
        const DeviceEntry& old = devices[changing.first];
        pieces.emplace_back(text.data() + copied, old.begin - copied);
        pieces.emplace_back(replacements[next++]);
        copied = old.begin + old.size;
    }
    pieces.emplace_back(text.data() + copied, text.size() - copied);
    forgetInventory();
    std::string path = inventoryPath();
    if (!platform::replaceFile(path, pieces, m_pauseBeforeRename)) {
        rememberFileFailure(OwnFile::Inventory, "device inventory", path, platform::lastFailure());
        writeLog("vrk: the device inventory " + path + " cannot be written (" + platform::lastFailure() +
                 "); it is kept as it was");
        return QOM_RESULT_INVENTORY_WRITE_FAILED;
    }
    forgetFileFailure(OwnFile::Inventory);
    m_changed = false;
    m_devicesChanged = false;
    return QOM_RESULT_SUCCESS;
}

namespace {

// The change running on this thread, which the operations of a turbo device's members join.
thread_local InventorySession* t_change = nullptr;

class CurrentChange {
public:
    explicit CurrentChange(InventorySession& session) { t_change = &session; }
    ~CurrentChange() { t_change = nullptr; }
    CurrentChange(const CurrentChange&) = delete;
    CurrentChange& operator=(const CurrentChange&) = delete;
};

} // namespace

uint32_t changeInventory(const std::function<uint32_t(InventorySession&)>& body) {
    if (t_change) {
        return body(*t_change);
    }
    InventorySession session;
    uint32_t code = session.open(true);
    if (code != QOM_RESULT_SUCCESS) {
        return code;
    }
    {
        CurrentChange current(session);
        code = body(session);
    }
    if (!session.changed()) {
        session.takePause();
        return code;
    }
    bool sameAsRead = false;
    const bool onlyTraced = session.onlyTraced();
    const uint32_t locked = session.lock(sameAsRead);
    if (locked != QOM_RESULT_SUCCESS && onlyTraced) {
        writeLog("vrk: a line of a running trace is not recorded: the inventory cannot be changed now");
        return code;
    }
    if (locked != QOM_RESULT_SUCCESS) {
        return code == QOM_RESULT_SUCCESS ? locked : code;
    }
    if (!sameAsRead) {
        // Another writer changed the inventory since it was read: the operation runs again on its change.
        CurrentChange current(session);
        code = body(session);
    }
    const uint32_t written = session.commit();
    return code == QOM_RESULT_SUCCESS ? written : code;
}

} // namespace vrk
