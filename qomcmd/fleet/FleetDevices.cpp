// The host's devices from the library's listing, or from the base interface's functions (see FleetDevices.h).
#include "fleet/FleetDevices.h"

#include "base/AsciiCase.h"
#include "base/LibraryAdditions.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace {

// The sections the library's listing fills: a listing older than qomListSections fills info and state alone
// (and its records end before the statistics).
std::uint32_t listedSections() {
    const ListSectionsFunction sections = listSectionsFunction();
    return sections != nullptr ? sections() : std::uint32_t(QOM_LIST_INFO | QOM_LIST_STATE);
}

// The field may fill its array with no terminator: strnlen never looks past size, and a shorter
// text ends at its first null.
std::string textOf(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

// GetInfo's model text is "vendor product": the first word and the rest. The members are known already.
void readIdentity(const QomGetInfoResult& info, FleetDevice& device) {
    // The result is kept on failure too; the other members then keep their defaults, so infoResult
    // tells an unknown identity from an empty one.
    device.infoResult = info.operationResult;
    if (info.operationResult != QOM_RESULT_SUCCESS) {
        return;
    }
    const std::string model = textOf(info.modelNumber, sizeof info.modelNumber);
    const std::size_t space = model.find(' ');
    // Without a space, space is npos and the whole text becomes the vendor. "ACME  X1 Pro" gives
    // vendor "ACME" and product "X1 Pro": the run of spaces is skipped, later spaces stay.
    device.vendorId = model.substr(0, space);
    if (space != std::string::npos) {
        const std::size_t product = model.find_first_not_of(' ', space);
        device.productId = product == std::string::npos ? std::string() : model.substr(product);
    }
    // A turbo device's record is its first member's: the member's serial number is not the turbo device's.
    if (!device.turbo()) {
        device.serialNumber = textOf(info.serialNumber, sizeof info.serialNumber);
    }
    device.firmwareVersion = textOf(info.firmwareVersion, sizeof info.firmwareVersion);
    device.devicePath = textOf(info.devicePath, sizeof info.devicePath);
    device.logicalPath = textOf(info.logicalPath, sizeof info.logicalPath);
    device.usableCapacityInSectors = info.usableCapacityInSectors;
    device.sectorSize = info.sectorSize;
    device.capacityInGB = info.capacityInGB;
    device.driveType = info.driveType;
    device.connectType = info.connectType;
}

// What visitListed gets through the library's context pointer. It holds a pointer and a reference
// only, so the deque and the function must outlive the listDevices call.
struct Visit {
    std::uint32_t sections;
    std::deque<FleetDevice>* devices;
    const std::function<void(FleetDevice&)>& seen;
};

// The record as seen lends it (no copy: seen mostly drops it), and a copy of it where seen kept it.
template <class Record> std::shared_ptr<const Record> lent(const Record& record) {
    // A shared_ptr built on an empty owner points at the record but owns nothing: it frees
    // nothing, and a copy of it does not keep the record alive.
    return std::shared_ptr<const Record>(std::shared_ptr<const Record>(), &record);
}
// The address tells what seen did: null means it dropped the record or the record was never lent,
// another address means it put its own there, and both are left alone. Only a pointer still at the
// lent record is replaced by an owning copy.
template <class Record> void keep(std::shared_ptr<const Record>& kept, const Record& record) {
    if (kept.get() == &record) {
        kept = std::make_shared<const Record>(record);
    }
}

// Called by the library once per listed device, with its record lent. The members are read first
// because turbo() depends on them, and the steps below use it to leave out the state, the
// statistics and the serial number of a turbo device.
int visitListed(const QomListedDevice* listed, void* context) {
    const Visit& visit = *static_cast<const Visit*>(context);
    FleetDevice device;
    device.reference = textOf(listed->deviceReference, sizeof listed->deviceReference);
    for (std::uint32_t i = 0; i < listed->memberCount && i < QOM_MAX_TURBO_MEMBERS; ++i) {
        device.members.push_back(textOf(listed->members[i], sizeof listed->members[i]));
    }
    device.drivePrivilege = listed->drivePrivilege;
    if ((visit.sections & QOM_LIST_INFO) != 0) {
        readIdentity(listed->info, device);
    }
    if ((visit.sections & QOM_LIST_STATE) != 0 && !device.turbo()) {
        device.diagnosticKnown = true;
        device.lastDiagnostic = listed->lastDiagnostic;
        device.state = lent(listed->state);
    }
    if ((visit.sections & QOM_LIST_STATISTICS) != 0 && !device.turbo()) {
        device.statistics = lent(listed->statistics);
    }
    if (visit.seen) {
        visit.seen(device);
    }
    // This must come before the device is stored: a lent pointer left in the listing could outlive
    // the record it points at.
    keep(device.state, listed->state);
    keep(device.statistics, listed->statistics);
    visit.devices->push_back(std::move(device));
    return 0;
}

// An empty list means a single device: a call that fails gives the same, and turbo() is then
// false.
std::vector<std::string> turboMembers(const std::string& reference) {
    char members[QOM_MAX_TURBO_MEMBERS][QOM_DEVICE_REFERENCE_SIZE] = {};
    TurboQuery query{};
    std::snprintf(query.target, sizeof query.target, "%s", reference.c_str());
    for (int i = 0; i < QOM_MAX_TURBO_MEMBERS; ++i) {
        // The library writes the names through these pointers into the local buffer, so they are
        // copied out before the function returns.
        query.members[i] = members[i];
    }
    std::vector<std::string> list;
    if (qomApiGetPcieFromTurbo(&query) == 0) {
        for (std::uint32_t i = 0; i < query.memberCount && i < QOM_MAX_TURBO_MEMBERS; ++i) {
            list.push_back(textOf(members[i], sizeof members[i]));
        }
    }
    return list;
}

template <class Args> void setTarget(Args& args, const std::string& reference) {
    std::snprintf(args.target, sizeof args.target, "%s", reference.c_str());
}

// One device from the base interface's functions.
FleetDevice askDevice(const std::string& reference, std::uint32_t sections) {
    FleetDevice device;
    device.reference = reference;
    device.members = turboMembers(reference);
    // GetInfo of a turbo device is asked of its first member, which is why readIdentity leaves the
    // serial number out.
    const std::string& single = device.turbo() ? device.members[0] : reference;
    QomGetDrivePrivilegeArgs privilegeArgs{};
    QomGetDrivePrivilegeResult privilege{};
    setTarget(privilegeArgs, reference);
    qomApiGetDrivePrivilege(&privilegeArgs, &privilege);
    device.drivePrivilege = privilege.operationResult == QOM_RESULT_SUCCESS ? privilege.drivePrivilege : 0;
    if ((sections & QOM_LIST_INFO) != 0) {
        QomGetInfoArgs args{};
        const auto info = std::make_unique<QomGetInfoResult>();
        setTarget(args, single);
        qomApiGetInfo(&args, info.get());
        readIdentity(*info, device);
    }
    if ((sections & QOM_LIST_STATE) != 0 && !device.turbo()) {
        QomGetStateArgs args{};
        auto state = std::make_shared<QomGetStateResult>();
        setTarget(args, reference);
        qomApiGetState(&args, state.get());
        // The record is kept whatever the call gave, so a reader checks its operationResult as
        // well as the pointer. The last diagnostic stays unknown on this path.
        device.state = std::move(state);
    }
    return device;
}

// StatisticsLevel "host": the host's command and block counts.
constexpr std::uint32_t kHostCountsLevel = 2;

// Asks GetStatistics of a single device.
void askStatistics(FleetDevice& device) {
    if (device.turbo()) {
        return;
    }
    QomGetStatisticsArgs args{};
    auto statistics = std::make_shared<QomGetStatisticsResult>();
    setTarget(args, device.reference);
    args.level = kHostCountsLevel;
    qomApiGetStatistics(&args, statistics.get());
    // As with the state, the record is attached even when the call failed; only a turbo device is
    // left without one.
    device.statistics = std::move(statistics);
}

FleetListing listThroughScan(std::uint32_t sections, const std::function<void(FleetDevice&)>& seen) {
    FleetListing listing;
    const QomScanLocalArgs args{};
    const auto scan = std::make_unique<QomScanLocalResult>();
    filter = 0;
    qomApiScanLocalTurbo(&args, scan.get());
    listing.result = scan->operationResult;
    if (listing.result != QOM_RESULT_SUCCESS) {
        return listing;
    }
    const std::uint32_t count = scan->deviceCount < std::uint32_t(QOM_SCAN_MAX_DEVICES)
                                    ? scan->deviceCount
                                    : std::uint32_t(QOM_SCAN_MAX_DEVICES);
    // A full scan counts as cut, since a host with exactly 128 devices looks the same as one with
    // more: deviceCount 200 gives count 128 and cut, 128 gives cut too, 127 does not.
    listing.cut = count == QOM_SCAN_MAX_DEVICES;
    for (std::uint32_t i = 0; i < count; ++i) {
        const QomScanLocalDevice& found = scan->devices[i];
        FleetDevice device = askDevice(textOf(found.deviceReference, sizeof found.deviceReference), sections);
        if ((sections & QOM_LIST_STATISTICS) != 0) {
            askStatistics(device);
        }
        if (seen) {
            // seen runs before the device is stored, so a record it drops is freed before the next
            // device is asked.
            seen(device);
        }
        listing.devices.push_back(std::move(device));
    }
    return listing;
}

} // namespace

