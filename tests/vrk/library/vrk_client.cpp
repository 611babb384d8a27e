// vrk_client: runs one library operation, for tests that need several processes.
//   vrk_client SetSerial <target> <serial>
//   vrk_client GetSerial <target>           prints the serial number
//   vrk_client SetBeaconState <target> <0|1>
//   vrk_client TurboSetSerial <turbo> <serial>  sets the serial of every member at once
//   vrk_client SetPrivPath <path>
//   vrk_client GetHostPrivilege              prints the host privilege
//   vrk_client List                          prints what a listing reads of every device, or why the
//                                            inventory is refused
// Exit code: 0 when the operation succeeded, else its OperationResult (2 for a bad command line).

#include "vrk/vrk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Copies text into a fixed-size record field. Size is deduced from the array, so a bare pointer
// does not compile. At most Size - 1 characters are copied over zeroed bytes, so the field always
// ends in a NUL and longer text is cut silently: "abcdef" in a char[4] becomes "abc".
template <size_t Size> void setField(char (&field)[Size], const char* text) {
    std::memset(field, 0, Size);
    std::strncpy(field, text, Size - 1);
}

// Maps success to 0 explicitly, so the exit code does not depend on the constant's value; other
// results pass through unchanged.
int exitCode(uint32_t result) {
    return result == QOM_RESULT_SUCCESS ? 0 : int(result);
}

} // namespace

// Each branch tests the name and the exact argument count (argv[0] included), so a known operation
// with a missing or extra value falls through to the usage text.
int main(int argc, char** argv) {
    std::string operation = argc > 1 ? argv[1] : "";
    if (operation == "SetSerial" && argc == 4) {
        QomSetSerialArgs args{};
        QomSetSerialResult result{};
        setField(args.target, argv[2]);
        setField(args.serialNumber, argv[3]);
        return exitCode(qomApiSetSerial(&args, &result));
    }
    if (operation == "GetSerial" && argc == 3) {
        QomGetInfoArgs args{};
        // Zeroed memory makes serialNumber an empty string if the call fills nothing in, because
        // it is printed before the code is looked at.
        auto* result = static_cast<QomGetInfoResult*>(std::calloc(1, sizeof(QomGetInfoResult)));
        setField(args.target, argv[2]);
        uint32_t code = qomApiGetInfo(&args, result);
        std::printf("%s\n", result->serialNumber);
        std::free(result);
        return exitCode(code);
    }
    if (operation == "SetBeaconState" && argc == 4) {
        QomSetBeaconStateArgs args{};
        QomSetBeaconStateResult result{};
        setField(args.target, argv[2]);
        // atoi gives 0 for text that does not start with a number, and values other than 0 and 1
        // are passed on as they are.
        args.beaconState = uint32_t(std::atoi(argv[3]));
        return exitCode(qomApiSetBeaconState(&args, &result));
    }
    if (operation == "TurboSetSerial" && argc == 4) {
        char members[QOM_MAX_TURBO_MEMBERS][QOM_DEVICE_REFERENCE_SIZE] = {};
        TurboQuery query{};
        setField(query.target, argv[2]);
        // The query holds only pointers, so every slot gets a buffer before the call; the number
        // of members is known only afterwards.
        for (int i = 0; i < QOM_MAX_TURBO_MEMBERS; ++i) {
            query.members[i] = members[i];
        }
        // Any non-zero return ends as device not found, whatever the cause.
        if (qomApiGetPcieFromTurbo(&query) != 0) {
            return int(QOM_RESULT_DEVICE_NOT_FOUND);
        }
        static QomSetSerialArgs args[QOM_MAX_TURBO_MEMBERS];
        static QomSetSerialResult results[QOM_MAX_TURBO_MEMBERS];
        TurboRequest request{};
        request.memberCount = query.memberCount;
        request.operation = TURBO_OP_SET_SERIAL;
        // Arguments and results are paired by index, and every member gets the same serial.
        // memberCount must not exceed QOM_MAX_TURBO_MEMBERS, the length of these arrays.
        for (uint32_t i = 0; i < query.memberCount; ++i) {
            setField(args[i].target, members[i]);
            setField(args[i].serialNumber, argv[3]);
            request.args[i] = &args[i];
            request.results[i] = &results[i];
        }
        uint32_t code = qomApiExecOnTurbo(&request);
        // Member results count only when the request itself returned 0, and the loop stops at the
        // first failure: members giving success, 7, 9 leave code at 7.
        for (uint32_t i = 0; code == 0 && i < query.memberCount; ++i) {
            code = results[i].operationResult == QOM_RESULT_SUCCESS ? 0 : results[i].operationResult;
        }
        // Success is already 0 here, so exitCode is not needed.
        return int(code);
    }
    if (operation == "SetPrivPath" && argc == 3) {
        QomSetPrivPathArgs args{};
        QomSetPrivPathResult result{};
        setField(args.path, argv[2]);
        return exitCode(qomApiSetPrivPath(&args, &result));
    }
    if (operation == "GetHostPrivilege" && argc == 2) {
        QomGetHostPrivilegeArgs args{};
        QomGetHostPrivilegeResult result{};
        uint32_t code = qomApiGetHostPrivilege(&args, &result);
        std::printf("%u\n", result.hostPrivilege);
        return exitCode(code);
    }
    if (operation == "List" && argc == 2) {
        const uint32_t code = qomListDevices(
            QOM_LIST_INFO | QOM_LIST_STATE,
            [](const QomListedDevice* device, void*) {
                // Info and state carry their own result codes, printed beside the listing's data.
                // The cast makes the sector count match %llu on every platform.
                std::printf("%s members=%u privilege=%u diagnostic=%u info=%u serial=%s model=%s gb=%u "
                            "sectors=%llu state=%u\n",
                            device->deviceReference, device->memberCount, device->drivePrivilege,
                            device->lastDiagnostic, device->info.operationResult, device->info.serialNumber,
                            device->info.modelNumber, device->info.capacityInGB,
                            static_cast<unsigned long long>(device->info.usableCapacityInSectors),
                            device->state.operationResult);
                return 0;
            },
            nullptr);
        char reason[1024] = {};
        // Asked for after the listing, since the library keeps the reason of its last refusal; the
        // zeroed buffer prints as nothing when there is none.
        qomGetInventoryRefusalReason(reason, sizeof reason);
        std::printf("result %u %s\n", code, reason);
        return exitCode(code);
    }
    std::fprintf(stderr, "usage: vrk_client SetSerial|GetSerial|SetBeaconState <target> [value]\n"
                         "       vrk_client SetPrivPath <path> | GetHostPrivilege | List\n");
    return 2;
}
