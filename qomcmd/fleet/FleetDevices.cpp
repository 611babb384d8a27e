// The host's devices from the library's listing, or from the base interface's functions (see FleetDevices.h).
#include "fleet/FleetDevices.h"

#include "base/AsciiCase.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using ListDevicesFunction = std::uint32_t (*)(std::uint32_t sections, QomListVisitor visit, void* context);

// The library's listing, when the loaded library exports it.
ListDevicesFunction findListDevices() {
#ifdef _WIN32
    const HMODULE library = GetModuleHandleW(L"vrk.dll");
    return library == nullptr ? nullptr
                              : reinterpret_cast<ListDevicesFunction>(
                                    reinterpret_cast<void*>(GetProcAddress(library, "qomListDevices")));
#else
    return reinterpret_cast<ListDevicesFunction>(dlsym(RTLD_DEFAULT, "qomListDevices"));
#endif
}

std::string textOf(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

// GetInfo's model text is "vendor product": the first word and the rest. The members are known already.
void readIdentity(const QomGetInfoResult& info, FleetDevice& device) {
    device.infoResult = info.operationResult;
    if (info.operationResult != QOM_RESULT_SUCCESS) {
        return;
    }
    const std::string model = textOf(info.modelNumber, sizeof info.modelNumber);
    const std::size_t space = model.find(' ');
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

struct Visit {
    std::uint32_t sections;
    std::vector<FleetDevice>* devices;
};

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
        device.state = std::make_shared<const QomGetStateResult>(listed->state);
    }
    visit.devices->push_back(std::move(device));
    return 0;
}

std::vector<std::string> turboMembers(const std::string& reference) {
    char members[QOM_MAX_TURBO_MEMBERS][QOM_DEVICE_REFERENCE_SIZE] = {};
    TurboQuery query{};
    std::snprintf(query.target, sizeof query.target, "%s", reference.c_str());
    for (int i = 0; i < QOM_MAX_TURBO_MEMBERS; ++i) {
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
        device.state = std::move(state);
    }
    return device;
}

FleetListing listThroughScan(std::uint32_t sections) {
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
    listing.cut = count == QOM_SCAN_MAX_DEVICES;
    for (std::uint32_t i = 0; i < count; ++i) {
        const QomScanLocalDevice& seen = scan->devices[i];
        listing.devices.push_back(
            askDevice(textOf(seen.deviceReference, sizeof seen.deviceReference), sections));
    }
    return listing;
}

} // namespace

std::uint64_t FleetDevice::capacityBytes() const {
    const unsigned __int128 bytes = static_cast<unsigned __int128>(usableCapacityInSectors) * sectorSize;
    return bytes > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
}

FleetListing listFleet(std::uint32_t sections) {
    const ListDevicesFunction listDevices = findListDevices();
    if (listDevices == nullptr) {
        return listThroughScan(sections);
    }
    FleetListing listing;
    listing.oneRead = true;
    Visit visit{sections, &listing.devices};
    listing.result = listDevices(sections, visitListed, &visit);
    return listing;
}

bool isSataReference(const std::string& reference) {
    char opsName[QOM_OPS_NAME_SIZE] = {};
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