// The table ends at the entry whose name is null; where a value occurs twice, the first entry
// wins.
const char* nameIn(const NamedValue* table, std::int64_t value, const char* unnamed) {
    for (; table->name != nullptr; ++table) {
        if (table->value == value) {
            return table->name;
        }
    }
    return unnamed;
}

// The digits are written from the back of the buffer and then moved to at, without a terminator.
// For 18446744073709551616 (2 to the 64th) the first loop writes the last 6 and leaves
// 1844674407370955161, which fits 64 bits for the second loop.
char* putDecimal(char* at, unsigned __int128 value) {
    char digits[kMostDecimalDigits];
    char* first = std::end(digits);
    // Digit by digit in 128 bits only past 64 (a division in 128 bits is a call).
    while (value > UINT64_MAX) {
        *--first = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    }
    auto low = static_cast<std::uint64_t>(value);
    // The body runs before the test so that zero gives "0" and not an empty text.
    do {
        *--first = static_cast<char>('0' + static_cast<int>(low % 10));
        low /= 10;
    } while (low != 0);
    const auto size = static_cast<std::size_t>(std::end(digits) - first);
    std::memcpy(at, first, size);
    return at + size;
}

std::string decimalText(unsigned __int128 value) {
    char digits[kMostDecimalDigits];
    return std::string(digits, putDecimal(digits, value));
}

