// The operations without a target, and the library's small services.

#include "DeviceOperation.h"
#include "DeviceRecords.h"
#include "Guard.h"
#include "Home.h"
#include "Inventory.h"
#include "Log.h"
#include "platform/Platform.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>

extern "C" {
// Shared process state with C linkage: nothing in this file writes it, and isFilteredOut reads it
// for each device of a scan. Only the value 1 has an effect there; 0 and every other value let all
// devices through.
uint32_t filter = 0;
}

namespace {

const char* const kStorelibName = "vrk simulated storage";

// Puts the code in both places a caller may look, the result record and the return value, so the
// two cannot differ. A null result is tolerated, which lets the operations report an invalid
// argument through it before they have checked the pointer. Result can be any record with an
// operationResult field.
template <typename Result> uint32_t finish(Result* result, uint32_t code) {
    if (result) {
        result->operationResult = code;
    }
    return code;
}

// Null args and an empty filename both come back as an empty string, so callers need only the one
// test for empty.
std::string fileNameOf(const QomFileNameArgs* args) {
    return args ? vrk::fieldText(args->filename, sizeof args->filename) : std::string();
}

// The text is looked for anywhere in the product id, so "A2071B" is filtered out as well as
// "2071". ScanLocal leaves such a device out of the total too, not just out of the list.
bool isFilteredOut(const vrk::DeviceEntry& device) {
    return filter == 1 && device.productId.find("2071") != std::string::npos;
}

// The devices the last successful ScanLocal matched, -1 before one.
std::atomic<int64_t> lastScanTotal{-1};

} // namespace