std::string FleetDevice::capacityBytes() const {
    // The cast comes before the multiplication, which would otherwise wrap at 64 bits: 2 to the
    // 61st sectors of 512 bytes are 2 to the 70th bytes. A 64-bit count times a 32-bit size needs
    // 96 bits at most.
    return decimalText(static_cast<unsigned __int128>(usableCapacityInSectors) * sectorSize);
}

FleetListing listFleet(std::uint32_t sections, const std::function<void(FleetDevice&)>& seen) {
    const ListDevicesFunction listDevices = listDevicesFunction();
    if (listDevices == nullptr) {
        return listThroughScan(sections, seen);
    }
    // The statistics are read in the same pass where the listing has them, else asked device by device once
    // the listing is read (seen is called then).
    const bool statistics = (sections & QOM_LIST_STATISTICS) != 0;
    const bool statisticsListed = statistics && (listedSections() & QOM_LIST_STATISTICS) != 0;
    if (!statisticsListed) {
        // Besides not asking the library for a section it lacks, this keeps visitListed from
        // reading statistics past the end of an older record, as it tests the same bits.
        sections &= ~std::uint32_t(QOM_LIST_STATISTICS);
    }
    const std::function<void(FleetDevice&)> none;
    FleetListing listing;
    listing.oneRead = true;
    // none and seen are both const lvalues of one type, so the choice names one of them and makes
    // no temporary for Visit's reference to lose. With none, seen is held back until the
    // statistics are in.
    Visit visit{sections, &listing.devices, statistics && !statisticsListed ? none : seen};
    // When the listing fails midway, the devices already visited stay in it, so callers check
    // result first.
    listing.result = listDevices(sections, visitListed, &visit);
    if (statistics && !statisticsListed) {
        for (FleetDevice& device : listing.devices) {
            askStatistics(device);
            if (seen) {
                seen(device);
            }
        }
    }
    // GetDrivePrivilege on a turbo device answers with its first member's privilege, as every fan-out's
    // combined result is the first member's: the listing gives the turbo device's own.
    // Only the first members' privileges are looked for.
    std::unordered_map<std::string_view, std::optional<std::uint32_t>> privileges;
    // The keys are views into the devices' own strings, which hold because the deque is not
    // changed from here on. A single pass would not do: a turbo device may be listed before its
    // first member.
    for (const FleetDevice& device : listing.devices) {
        if (device.turbo()) {
            privileges.emplace(device.members[0], std::nullopt);
        }
    }
    if (privileges.empty()) {
        return listing;
    }
    for (const FleetDevice& device : listing.devices) {
        const auto first = privileges.find(device.reference);
        // Where a reference is listed twice, the first one settles the privilege.
        if (first != privileges.end() && !first->second) {
            first->second = device.drivePrivilege;
        }
    }
    for (FleetDevice& device : listing.devices) {
        const auto first = device.turbo() ? privileges.find(device.members[0]) : privileges.end();
        // A turbo device whose first member is not listed keeps the privilege the listing gave it.
        if (first != privileges.end() && first->second) {
            device.drivePrivilege = *first->second;
        }
    }
    return listing;
}

bool isSataReference(const std::string& reference) {
    char opsName[QOM_OPS_NAME_SIZE] = {};
    // A reference no ops name can be taken from counts as not SATA, and its SMART values are then
    // read by the SAS table.
    if (qomDevRefExtractOpsName(reference.c_str(), opsName) == 0) {
        return false;
    }
    for (const char* family : {"orca", "v417", "hbxsata"}) {
        if (startsWithIgnoringCase(opsName, family)) {
            return true;
        }
    }
    return false;
}