extern "C" {

const char* qomGetVersion(void) {
    return VRK_VERSION;
}

// Each output is optional: a null pointer skips that value. A non-null hostName must have room for
// QOM_HOST_NAME_SIZE bytes, since that is the limit given to the copy.
int qomGetSystemName(uint32_t* majorName, uint32_t* minorName, uint64_t* version, char* hostName) {
    uint32_t major = 0, minor = 0;
    uint64_t build = 0;
    vrk::platform::systemVersion(major, minor, build);
    if (majorName) {
        *majorName = major;
    }
    if (minorName) {
        *minorName = minor;
    }
    if (version) {
        *version = build;
    }
    if (hostName) {
        vrk::copyText(hostName, QOM_HOST_NAME_SIZE, vrk::platform::hostName());
    }
    return 1;
}

// Returns 1 on success and 0 on failure. The caller's buffer must hold QOM_PATH_SIZE bytes,
// because all of them are cleared whatever the length of the path.
int qomGetDefaultPath(char* path) {
    if (!path) {
        return 0;
    }
    std::string home = vrk::homeDirectory();
    std::memset(path, 0, QOM_PATH_SIZE);
    // A path of exactly QOM_PATH_SIZE characters is refused too, as it would leave no room for the
    // terminating zero. The buffer has been cleared by now, so the caller then sees an empty
    // string rather than a cut path.
    if (home.size() >= QOM_PATH_SIZE) {
        return 0;
    }
    // No terminator is copied: the zeros written above end the string.
    std::memcpy(path, home.data(), home.size());
    return 1;
}

// Copies the part of the reference before its first colon: "ab:cd:ef" gives "ab" and 1. The
// opsName buffer must hold QOM_OPS_NAME_SIZE bytes, all of which are cleared even when the
// reference is then refused.
int qomDevRefExtractOpsName(const char* deviceReference, char* opsName) {
    if (!deviceReference || !opsName) {
        return 0;
    }
    std::string reference = vrk::fieldText(deviceReference, QOM_DEVICE_REFERENCE_SIZE);
    size_t colon = reference.find(':');
    std::memset(opsName, 0, QOM_OPS_NAME_SIZE);
    // Refuses a reference with no colon, one with nothing before it, and a name that would fill
    // the buffer and leave no terminating zero. The npos test is there for clarity of the case;
    // the copy below relies on colon being a real index smaller than the buffer.
    if (colon == std::string::npos || colon == 0 || colon >= QOM_OPS_NAME_SIZE) {
        return 0;
    }
    std::memcpy(opsName, reference.data(), colon);
    return 1;
}

// Returns 1 only when the scan has at least one device and each has a driveType of 0 or 1. An
// empty scan gives 0, so "no devices" is not mistaken for "only such devices".
int driveTypeOnlyOther(const QomScanLocalResult* result) {
    if (!result || result->deviceCount == 0) {
        return 0;
    }
    // The record comes from the caller, so its count is capped to keep the loop inside the devices
    // array.
    uint32_t count = std::min<uint32_t>(result->deviceCount, QOM_SCAN_MAX_DEVICES);
    for (uint32_t i = 0; i < count; ++i) {
        if (result->devices[i].driveType > 1) {
            return 0;
        }
    }
    return 1;
}

// A 0 means known to be unsupported, or a null target. A 1 means supported or not known.
int checkResizePercentageSupported(const char* target) {
    return vrk::guardedValue(
        [&]() -> int {
            if (!target) {
                return 0;
            }
            // An inventory that cannot be read, or a device it does not hold, is no "not supported": the
            // operation itself then reports why (DeviceNotFound and the like).
            vrk::InventorySession inventory;
            if (inventory.open(false) != QOM_RESULT_SUCCESS) {
                return 1;
            }
            const vrk::Json* device = inventory.find(vrk::fieldText(target, QOM_DEVICE_REFERENCE_SIZE));
            if (!device) {
                return 1;
            }
            // A value recorded for the device decides; without one, every family but Sata counts
            // as supported.
            auto supported = [](const vrk::Json& single) {
                return single.value("resizeDefaultSupported", vrk::familyOf(single) != vrk::Family::Sata);
            };
            if (vrk::familyOf(*device) != vrk::Family::Turbo) {
                return supported(*device) ? 1 : 0;
            }
            // A turbo device supports it only if each member does: with two members, one of them
            // unsupported, the answer is 0. A member missing from the inventory also gives 0,
            // unlike a missing target above, which gives 1.
            for (const vrk::Json& member : (*device)["members"]) {
                const vrk::Json* single = inventory.find(member.get<std::string>());
                if (!single || !supported(*single)) {
                    return 0;
                }
            }
            return 1;
        },
        int(0));
}

// Fills the result with the devices that pass the filter, up to QOM_SCAN_MAX_DEVICES, and keeps
// the full number for qomGetScanLocalTotal. If the inventory does not open, neither deviceCount
// nor the kept total is touched, so after a failure the caller must go by the code.
uint32_t qomApiScanLocalTurbo(const QomScanLocalArgs* args, QomScanLocalResult* result) {
    return vrk::guardedCode([&]() -> uint32_t {
        (void)args;
        if (!result) {
            return QOM_RESULT_INVALID_ARGUMENT;
        }
        vrk::InventorySession inventory;
        uint32_t code = inventory.open(false);
        if (code != QOM_RESULT_SUCCESS) {
            return finish(result, code);
        }
        uint32_t count = 0;
        uint32_t matched = 0;
        for (const vrk::DeviceEntry& device : inventory.devices()) {
            // The order of the test matters: a filtered device never reaches matched++, while one
            // beyond the limit is still counted. With room for N devices and N + 3 passing the
            // filter, count ends at N and matched at N + 3. The loop therefore goes on after the
            // array is full.
            if (isFilteredOut(device) || matched++ >= QOM_SCAN_MAX_DEVICES) {
                continue;
            }
            QomScanLocalDevice& seen = result->devices[count++];
            // The array belongs to the caller and may hold an earlier scan. Clearing the entry
            // also leaves memberCount at 0 for a single device, for which it is not set below.
            std::memset(&seen, 0, sizeof seen);
            vrk::copyText(seen.deviceReference, sizeof seen.deviceReference, device.reference());
            // A turbo device is described by its first member: drive type, connect type and model
            // number are taken from there.
            const vrk::Json* identity =
                inventory.find(device.membersGiven ? device.members[0] : device.reference());
            if (device.membersGiven) {
                seen.memberCount = uint32_t(device.members.size());
            }
            QomGetInfoResult info{};
            // A device whose record is not found still gets its entry, filled from an empty
            // object.
            vrk::fillInfo(identity ? *identity : vrk::Json::object(), info);
            seen.driveType = info.driveType;
            seen.connectType = info.connectType;
            // The serial number in info would be the first member's, so a turbo device reports an
            // empty one instead.
            vrk::copyText(seen.serialNumber, sizeof seen.serialNumber,
                          device.membersGiven ? ""
                                              : vrk::fieldText(info.serialNumber, sizeof info.serialNumber));
            vrk::copyText(seen.modelNumber, sizeof seen.modelNumber,
                          vrk::fieldText(info.modelNumber, sizeof info.modelNumber));
        }
        result->deviceCount = count;
        // Stored only once the loop is through, so a scan that fails earlier leaves the previous
        // total in place.
        lastScanTotal = matched;
        return finish(result, QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiSetPrivPath(const QomSetPrivPathArgs* args, QomSetPrivPathResult* result) {
    return vrk::guardedCode([&]() -> uint32_t {
        // A path with no terminating zero within the field is refused rather than taken as cut off
        // at the end of the field.
        if (!args || strnlen(args->path, sizeof args->path) == sizeof args->path) {
            return finish(result, QOM_RESULT_INVALID_ARGUMENT);
        }
        std::string path = vrk::fieldText(args->path, sizeof args->path);
        // An empty path skips the reading and is saved as it is. For any other, the file must be
        // readable now; its content is dropped, since only the path is kept.
        if (!path.empty()) {
            std::string content, refusal;
            if (vrk::readFileThatDecides("privilege file", path, vrk::platform::FinalLink::FollowTrusted,
                                         content, refusal) != vrk::platform::TrustedOutcome::Read) {
                return finish(result, QOM_RESULT_FILE_ERROR);
            }
            // The same form on every platform: absolute, without "." and ".." (as Windows makes it).
            std::error_code error;
            std::filesystem::path absolute = std::filesystem::absolute(path, error);
            // If no absolute form can be made, the path is saved as the caller gave it.
            if (!error) {
                path = absolute.lexically_normal().string();
            }
        }
        return finish(result, vrk::savePrivilegePath(path) ? QOM_RESULT_SUCCESS : QOM_RESULT_FILE_ERROR);
    });
}

uint32_t qomApiGetPrivPath(const QomGetPrivPathArgs* args, QomGetPrivPathResult* result) {
    return vrk::guardedCode([&]() -> uint32_t {
        (void)args;
        if (!result) {
            return QOM_RESULT_INVALID_ARGUMENT;
        }
        const std::optional<std::string> saved = vrk::privilegePath();
        // No value means the saved path could not be obtained and is an error. An empty string is
        // a value and is returned with success.
        if (!saved) {
            return finish(result, QOM_RESULT_FILE_ERROR);
        }
        const std::string& path = *saved;
        // The terminating zero needs a byte, so a path as long as the field is already too large.
        // It is reported instead of being cut, as a cut path would name another file.
        if (path.size() >= sizeof result->path) {
            return finish(result, QOM_RESULT_DATA_TOO_LARGE);
        }
        vrk::copyText(result->path, sizeof result->path, path);
        return finish(result, QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiGetDefaultPath(const QomGetDefaultPathArgs* args, QomGetDefaultPathResult* result) {
    (void)args;
    if (!result) {
        return QOM_RESULT_INVALID_ARGUMENT;
    }
    // The pointer is never null here, so a 0 can only mean that the home directory does not fit.
    // The result's path field must be at least QOM_PATH_SIZE bytes, since the call clears that
    // many.
    return finish(result, qomGetDefaultPath(result->path) ? QOM_RESULT_SUCCESS : QOM_RESULT_DATA_TOO_LARGE);
}

// The clear privilege files are requests: what a privilege file for this host would have to name.
uint32_t qomApiGenerateClearPrivilegeFile(const QomGenerateClearPrivilegeFileArgs* args,
                                          QomGenerateClearPrivilegeFileResult* result) {
    return vrk::guardedCode([&]() -> uint32_t {
        // The name is checked before the inventory is opened, so a call without one ends without
        // reading it.
        std::string name = fileNameOf(args);
        if (name.empty()) {
            return finish(result, QOM_RESULT_INVALID_ARGUMENT);
        }
        vrk::InventorySession inventory;
        uint32_t code = inventory.open(false);
        if (code != QOM_RESULT_SUCCESS) {
            return finish(result, code);
        }
        vrk::Json drives = vrk::Json::array();
        for (const vrk::DeviceEntry& device : inventory.devices()) {
            // Turbo devices get no entry of their own; the request lists single devices only.
            if (!device.membersGiven) {
                // Both inner pairs start with a string, which is what makes the JSON library build
                // an object here and not an array of arrays.
                drives.push_back(vrk::Json{{"deviceReference", device.reference()},
                                           {"serialNumber", device.serialNumber}});
            }
        }
        vrk::Json request = {{"hostName", vrk::platform::hostName()}, {"drives", drives}};
        return finish(result, vrk::platform::writeOutputFile(name, request.dump(2) + "\n")
                                  ? QOM_RESULT_SUCCESS
                                  : QOM_RESULT_FILE_ERROR);
    });
}

uint32_t qomApiGenerateFaeClearPrivilegeFile(const QomGenerateFaeClearPrivilegeFileArgs* args,
                                             QomGenerateFaeClearPrivilegeFileResult* result) {
    return vrk::guardedCode([&]() -> uint32_t {
        std::string name = fileNameOf(args);
        if (name.empty()) {
            return finish(result, QOM_RESULT_INVALID_ARGUMENT);
        }
        // Needs no inventory: this request names the host alone, so it can be written even where
        // the inventory cannot be read.
        vrk::Json request = {{"hostName", vrk::platform::hostName()}};
        return finish(result, vrk::platform::writeOutputFile(name, request.dump(2) + "\n")
                                  ? QOM_RESULT_SUCCESS
                                  : QOM_RESULT_FILE_ERROR);
    });
}

uint32_t qomApiGetVersion(const QomGetVersionArgs* args, QomGetVersionResult* result) {
    (void)args;
    if (!result) {
        return QOM_RESULT_INVALID_ARGUMENT;
    }
    vrk::copyText(result->version, sizeof result->version, qomGetVersion());
    return finish(result, QOM_RESULT_SUCCESS);
}

uint32_t qomApiGetStorelibVersion(const QomGetStorelibVersionArgs* args,
                                  QomGetStorelibVersionResult* result) {
    (void)args;
    if (!result) {
        return QOM_RESULT_INVALID_ARGUMENT;
    }
    vrk::copyText(result->name, sizeof result->name, kStorelibName);
    vrk::copyText(result->major, sizeof result->major, "1");
    vrk::copyText(result->minor, sizeof result->minor, "0");
    return QOM_RESULT_SUCCESS;
}

uint32_t qomApiGetBuildInfo(const QomGetBuildInfoArgs* args, QomGetBuildInfoResult* result) {
    (void)args;
    if (!result) {
        return QOM_RESULT_INVALID_ARGUMENT;
    }
    result->ref = VRK_BUILD_REF;
    result->commit = VRK_BUILD_COMMIT;
    result->host = VRK_BUILD_HOST;
    result->config = VRK_BUILD_CONFIG;
    return finish(result, QOM_RESULT_SUCCESS);
}

uint32_t qomApiGetChecksum(const QomGetChecksumArgs* args, QomGetChecksumResult* result) {
    (void)args;
    if (!result) {
        return QOM_RESULT_INVALID_ARGUMENT;
    }
    result->checksum = VRK_INTERFACE_CHECKSUM;
    return finish(result, QOM_RESULT_SUCCESS);
}

// The delay is in seconds and blocks the calling thread. Zero succeeds at once; a negative value
// is refused.
uint32_t qomApiDelay(const QomDelayArgs* args, QomDelayResult* result) {
    if (!args || args->delay < 0) {
        return finish(result, QOM_RESULT_INVALID_ARGUMENT);
    }
    // Sleeping second by second avoids computing delay * 1000, which would overflow 32 bits for
    // delays above 2147483.
    for (int32_t second = 0; second < args->delay; ++second) {
        vrk::platform::sleepMilliseconds(1000);
    }
    return finish(result, QOM_RESULT_SUCCESS);
}

uint32_t qomApiGetSystemName(const QomGetSystemNameArgs* args, QomGetSystemNameResult* result) {
    (void)args;
    if (!result) {
        return QOM_RESULT_INVALID_ARGUMENT;
    }
    // The call below takes hostName as a buffer of QOM_HOST_NAME_SIZE bytes. Going through a local
    // one of that size lets the second copy be limited by the result field's own size.
    char hostName[QOM_HOST_NAME_SIZE] = {};
    qomGetSystemName(&result->majorName, &result->minorName, &result->version, hostName);
    vrk::copyText(result->hostName, sizeof result->hostName, hostName);
    return finish(result, QOM_RESULT_SUCCESS);
}

// Returns 1 when a reason was copied. On 0, with no reason recorded or no usable buffer, the
// buffer is left untouched.
int qomGetInventoryRefusalReason(char* reason, uint32_t size) {
    return vrk::guardedValue(
        [&]() -> int {
            const std::string text = vrk::lastInventoryRefusal();
            if (!reason || size == 0 || text.empty()) {
                return 0;
            }
            vrk::copyText(reason, size, text);
            return 1;
        },
        int(0));
}

int qomGetScanLocalTotal(uint32_t* total) {
    // Read once, so the value tested and the value returned are the same even if another thread
    // finishes a scan in between. A scan that matched nothing gives 1 with a total of 0; only the
    // initial -1 means that there was no scan.
    const int64_t seen = lastScanTotal;
    if (!total || seen < 0) {
        return 0;
    }
    *total = uint32_t(seen);
    return 1;
}

} // extern "C"
