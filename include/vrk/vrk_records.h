/*
 * Fixes the byte layout of what a caller and the device library hand each other, for C and C++
 * alike, so that both sides agree even when they are built separately. The caller fills an
 * argument record and the library answers in the matching result record; device operations carry
 * the target at offset 0 of the arguments and offset 4 of the result. ScanLocal supplies the
 * device references that go into those targets. For a turbo device, TurboQuery yields the member
 * references and TurboRequest then carries one argument and one result record per member. The
 * compile-time checks stop the build when a compiler or an edit moves a checked field, and their
 * pointer sizes hold only for 64-bit targets.
 */
#pragma once

// Argument and result records of the device library. Every record is zeroed by its owner before a call; texts
// are 8-bit, zero-terminated, in fixed fields; numbers are 32-bit unsigned unless marked otherwise. Every
// result record begins with the 32-bit OperationResult (1 is success); device results follow it with the
// 128-byte device reference of the target. Sizes and offsets are part of the interface and checked below.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
// The two languages spell the check differently: static_assert is a C++ keyword, _Static_assert
// the C11 one, which needs no further header. One macro lets the same layout checks run whichever
// language includes the records.
#define QOM_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define QOM_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif
// Adjacent literals are joined, so a failed check names its record: for QomEmptyArgs the text is
// "QomEmptyArgs size". sizeof counts the padding at the end of a record too, which no offset check
// can see.
#define QOM_CHECK_SIZE(type, size) QOM_STATIC_ASSERT(sizeof(type) == (size), #type " size")
// A size check alone passes when two fields of equal size change places, so the offsets are
// checked as well. The field may be a nested member such as sataRawReadErrorRate.exceeded, which
// is how the state record pins values inside its attributes.
#define QOM_CHECK_OFFSET(type, field, offset)                                                                \
    QOM_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " offset")

// Enumerators are constant expressions in both C and C++, so they can size array members; a const
// int could not do that in C. Changing a value that sizes a field changes the interface, and both
// sides must then be rebuilt together.
enum {
    QOM_DEVICE_REFERENCE_SIZE = 128, // "opsName:deviceName", at most 127 characters
    QOM_OPS_NAME_SIZE = 32,
    QOM_PATH_SIZE = 256,
    QOM_IDENTITY_TEXT_SIZE = 64, // serial number, wwnn, model number, msid
    QOM_MAX_TURBO_MEMBERS = 32,
    QOM_HOST_NAME_SIZE = 100,
    QOM_LOG_MESSAGE_SIZE = 2048,
    QOM_SANITIZE_PATTERN_SIZE = 512,
    QOM_CONFIG_IMAGE_SIZE = 512,
    // Equals QOM_SCAN_MAX_DEVICES times the size of one QomScanLocalDevice: 128 * 256 = 32768. The
    // scan result sizes its array from the device count, so this number has to be changed by hand
    // along with the other two.
    QOM_SCAN_DEVICE_DATA_SIZE = 32768,
    QOM_SCAN_MAX_DEVICES = 128,
    QOM_LOG_DATA_SIZE = 1048576,           // GetLog, GetDefects
    QOM_TRACE_DATA_SIZE = 262144,          // FinishTrace, CreateSmartCsv
    // 1 MiB plus 128 KiB, 1179648 bytes in all.
    QOM_FIELD_DATA_SIZE = 1048576 + 131072 // CaptureFieldData
};

/* ---- Records shared by many operations -------------------------------------------------------------------
 */

// The argument record of operations without arguments: one zero byte.
typedef struct QomEmptyArgs {
    // Standard C allows no struct without members, and compilers that accept one as an extension
    // may give it size 0 where C++ gives it 1. A real byte makes the size 1 in both languages.
    uint8_t reserved;
} QomEmptyArgs;
QOM_CHECK_SIZE(QomEmptyArgs, 1);

// A result that holds only the result code.
typedef struct QomResultCode {
    // Stands at offset 0, where the longer results keep their code too, so the outcome can be read
    // the same way before the rest of a record is looked at. In a zeroed record it is 0, which is
    // not success.
    uint32_t operationResult;
} QomResultCode;
QOM_CHECK_SIZE(QomResultCode, 4);

// Arguments of device operations that take only the target.
typedef struct QomTargetArgs {
    // The longer argument records of device operations also start with the target, so its place
    // does not depend on which operation is called. Fields for a new operation belong after it.
    char target[QOM_DEVICE_REFERENCE_SIZE];
} QomTargetArgs;
QOM_CHECK_SIZE(QomTargetArgs, 128);

// Results of device operations that return nothing but the result code and the target.
typedef struct QomDeviceResult {
    uint32_t operationResult;
    // Longer device results repeat these first 132 bytes and add their own fields from offset 132.
    // That is 4 short of a multiple of 8, so a 64-bit field can start no earlier than 136.
    char target[QOM_DEVICE_REFERENCE_SIZE];
} QomDeviceResult;
QOM_CHECK_SIZE(QomDeviceResult, 132);
QOM_CHECK_OFFSET(QomDeviceResult, target, 4);

// Arguments of the identity setters: SetMsid (msid), SetSerial (serialNumber), SetWwnn (wwnn),
// SetModel (modelNumber: vendor and model, two words).
typedef struct QomSetTextArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // The records of the four setters put their own text at this same offset and size, 128 and 64,
    // under a different name. They are separate types to the compiler, so a change here must be
    // made in all four as well. With its terminator the text can have 63 characters.
    char text[QOM_IDENTITY_TEXT_SIZE];
} QomSetTextArgs;
QOM_CHECK_SIZE(QomSetTextArgs, 192);
QOM_CHECK_OFFSET(QomSetTextArgs, text, 128);

// Arguments of the device operations with one 32-bit value after the target.
typedef struct QomTargetValueArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // SetCacheLineFlushSize, RunDiagnostic, ResizeGb, SetBeaconState, SetPerformanceMode,
    // GetStatistics and GetLogPage all have records of this shape: 132 bytes with the value at
    // 128. RunDiagnostic's value is signed, so its -1 reads as 0xFFFFFFFF through this field.
    uint32_t value;
} QomTargetValueArgs;
QOM_CHECK_SIZE(QomTargetValueArgs, 132);
QOM_CHECK_OFFSET(QomTargetValueArgs, value, 128);

/* ---- Device operations ------------------------------------------------------------------------------------
 */

typedef QomTargetArgs QomTestUnitArgs;
typedef struct QomTestUnitResult {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // The zeroed record already holds 0 here and in hasAlert, which looks like an answer. Test
    // operationResult first, or a failed call reads as state 0 without an alert.
    uint32_t deviceState; // DeviceState
    uint32_t hasAlert;    // Bool
} QomTestUnitResult;
QOM_CHECK_SIZE(QomTestUnitResult, 140);
QOM_CHECK_OFFSET(QomTestUnitResult, deviceState, 132);
QOM_CHECK_OFFSET(QomTestUnitResult, hasAlert, 136);

typedef struct QomSetCacheLineFlushSizeArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    uint32_t cacheLineFlushSize;
} QomSetCacheLineFlushSizeArgs;
QOM_CHECK_SIZE(QomSetCacheLineFlushSizeArgs, 132);
QOM_CHECK_OFFSET(QomSetCacheLineFlushSizeArgs, cacheLineFlushSize, 128);
typedef struct QomSetCacheLineFlushSizeResult {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // The size comes back in a field of its own, apart from the requested cacheLineFlushSize, so a
    // caller can compare the two rather than take the request as granted.
    uint32_t resultCacheLineFlushSize;
} QomSetCacheLineFlushSizeResult;
QOM_CHECK_SIZE(QomSetCacheLineFlushSizeResult, 136);
QOM_CHECK_OFFSET(QomSetCacheLineFlushSizeResult, resultCacheLineFlushSize, 132);

typedef QomTargetArgs QomClearSmartAlertsArgs;
// An alias, not a new type: a field added to QomDeviceResult would appear in the result of every
// operation that shares it. An operation that needs to return more has to get its own struct.
typedef QomDeviceResult QomClearSmartAlertsResult;

typedef struct QomSetMsidArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    char msid[QOM_IDENTITY_TEXT_SIZE];
} QomSetMsidArgs;
QOM_CHECK_SIZE(QomSetMsidArgs, 192);
QOM_CHECK_OFFSET(QomSetMsidArgs, msid, 128);
typedef QomDeviceResult QomSetMsidResult;

typedef QomTargetArgs QomGetDrivePrivilegeArgs;
typedef struct QomGetDrivePrivilegeResult {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // Here 0 is a real answer and also what the zeroed record holds before the call, so only
    // operationResult tells "none of its own" from "not read".
    uint32_t drivePrivilege; // Privilege; 0 when the drive has none of its own
} QomGetDrivePrivilegeResult;
QOM_CHECK_SIZE(QomGetDrivePrivilegeResult, 136);
QOM_CHECK_OFFSET(QomGetDrivePrivilegeResult, drivePrivilege, 132);

typedef struct QomFormatArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // Since 0 has its special meaning on ZULN drives only, a caller formatting another drive must
    // put a real size here instead of leaving the field zeroed.
    uint32_t sectorSize; // 0 keeps the current size (ZULN drives)
    // Unlike sectorSize this has no value for "keep the current one": a zeroed field asks for
    // level 0.
    uint32_t difLevel;   // DifLevel
} QomFormatArgs;
QOM_CHECK_SIZE(QomFormatArgs, 136);
QOM_CHECK_OFFSET(QomFormatArgs, sectorSize, 128);
QOM_CHECK_OFFSET(QomFormatArgs, difLevel, 132);
typedef QomDeviceResult QomFormatResult;

typedef struct QomSanitizeArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    uint32_t sanitizeType;                   // SanitizeType
    // A text like the others, so at most 511 characters before the terminator. For the other
    // sanitize types it stays zeroed together with count and invert; the record keeps its full 652
    // bytes whatever the type, because count and invert must stay at 644 and 648.
    char pattern[QOM_SANITIZE_PATTERN_SIZE]; // OVERWRITE (type 5) only
    uint32_t count;                          // OVERWRITE only: passes
    uint32_t invert;                         // OVERWRITE only: Bool
} QomSanitizeArgs;
QOM_CHECK_SIZE(QomSanitizeArgs, 652);
QOM_CHECK_OFFSET(QomSanitizeArgs, sanitizeType, 128);
QOM_CHECK_OFFSET(QomSanitizeArgs, pattern, 132);
QOM_CHECK_OFFSET(QomSanitizeArgs, count, 644);
QOM_CHECK_OFFSET(QomSanitizeArgs, invert, 648);
typedef QomDeviceResult QomSanitizeResult;

typedef struct QomRunDiagnosticArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // Signed so that -1 can stand for the default. Zeroing the record does not select the default:
    // 0 is passed on as a diagnostic type, so a caller that wants the default has to store -1
    // itself.
    int32_t diagnosticType; // DiagnosticType, or -1 for the device's default
} QomRunDiagnosticArgs;
QOM_CHECK_SIZE(QomRunDiagnosticArgs, 132);
QOM_CHECK_OFFSET(QomRunDiagnosticArgs, diagnosticType, 128);
typedef QomDeviceResult QomRunDiagnosticResult;

typedef QomTargetArgs QomSetFactoryDefaultsArgs;
typedef QomDeviceResult QomSetFactoryDefaultsResult;

typedef struct QomSetSmartThresholdsArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // No threshold accepts 0, so a zeroed record is out of range in all six fields and there is no
    // way to mark one as "leave unchanged". A caller that wants to change a single threshold still
    // has to supply acceptable values for the other five.
    uint32_t lowFreePages;   // must be 10
    uint32_t writeErrorRate; // 10 to 100
    uint32_t readErrorRate;  // 10 to 100
    uint32_t eraseErrorRate; // 10 to 100
    uint32_t temperatures;   // 65 to 100
    uint32_t eccCorrection;  // 20 to 100
} QomSetSmartThresholdsArgs;
QOM_CHECK_SIZE(QomSetSmartThresholdsArgs, 152);
QOM_CHECK_OFFSET(QomSetSmartThresholdsArgs, lowFreePages, 128);
QOM_CHECK_OFFSET(QomSetSmartThresholdsArgs, writeErrorRate, 132);
QOM_CHECK_OFFSET(QomSetSmartThresholdsArgs, readErrorRate, 136);
QOM_CHECK_OFFSET(QomSetSmartThresholdsArgs, eraseErrorRate, 140);
QOM_CHECK_OFFSET(QomSetSmartThresholdsArgs, temperatures, 144);
QOM_CHECK_OFFSET(QomSetSmartThresholdsArgs, eccCorrection, 148);
typedef QomDeviceResult QomSetSmartThresholdsResult;

typedef QomTargetArgs QomStartTraceArgs;
typedef QomDeviceResult QomStartTraceResult;

// The capabilities record: the drive privilege and one Capability per operation (3 = available).
typedef struct QomCapabilities {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // The same value that GetDrivePrivilege returns, also at offset 132; it brings the record to
    // 136, where the capabilities start.
    uint32_t drivePrivilege;
    // From here on there are 30 words, so the capability with index n stands at 136 + 4 * n:
    // capaCreateSmartCsv has index 25 and stands at 236, and the last one ends the record at 256.
    // The order is part of the interface. The checks pin the first field and three near the end,
    // so two neighbours swapped in between would still compile; keep their order by hand.
    uint32_t capaGetInfo;
    uint32_t capaGetState;
    uint32_t capaFirmwareUpgrade;
    uint32_t capaFormat;
    uint32_t capaSanitize;
    uint32_t capaGetStatistics;
    uint32_t capaCaptureFieldData;
    uint32_t capaRunDiagnostic;
    uint32_t capaSetFactoryDefaults;
    uint32_t capaSetSmartThresholds;
    uint32_t capaResize;
    uint32_t capaGetLog;
    uint32_t capaGetDefects;
    uint32_t capaStartTrace;
    uint32_t capaFinishTrace;
    uint32_t capaWriteConfig;
    uint32_t capaSetSerial;
    uint32_t capaSetWwnn;
    uint32_t capaSetModel;
    uint32_t capaGetDriveSize;
    uint32_t capaResizeGb;
    uint32_t capaTestUnit;
    uint32_t capaSetCacheLineFlushSize;
    uint32_t capaClearSmartAlerts;
    uint32_t capaSetMsid;
    uint32_t capaCreateSmartCsv;
    uint32_t capaGetLogPage;       // log page 0x19 of GetStatistics (no subcommand reads it)
    uint32_t capaGetHostPrivilege; // always available (no subcommand reads it)
    uint32_t capaGetDrivePrivilege;
    uint32_t capaGetDeviceCapabilities;
} QomCapabilities;
QOM_CHECK_SIZE(QomCapabilities, 256);
QOM_CHECK_OFFSET(QomCapabilities, target, 4);
QOM_CHECK_OFFSET(QomCapabilities, drivePrivilege, 132);
QOM_CHECK_OFFSET(QomCapabilities, capaGetInfo, 136);
QOM_CHECK_OFFSET(QomCapabilities, capaCreateSmartCsv, 236);
QOM_CHECK_OFFSET(QomCapabilities, capaGetDrivePrivilege, 248);
QOM_CHECK_OFFSET(QomCapabilities, capaGetDeviceCapabilities, 252);

typedef QomTargetArgs QomGetDeviceCapabilitiesArgs;
typedef QomCapabilities QomGetDeviceCapabilitiesResult;

typedef struct QomSetSerialArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    char serialNumber[QOM_IDENTITY_TEXT_SIZE];
} QomSetSerialArgs;
QOM_CHECK_SIZE(QomSetSerialArgs, 192);
QOM_CHECK_OFFSET(QomSetSerialArgs, serialNumber, 128);
typedef QomDeviceResult QomSetSerialResult;

typedef struct QomSetWwnnArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    char wwnn[QOM_IDENTITY_TEXT_SIZE];
} QomSetWwnnArgs;
QOM_CHECK_SIZE(QomSetWwnnArgs, 192);
QOM_CHECK_OFFSET(QomSetWwnnArgs, wwnn, 128);
typedef QomDeviceResult QomSetWwnnResult;

typedef struct QomSetModelArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    char modelNumber[QOM_IDENTITY_TEXT_SIZE]; // "vendor model"
} QomSetModelArgs;
QOM_CHECK_SIZE(QomSetModelArgs, 192);
QOM_CHECK_OFFSET(QomSetModelArgs, modelNumber, 128);
typedef QomDeviceResult QomSetModelResult;

typedef QomTargetArgs QomGetDriveSizeArgs;
typedef struct QomGetDriveSizeResult {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // Fills offsets 132 to 135, so that the 64-bit counts start at 136, a multiple of 8. The
    // compiler would leave the same gap by itself; naming it makes the bytes visible in the
    // record.
    uint32_t reserved;
    uint64_t hostBlocks; // the device's default (largest) capacity in sectors
    // Both counts are in sectors, not bytes. To get bytes, multiply by the sectorSize of GetInfo
    // in 64-bit arithmetic: 2000000000 sectors of 512 bytes are 1024000000000 bytes, far beyond 32
    // bits.
    uint64_t userBlocks; // the capacity in sectors the user sees now
} QomGetDriveSizeResult;
QOM_CHECK_SIZE(QomGetDriveSizeResult, 152);
QOM_CHECK_OFFSET(QomGetDriveSizeResult, hostBlocks, 136);
QOM_CHECK_OFFSET(QomGetDriveSizeResult, userBlocks, 144);

// Resize: a count of all ones asks for the device's default capacity.
typedef struct QomResizeArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // The special count is all 64 bits set, 0xFFFFFFFFFFFFFFFF. The all-ones value of
    // QomResizeGbArgs must not simply be widened into this field: it would become 4294967295, an
    // ordinary sector count. Other counts have to lie within userMin and userMax of GetInfo.
    uint64_t logicalBlocks;
} QomResizeArgs;
QOM_CHECK_SIZE(QomResizeArgs, 136);
QOM_CHECK_OFFSET(QomResizeArgs, logicalBlocks, 128);
typedef QomDeviceResult QomResizeResult;

typedef struct QomResizeGbArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // The special value here is 0xFFFFFFFF, so the largest size that can really be asked for is
    // one less. A zeroed field asks for 0 gigabytes, not for the default.
    uint32_t gigaBytes; // all ones: the default capacity
} QomResizeGbArgs;
QOM_CHECK_SIZE(QomResizeGbArgs, 132);
QOM_CHECK_OFFSET(QomResizeGbArgs, gigaBytes, 128);
typedef QomDeviceResult QomResizeGbResult;

typedef struct QomSetBeaconStateArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // Because 0 means on, a zeroed record switches the beacon on; a caller that wants it off must
    // store 1.
    uint32_t beaconState; // BeaconState: 0 on, 1 off
} QomSetBeaconStateArgs;
QOM_CHECK_SIZE(QomSetBeaconStateArgs, 132);
QOM_CHECK_OFFSET(QomSetBeaconStateArgs, beaconState, 128);
typedef QomDeviceResult QomSetBeaconStateResult;

typedef struct QomSetPerformanceModeArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // Numbered the other way round from the beacon: the zeroed record asks for maxcap, and maxperf
    // has to be set.
    uint32_t performanceMode; // PerformanceMode: 1 maxperf, 0 maxcap
} QomSetPerformanceModeArgs;
QOM_CHECK_SIZE(QomSetPerformanceModeArgs, 132);
QOM_CHECK_OFFSET(QomSetPerformanceModeArgs, performanceMode, 128);
typedef QomDeviceResult QomSetPerformanceModeResult;

/* ---- GetInfo ----------------------------------------------------------------------------------------------
 */

// One text per mapping (for example "E: -> \Device\HarddiskVolume3"); empty slots are skipped.
enum { QOM_DRIVE_MAPPING_SLOTS = 36, QOM_DRIVE_MAPPING_SLOT_SIZE = 128 };
typedef struct QomDriveMappingStr {
    // An empty slot may stand before a used one, so a reader goes through all 36 and does not stop
    // at the first empty text. Each mapping has room for 127 characters, and the table takes 36 *
    // 128 = 4608 bytes wherever it is embedded.
    char mapping[QOM_DRIVE_MAPPING_SLOTS][QOM_DRIVE_MAPPING_SLOT_SIZE];
} QomDriveMappingStr;
QOM_CHECK_SIZE(QomDriveMappingStr, 4608);

typedef QomTargetArgs QomGetInfoArgs;
typedef struct QomGetInfoResult {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    char modelNumber[64]; // vendor and model separated by spaces
    char firmwareVersion[32];
    char bootLoaderVersion[32];
    char hardwareConfigVersion[32];
    char xRomVersion[32];
    // The texts end at 292 + 32 = 324, and the 64-bit capacities need a multiple of 8, so four
    // bytes are filled to reach 328. Reserved fields with a number in their name carry their own
    // offset, here and in the state record; keep that when the layout is extended.
    uint32_t reserved324;
    uint64_t usableCapacityInSectors;
    uint64_t defaultCapacityInSectors;
    uint32_t capacityInGB;
    uint32_t sectorSize;
    char devicePath[64];
    char logicalPath[64];
    uint32_t driveType;   // DriveType
    uint32_t connectType; // ConnectType
    char serialNumber[64];
    char wwnn[64];
    uint32_t difLevel; // DifLevel
    // Each of the four lists has a fixed number of slots followed by its count: 6 sector sizes, 4
    // DIF levels, 5 diagnostics and 8 sanitize types. An unused slot is 0 and cannot be told from
    // an entry with the value 0, so the count has to bound the reading. Four lists and counts take
    // 620 to 727, which leaves userMin aligned at 728 without a filler.
    uint32_t supportedSectorSizes[6];
    uint32_t supportedSectorSizesCount;
    uint32_t supportedDifLevels[4];
    uint32_t supportedDifLevelsCount;
    uint32_t supportedDiagnostics[5];
    uint32_t supportedDiagnosticsCount;
    uint32_t supportedSanitizeTypes[8];
    uint32_t supportedSanitizeTypesCount;
    // With userMax this is the range to check before calling Resize. The all-ones count that asks
    // for the default capacity lies outside it and has to be let through separately.
    uint64_t userMin; // smallest capacity in sectors Resize accepts
    uint64_t userMax; // largest capacity in sectors Resize accepts
    uint32_t nandTotal;
    uint32_t channels;
    uint32_t logical;
    uint32_t nandBlock;
    uint32_t memSize;
    uint32_t firmwareType;
    // PCI identifiers are 16 bits wide and the bus, device and function numbers narrower still;
    // here each is widened to a 32-bit word, so the upper bits are 0 for a valid value.
    uint32_t pciVendorId;
    uint32_t pciSubsystemVendorId;
    uint32_t pciDeviceId;
    uint32_t pciSubsystemDeviceId;
    uint32_t pciBusNumber;
    uint32_t pciDeviceNumber;
    uint32_t pciFunctionNumber;
    // Link speed and lanes are texts of at most 15 characters, so they have to be parsed before
    // they can be compared as numbers.
    char pcieLinkSpeed[16];
    char pcieLinkLanes[16];
    char driverVersion[32];
    uint32_t encryptionMode; // EncryptionMode
    // Holds the place between encryptionMode, which ends at 864, and driveMajorNumber at 864 +
    // 4096 = 4960. Shrinking it would move every field after it.
    uint8_t reserved864[4096];
    uint32_t driveMajorNumber;
    uint32_t driveMinorNumber;
    char mountPoint[4096];
    char volumeName[4096];
    char fileSystemType[64];
    uint32_t numLogicalPartitions;
    // The table consists of characters only and needs no alignment, so it can follow the partition
    // count directly at 13228; the second table starts 4608 bytes later, at 17836.
    QomDriveMappingStr logicalDriveList;
    QomDriveMappingStr driverFileSystemList;
    // The tables end at 22444. The 64-bit fields give the record an alignment of 8, so four more
    // bytes bring it to 22448, as the compiler would do unasked.
    uint32_t reserved22444;
} QomGetInfoResult;
QOM_CHECK_SIZE(QomGetInfoResult, 22448);
QOM_CHECK_OFFSET(QomGetInfoResult, modelNumber, 132);
QOM_CHECK_OFFSET(QomGetInfoResult, firmwareVersion, 196);
QOM_CHECK_OFFSET(QomGetInfoResult, bootLoaderVersion, 228);
QOM_CHECK_OFFSET(QomGetInfoResult, hardwareConfigVersion, 260);
QOM_CHECK_OFFSET(QomGetInfoResult, xRomVersion, 292);
QOM_CHECK_OFFSET(QomGetInfoResult, usableCapacityInSectors, 328);
QOM_CHECK_OFFSET(QomGetInfoResult, defaultCapacityInSectors, 336);
QOM_CHECK_OFFSET(QomGetInfoResult, capacityInGB, 344);
QOM_CHECK_OFFSET(QomGetInfoResult, sectorSize, 348);
QOM_CHECK_OFFSET(QomGetInfoResult, devicePath, 352);
QOM_CHECK_OFFSET(QomGetInfoResult, logicalPath, 416);
QOM_CHECK_OFFSET(QomGetInfoResult, driveType, 480);
QOM_CHECK_OFFSET(QomGetInfoResult, connectType, 484);
QOM_CHECK_OFFSET(QomGetInfoResult, serialNumber, 488);
QOM_CHECK_OFFSET(QomGetInfoResult, wwnn, 552);
QOM_CHECK_OFFSET(QomGetInfoResult, difLevel, 616);
QOM_CHECK_OFFSET(QomGetInfoResult, supportedSectorSizes, 620);
QOM_CHECK_OFFSET(QomGetInfoResult, supportedSectorSizesCount, 644);
QOM_CHECK_OFFSET(QomGetInfoResult, supportedDifLevels, 648);
QOM_CHECK_OFFSET(QomGetInfoResult, supportedDifLevelsCount, 664);
QOM_CHECK_OFFSET(QomGetInfoResult, supportedDiagnostics, 668);
QOM_CHECK_OFFSET(QomGetInfoResult, supportedDiagnosticsCount, 688);
QOM_CHECK_OFFSET(QomGetInfoResult, supportedSanitizeTypes, 692);
QOM_CHECK_OFFSET(QomGetInfoResult, supportedSanitizeTypesCount, 724);
QOM_CHECK_OFFSET(QomGetInfoResult, userMin, 728);
QOM_CHECK_OFFSET(QomGetInfoResult, userMax, 736);
QOM_CHECK_OFFSET(QomGetInfoResult, nandTotal, 744);
QOM_CHECK_OFFSET(QomGetInfoResult, channels, 748);
QOM_CHECK_OFFSET(QomGetInfoResult, logical, 752);
QOM_CHECK_OFFSET(QomGetInfoResult, nandBlock, 756);
QOM_CHECK_OFFSET(QomGetInfoResult, memSize, 760);
QOM_CHECK_OFFSET(QomGetInfoResult, firmwareType, 764);
QOM_CHECK_OFFSET(QomGetInfoResult, pciVendorId, 768);
QOM_CHECK_OFFSET(QomGetInfoResult, pciSubsystemVendorId, 772);
QOM_CHECK_OFFSET(QomGetInfoResult, pciDeviceId, 776);
QOM_CHECK_OFFSET(QomGetInfoResult, pciSubsystemDeviceId, 780);
QOM_CHECK_OFFSET(QomGetInfoResult, pciBusNumber, 784);
QOM_CHECK_OFFSET(QomGetInfoResult, pciDeviceNumber, 788);
QOM_CHECK_OFFSET(QomGetInfoResult, pciFunctionNumber, 792);
QOM_CHECK_OFFSET(QomGetInfoResult, pcieLinkSpeed, 796);
QOM_CHECK_OFFSET(QomGetInfoResult, pcieLinkLanes, 812);
QOM_CHECK_OFFSET(QomGetInfoResult, driverVersion, 828);
QOM_CHECK_OFFSET(QomGetInfoResult, encryptionMode, 860);
QOM_CHECK_OFFSET(QomGetInfoResult, driveMajorNumber, 4960);
QOM_CHECK_OFFSET(QomGetInfoResult, driveMinorNumber, 4964);
QOM_CHECK_OFFSET(QomGetInfoResult, mountPoint, 4968);
QOM_CHECK_OFFSET(QomGetInfoResult, volumeName, 9064);
QOM_CHECK_OFFSET(QomGetInfoResult, fileSystemType, 13160);
QOM_CHECK_OFFSET(QomGetInfoResult, numLogicalPartitions, 13224);
QOM_CHECK_OFFSET(QomGetInfoResult, logicalDriveList, 13228);
QOM_CHECK_OFFSET(QomGetInfoResult, driverFileSystemList, 17836);

/* ---- GetState ---------------------------------------------------------------------------------------------
 */

// A SATA SMART attribute of the common layout: its value in the second word.
typedef struct QomSataAttribute {
    uint32_t id;
    // The two attribute types have equal size but different order, so using the wrong one still
    // passes a size check. Read through the flagged type, this word would be taken for the
    // exceeded flag; that is why the state record checks the offset of value in the attributes.
    uint32_t value;
    uint32_t threshold;
    uint32_t worst;
    uint32_t exceeded; // Bool
    uint32_t raw;
} QomSataAttribute;
QOM_CHECK_SIZE(QomSataAttribute, 24);

// A SATA SMART attribute whose exceeded flag comes before its value.
typedef struct QomSataFlaggedAttribute {
    uint32_t id;
    // Stands at byte 4, where the common layout has its value; the value follows at byte 8. Only
    // the first three SATA attributes of the state record use this order.
    uint32_t exceeded; // Bool
    uint32_t value;
    uint32_t threshold;
    uint32_t worst;
    uint32_t raw;
} QomSataFlaggedAttribute;
QOM_CHECK_SIZE(QomSataFlaggedAttribute, 24);

// The first 272 bytes hold the SAS-style SMART values, the rest the SATA attributes. A drive that reports the
// second SATA attribute set has sataLinkErrorEvents.id != 0xFFFFFFFF; a drive of the first set has all ones
// there.
typedef QomTargetArgs QomGetStateArgs;
typedef struct QomGetStateResult {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    uint32_t deviceState;    // DeviceState
    // Signed, like performanceMode, because 0 is already a real state. Zeroing the record is not
    // enough to say "not reported": 0 would read as beacon on and as maxcap, so -1 has to be
    // written explicitly.
    int32_t beaconState;     // BeaconState; -1 when the device does not report it
    int32_t performanceMode; // PerformanceMode; -1 when the device does not report it
    uint32_t percentDone;
    uint32_t smartReadErrorsRate;
    uint32_t smartReadErrorsExceeded;
    uint32_t smartWriteErrorsRate;
    uint32_t smartWriteErrorsExceeded;
    uint32_t smartEccCorrectionRate;
    uint32_t smartEccCorrectionExceeded;
    uint32_t smartEraseErrorRate;
    uint32_t smartEraseErrorExceeded;
    uint32_t smartPowerOnHours;
    uint32_t smartPowerCycleCount;
    uint32_t smartTemperature;
    uint32_t smartTemperatureExceeded;
    uint32_t smartFreeBlocksPercentage;
    uint32_t smartFreeBlocksPercentageExceeded;
    uint32_t smartPowerBackupConditionFault;
    uint32_t smartTranslationTableRebuildCount;
    uint32_t smartTranslationTableRebuildRequired;
    uint32_t smartRomCheckFault;
    uint32_t smartWrongFirmwareFault;
    uint32_t smartFlashDieMoreThanHalfBadFault;
    uint32_t estimatedRemainingLifePercentage;
    uint32_t estimatedRemainingLifeThreshold;
    uint32_t estimatedRemainingLifeExceeded;
    // The 26 words before it end at 240, a multiple of 8, so this 64-bit count follows without a
    // filler. Adding a single word above it would open a gap of four bytes and move everything
    // below.
    uint64_t highestEraseCount;
    uint32_t smartReadErrorRateThreshold;
    uint32_t smartWriteErrorRateThreshold;
    uint32_t smartEccCorrectionThreshold;
    uint32_t smartEraseErrorRateThreshold;
    uint32_t smartTemperatureThreshold;
    uint32_t smartLowFreepagesThreshold;
    /* SATA attributes from offset 272 */
    QomSataFlaggedAttribute sataRawReadErrorRate;
    QomSataFlaggedAttribute sataThroughputPerformance;
    QomSataFlaggedAttribute sataReallocatedBlockCount;
    // This slot is laid out by hand because its hours are 64 bits wide: id and percentage, two
    // reserved words, then the count at 360. There is no threshold or exceeded flag to read.
    uint32_t sataPowerOnHoursId;
    uint32_t sataPowerOnHoursPercentage;
    uint32_t reserved352[2];
    uint64_t sataPowerOnHours;
    // Four reserved words and the 64-bit count after them make up the 24 bytes of the power cycle
    // slot, which has neither id nor threshold.
    uint32_t reserved368[4];
    uint64_t sataPowerCycleCount;
    // Twenty attributes of the common layout follow, up to sataReadRetryRate, so their values lie
    // 24 bytes apart: 396 here, 420 for the next, 852 for the last.
    QomSataAttribute sataSoftReadErrorRate;
    QomSataAttribute sataEraseCount;
    QomSataAttribute sataRecoveryEventCount;
    QomSataAttribute sataWearLevelingCount;
    QomSataAttribute sataUnexpectedPowerLoss;
    QomSataAttribute sataReservedBlockCount;
    QomSataAttribute sataProgramFailCount;
    QomSataAttribute sataEraseFailCount;
    QomSataAttribute sataRuntimeBadBlock;
    QomSataAttribute sataEndotendErrorDetection;
    QomSataAttribute sataReportedUncorrectableErrors;
    QomSataAttribute sataCommandTimeout;
    QomSataAttribute sataCurrentTemperature;
    QomSataAttribute sataCorrectableErrorCount;
    QomSataAttribute sataOfflineSurfaceScan;
    QomSataAttribute sataUDMACRCErrorCount;
    QomSataAttribute sataWriteCount;
    QomSataAttribute sataFirmwareLogicTrapCount;
    QomSataAttribute sataUncorrectableErrorCount;
    QomSataAttribute sataReadRetryRate;
    // Another slot laid out by hand: the flag is its first word and the value its third, which
    // fits neither attribute type. The reserved words after them complete the 24 bytes, so
    // sataSsdLifeRemaining starts at 896.
    uint32_t sataVolatileMemoryBackupSourceFailureExceeded;
    uint32_t reserved876;
    uint32_t sataVolatileMemoryBackupSourceFailureValue;
    uint32_t reserved884[3];
    QomSataAttribute sataSsdLifeRemaining;
    // Its id also decides which attribute set the drive is taken to have, so test it before using
    // the fields that depend on the set. A zeroed id is not all ones and therefore reads as the
    // second set; for the first set 0xFFFFFFFF must be stored.
    QomSataAttribute sataLinkErrorEvents;
    QomSataAttribute sataHostBlocksWritten;
    QomSataAttribute sataHostBlocksRead;
} QomGetStateResult;
QOM_CHECK_SIZE(QomGetStateResult, 992);
QOM_CHECK_OFFSET(QomGetStateResult, deviceState, 132);
QOM_CHECK_OFFSET(QomGetStateResult, beaconState, 136);
QOM_CHECK_OFFSET(QomGetStateResult, performanceMode, 140);
QOM_CHECK_OFFSET(QomGetStateResult, percentDone, 144);
QOM_CHECK_OFFSET(QomGetStateResult, smartReadErrorsRate, 148);
QOM_CHECK_OFFSET(QomGetStateResult, smartReadErrorsExceeded, 152);
QOM_CHECK_OFFSET(QomGetStateResult, smartWriteErrorsRate, 156);
QOM_CHECK_OFFSET(QomGetStateResult, smartWriteErrorsExceeded, 160);
QOM_CHECK_OFFSET(QomGetStateResult, smartEccCorrectionRate, 164);
QOM_CHECK_OFFSET(QomGetStateResult, smartEccCorrectionExceeded, 168);
QOM_CHECK_OFFSET(QomGetStateResult, smartEraseErrorRate, 172);
QOM_CHECK_OFFSET(QomGetStateResult, smartEraseErrorExceeded, 176);
QOM_CHECK_OFFSET(QomGetStateResult, smartPowerOnHours, 180);
QOM_CHECK_OFFSET(QomGetStateResult, smartPowerCycleCount, 184);
QOM_CHECK_OFFSET(QomGetStateResult, smartTemperature, 188);
QOM_CHECK_OFFSET(QomGetStateResult, smartTemperatureExceeded, 192);
QOM_CHECK_OFFSET(QomGetStateResult, smartFreeBlocksPercentage, 196);
QOM_CHECK_OFFSET(QomGetStateResult, smartFreeBlocksPercentageExceeded, 200);
QOM_CHECK_OFFSET(QomGetStateResult, smartPowerBackupConditionFault, 204);
QOM_CHECK_OFFSET(QomGetStateResult, smartTranslationTableRebuildCount, 208);
QOM_CHECK_OFFSET(QomGetStateResult, smartTranslationTableRebuildRequired, 212);
QOM_CHECK_OFFSET(QomGetStateResult, smartRomCheckFault, 216);
QOM_CHECK_OFFSET(QomGetStateResult, smartWrongFirmwareFault, 220);
QOM_CHECK_OFFSET(QomGetStateResult, smartFlashDieMoreThanHalfBadFault, 224);
QOM_CHECK_OFFSET(QomGetStateResult, estimatedRemainingLifePercentage, 228);
QOM_CHECK_OFFSET(QomGetStateResult, estimatedRemainingLifeThreshold, 232);
QOM_CHECK_OFFSET(QomGetStateResult, estimatedRemainingLifeExceeded, 236);
QOM_CHECK_OFFSET(QomGetStateResult, highestEraseCount, 240);
QOM_CHECK_OFFSET(QomGetStateResult, smartReadErrorRateThreshold, 248);
QOM_CHECK_OFFSET(QomGetStateResult, smartWriteErrorRateThreshold, 252);
QOM_CHECK_OFFSET(QomGetStateResult, smartEccCorrectionThreshold, 256);
QOM_CHECK_OFFSET(QomGetStateResult, smartEraseErrorRateThreshold, 260);
QOM_CHECK_OFFSET(QomGetStateResult, smartTemperatureThreshold, 264);
QOM_CHECK_OFFSET(QomGetStateResult, smartLowFreepagesThreshold, 268);
QOM_CHECK_OFFSET(QomGetStateResult, sataRawReadErrorRate.exceeded, 276);
QOM_CHECK_OFFSET(QomGetStateResult, sataRawReadErrorRate.value, 280);
QOM_CHECK_OFFSET(QomGetStateResult, sataRawReadErrorRate.threshold, 284);
QOM_CHECK_OFFSET(QomGetStateResult, sataThroughputPerformance.exceeded, 300);
QOM_CHECK_OFFSET(QomGetStateResult, sataThroughputPerformance.value, 304);
QOM_CHECK_OFFSET(QomGetStateResult, sataThroughputPerformance.threshold, 308);
QOM_CHECK_OFFSET(QomGetStateResult, sataReallocatedBlockCount.exceeded, 324);
QOM_CHECK_OFFSET(QomGetStateResult, sataReallocatedBlockCount.value, 328);
QOM_CHECK_OFFSET(QomGetStateResult, sataReallocatedBlockCount.threshold, 332);
QOM_CHECK_OFFSET(QomGetStateResult, sataPowerOnHoursPercentage, 348);
QOM_CHECK_OFFSET(QomGetStateResult, sataPowerOnHours, 360);
QOM_CHECK_OFFSET(QomGetStateResult, sataPowerCycleCount, 384);
QOM_CHECK_OFFSET(QomGetStateResult, sataSoftReadErrorRate.value, 396);
QOM_CHECK_OFFSET(QomGetStateResult, sataEraseCount.value, 420);
QOM_CHECK_OFFSET(QomGetStateResult, sataRecoveryEventCount.value, 444);
QOM_CHECK_OFFSET(QomGetStateResult, sataWearLevelingCount.value, 468);
QOM_CHECK_OFFSET(QomGetStateResult, sataUnexpectedPowerLoss.value, 492);
QOM_CHECK_OFFSET(QomGetStateResult, sataReservedBlockCount.value, 516);
QOM_CHECK_OFFSET(QomGetStateResult, sataProgramFailCount.value, 540);
QOM_CHECK_OFFSET(QomGetStateResult, sataEraseFailCount.value, 564);
QOM_CHECK_OFFSET(QomGetStateResult, sataRuntimeBadBlock.value, 588);
QOM_CHECK_OFFSET(QomGetStateResult, sataEndotendErrorDetection.value, 612);
QOM_CHECK_OFFSET(QomGetStateResult, sataReportedUncorrectableErrors.value, 636);
QOM_CHECK_OFFSET(QomGetStateResult, sataCommandTimeout.value, 660);
QOM_CHECK_OFFSET(QomGetStateResult, sataCurrentTemperature.value, 684);
QOM_CHECK_OFFSET(QomGetStateResult, sataCorrectableErrorCount.value, 708);
QOM_CHECK_OFFSET(QomGetStateResult, sataOfflineSurfaceScan.value, 732);
QOM_CHECK_OFFSET(QomGetStateResult, sataUDMACRCErrorCount.value, 756);
QOM_CHECK_OFFSET(QomGetStateResult, sataWriteCount.value, 780);
QOM_CHECK_OFFSET(QomGetStateResult, sataFirmwareLogicTrapCount.value, 804);
QOM_CHECK_OFFSET(QomGetStateResult, sataUncorrectableErrorCount.value, 828);
QOM_CHECK_OFFSET(QomGetStateResult, sataReadRetryRate.value, 852);
QOM_CHECK_OFFSET(QomGetStateResult, sataVolatileMemoryBackupSourceFailureExceeded, 872);
QOM_CHECK_OFFSET(QomGetStateResult, sataVolatileMemoryBackupSourceFailureValue, 880);
QOM_CHECK_OFFSET(QomGetStateResult, sataSsdLifeRemaining.value, 900);
QOM_CHECK_OFFSET(QomGetStateResult, sataLinkErrorEvents.id, 920);
QOM_CHECK_OFFSET(QomGetStateResult, sataLinkErrorEvents.value, 924);
QOM_CHECK_OFFSET(QomGetStateResult, sataHostBlocksWritten.value, 948);
QOM_CHECK_OFFSET(QomGetStateResult, sataHostBlocksRead.value, 972);

/* ---- GetStatistics (log page 0x37) and GetLogPage (log page 0x19) ----------------------------------------
 */

typedef struct QomGetStatisticsArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    uint32_t level; // StatisticsLevel
} QomGetStatisticsArgs;
QOM_CHECK_SIZE(QomGetStatisticsArgs, 132);
QOM_CHECK_OFFSET(QomGetStatisticsArgs, level, 128);

// eraseCommands is all ones when the level is not 5 and the device does not count erases at that level.
typedef struct QomGetStatisticsResult {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // Tells which level the counters belong to, so a result can be understood without its
    // arguments. It also brings the record to 136, and the sixteen 64-bit counters after it need
    // no filler.
    uint32_t level; // StatisticsLevel
    uint64_t readCommands;
    uint64_t readCommandHits;
    uint64_t readBlocks;
    uint64_t readBlockHits;
    uint64_t readStalled;
    uint64_t writeCommands;
    uint64_t writeBlocks;
    // All ones means "not counted" here, 0xFFFFFFFFFFFFFFFF in 64 bits. Check for it before adding
    // or subtracting: added to another count it would wrap round and lower the sum by one.
    uint64_t eraseCommands;
    uint64_t writeOddStart;
    uint64_t writeOddEnd;
    uint64_t writeStalled;
    uint64_t nandReadCommands;
    uint64_t nandReadBlocks;
    uint64_t nandWriteCommands;
    uint64_t nandWriteBlocks;
    uint64_t nandReadBefWrite;
} QomGetStatisticsResult;
QOM_CHECK_SIZE(QomGetStatisticsResult, 264);
QOM_CHECK_OFFSET(QomGetStatisticsResult, level, 132);
QOM_CHECK_OFFSET(QomGetStatisticsResult, readCommands, 136);
QOM_CHECK_OFFSET(QomGetStatisticsResult, readCommandHits, 144);
QOM_CHECK_OFFSET(QomGetStatisticsResult, readBlocks, 152);
QOM_CHECK_OFFSET(QomGetStatisticsResult, readBlockHits, 160);
QOM_CHECK_OFFSET(QomGetStatisticsResult, readStalled, 168);
QOM_CHECK_OFFSET(QomGetStatisticsResult, writeCommands, 176);
QOM_CHECK_OFFSET(QomGetStatisticsResult, writeBlocks, 184);
QOM_CHECK_OFFSET(QomGetStatisticsResult, eraseCommands, 192);
QOM_CHECK_OFFSET(QomGetStatisticsResult, writeOddStart, 200);
QOM_CHECK_OFFSET(QomGetStatisticsResult, writeOddEnd, 208);
QOM_CHECK_OFFSET(QomGetStatisticsResult, writeStalled, 216);
QOM_CHECK_OFFSET(QomGetStatisticsResult, nandReadCommands, 224);
QOM_CHECK_OFFSET(QomGetStatisticsResult, nandReadBlocks, 232);
QOM_CHECK_OFFSET(QomGetStatisticsResult, nandWriteCommands, 240);
QOM_CHECK_OFFSET(QomGetStatisticsResult, nandWriteBlocks, 248);
QOM_CHECK_OFFSET(QomGetStatisticsResult, nandReadBefWrite, 256);

typedef struct QomGetLogPageArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // A zeroed record asks for page 0, which is not supported, so the number has to be set even
    // though there is just one choice.
    uint32_t page; // only 0x19 is supported
} QomGetLogPageArgs;
QOM_CHECK_SIZE(QomGetLogPageArgs, 132);
QOM_CHECK_OFFSET(QomGetLogPageArgs, page, 128);

// Named after the page and not the operation, since its fields are those of page 0x19 alone.
// Another page would need a record of its own.
typedef struct QomGetLogPage19Result {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    uint32_t page;
    uint64_t readCommands;
    uint64_t writeCommands;
    uint64_t logicalReadBlocksTransmitted;
    uint64_t logicalWriteBlocksReceived;
    uint64_t readCommandProcessingIntervals;
    uint64_t writeCommandProcessingIntervals;
    uint64_t weightedReadPlusWriteCommands;
    uint64_t weightedReadPlusWriteCommandProcessingIntervals;
    uint64_t idleTimeIntervals;
    uint32_t timeintervalDescriptorExponent;
    uint32_t timeintervalDescriptorInteger;
} QomGetLogPage19Result;
QOM_CHECK_SIZE(QomGetLogPage19Result, 216);
QOM_CHECK_OFFSET(QomGetLogPage19Result, page, 132);
QOM_CHECK_OFFSET(QomGetLogPage19Result, readCommands, 136);
QOM_CHECK_OFFSET(QomGetLogPage19Result, idleTimeIntervals, 200);
QOM_CHECK_OFFSET(QomGetLogPage19Result, timeintervalDescriptorExponent, 208);
QOM_CHECK_OFFSET(QomGetLogPage19Result, timeintervalDescriptorInteger, 212);

/* ---- File-producing operations ----------------------------------------------------------------------------
 */

typedef QomTargetArgs QomGetLogArgs;
typedef struct QomGetLogResult {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    uint8_t data[QOM_LOG_DATA_SIZE];
    // Says how many bytes of data are used. The bytes carry no terminator, so write them by this
    // length and not as a text. It is signed: check that it is between 0 and the size of data
    // before converting it to an unsigned size, or a negative number becomes a huge one. The
    // record is larger than 1 MiB and belongs on the heap, not on a thread's stack.
    int32_t dataLength;
} QomGetLogResult;
QOM_CHECK_SIZE(QomGetLogResult, 1048712);
QOM_CHECK_OFFSET(QomGetLogResult, data, 132);
QOM_CHECK_OFFSET(QomGetLogResult, dataLength, 1048708);

typedef QomTargetArgs QomGetDefectsArgs;
// Shares the log's record, so a change of QOM_LOG_DATA_SIZE resizes both operations.
typedef QomGetLogResult QomGetDefectsResult;

typedef QomTargetArgs QomFinishTraceArgs;
typedef struct QomFinishTraceResult {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    uint8_t data[QOM_TRACE_DATA_SIZE];
    // Means the same as in the log record but stands at 262276, because the buffer is smaller. A
    // record of one kind therefore cannot be read through the type of the other.
    int32_t dataLength;
} QomFinishTraceResult;
QOM_CHECK_SIZE(QomFinishTraceResult, 262280);
QOM_CHECK_OFFSET(QomFinishTraceResult, data, 132);
QOM_CHECK_OFFSET(QomFinishTraceResult, dataLength, 262276);

typedef QomTargetArgs QomCreateSmartCsvArgs;
typedef QomFinishTraceResult QomCreateSmartCsvResult;

typedef struct QomCaptureFieldDataArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // The record holds only the pointer, so the text must stay valid until the call returns. The
    // field is 8 bytes at offset 128; with 4-byte pointers the record would be 132 bytes and the
    // size check would fail.
    const char*
        fileName; // the file the caller will write; a device that writes it itself sets captureHandled
} QomCaptureFieldDataArgs;
QOM_CHECK_SIZE(QomCaptureFieldDataArgs, 136);
QOM_CHECK_OFFSET(QomCaptureFieldDataArgs, fileName, 128);

typedef struct QomCaptureFieldDataResult {
    uint32_t operationResult;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    uint8_t data[QOM_FIELD_DATA_SIZE];
    int32_t dataLength;
    // Look at this before writing the file. When it is set, dataLength does not describe any
    // content to save, and a caller that wrote data regardless would replace the library's file
    // with an empty one.
    uint32_t captureHandled; // non-zero: the library wrote the file itself, data is empty
} QomCaptureFieldDataResult;
QOM_CHECK_SIZE(QomCaptureFieldDataResult, 1179788);
QOM_CHECK_OFFSET(QomCaptureFieldDataResult, data, 132);
QOM_CHECK_OFFSET(QomCaptureFieldDataResult, dataLength, 1179780);
QOM_CHECK_OFFSET(QomCaptureFieldDataResult, captureHandled, 1179784);

/* ---- Images -----------------------------------------------------------------------------------------------
 */

// firmwareFile is used by ZULN drives only (the library reads the file); every other drive takes
// firmwareImage, the bytes of an image block (vrk_image.h: the image's length stands just before them) that
// holds a firmware image (header, then the payload). The library reads no byte beyond that length.
typedef struct QomFirmwareUpgradeArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    char firmwareFile[QOM_PATH_SIZE];
    // The record does not own the image: the caller frees it with qomFirmwareImageFree once the
    // last call that uses it has returned. A pointer to an ordinary buffer will not do, because
    // the eight bytes before it would be read as the length.
    const uint8_t* firmwareImage;
} QomFirmwareUpgradeArgs;
QOM_CHECK_SIZE(QomFirmwareUpgradeArgs, 392);
QOM_CHECK_OFFSET(QomFirmwareUpgradeArgs, firmwareFile, 128);
QOM_CHECK_OFFSET(QomFirmwareUpgradeArgs, firmwareImage, 384);
typedef QomDeviceResult QomFirmwareUpgradeResult;

typedef struct QomWriteConfigArgs {
    char target[QOM_DEVICE_REFERENCE_SIZE];
    uint8_t configImage[QOM_CONFIG_IMAGE_SIZE];
    // At most 512, the size of configImage. The image is binary and may contain zero bytes, so its
    // length cannot be found by looking for a terminator and has to be given here.
    uint32_t configImageCount; // bytes used in configImage
} QomWriteConfigArgs;
QOM_CHECK_SIZE(QomWriteConfigArgs, 644);
QOM_CHECK_OFFSET(QomWriteConfigArgs, configImage, 128);
QOM_CHECK_OFFSET(QomWriteConfigArgs, configImageCount, 640);
typedef QomDeviceResult QomWriteConfigResult;

/* ---- ScanLocal --------------------------------------------------------------------------------------------
 */

typedef struct QomScanLocalArgs {
    char filter[32];
} QomScanLocalArgs;
QOM_CHECK_SIZE(QomScanLocalArgs, 32);

// One device seen by ScanLocal; the result's device data holds up to 128 of them.
typedef struct QomScanLocalDevice {
    // Has the same form and size as the target fields, so it can be copied whole into the
    // arguments of a device operation.
    char deviceReference[QOM_DEVICE_REFERENCE_SIZE];
    uint32_t driveType;   // DriveType
    uint32_t connectType; // ConnectType
    // Decides how to go on with the device: 0 means its reference is used directly, anything else
    // that the members are to be fetched with a TurboQuery.
    uint32_t memberCount; // 0 for a single device, else the members of a turbo device
    uint32_t reserved;
    char serialNumber[QOM_IDENTITY_TEXT_SIZE];
    // Shorter than the 64 bytes GetInfo has for the model: a text of 48 to 63 characters fits
    // there but not here with its terminator. The size brings one device to exactly 256 bytes.
    char modelNumber[48];
} QomScanLocalDevice;
QOM_CHECK_SIZE(QomScanLocalDevice, 256);

typedef struct QomScanLocalResult {
    uint32_t operationResult;
    // A device has no field wider than 32 bits, so the array can start at offset 4. A 64-bit field
    // in QomScanLocalDevice would align the array to 8 and move it, and the offset check would
    // fail.
    QomScanLocalDevice devices[QOM_SCAN_MAX_DEVICES];
    // Only this many entries from the start are filled; the rest stay zeroed. It stands behind the
    // whole array, at 4 + 128 * 256 = 32772, whatever the number of devices.
    uint32_t deviceCount;
} QomScanLocalResult;
QOM_CHECK_SIZE(QomScanLocalResult, 32776);
QOM_CHECK_OFFSET(QomScanLocalResult, devices, 4);
QOM_CHECK_OFFSET(QomScanLocalResult, deviceCount, 32772);

/* ---- Operations without a target --------------------------------------------------------------------------
 */

typedef QomEmptyArgs QomGetHostPrivilegeArgs;
typedef struct QomGetHostPrivilegeResult {
    uint32_t operationResult;
    // The privilege of the host, asked for without a target; the drive's own privilege comes from
    // GetDrivePrivilege. The number 0 is also what the zeroed record holds, so check
    // operationResult first.
    uint32_t hostPrivilege; // Privilege
} QomGetHostPrivilegeResult;
QOM_CHECK_SIZE(QomGetHostPrivilegeResult, 8);
QOM_CHECK_OFFSET(QomGetHostPrivilegeResult, hostPrivilege, 4);

typedef struct QomLogMessageArgs {
    // Room for 2047 characters and the terminator. Longer messages have to be cut or split by the
    // caller before they are copied in.
    char message[QOM_LOG_MESSAGE_SIZE];
} QomLogMessageArgs;
QOM_CHECK_SIZE(QomLogMessageArgs, 2048);
typedef QomResultCode QomLogMessageResult;

typedef struct QomPathArgs {
    // Holds 255 characters and the terminator. Refuse a longer path instead of cutting it, since a
    // shortened path names a different file.
    char path[QOM_PATH_SIZE];
} QomPathArgs;
QOM_CHECK_SIZE(QomPathArgs, 256);

typedef struct QomPathResult {
    uint32_t operationResult;
    char path[QOM_PATH_SIZE];
} QomPathResult;
QOM_CHECK_SIZE(QomPathResult, 260);
QOM_CHECK_OFFSET(QomPathResult, path, 4);

typedef QomPathArgs QomSetPrivPathArgs; // an empty path goes back to the default privilege file
typedef QomResultCode QomSetPrivPathResult;
typedef QomEmptyArgs QomGetPrivPathArgs;
typedef QomPathResult QomGetPrivPathResult;
typedef QomEmptyArgs QomGetDefaultPathArgs;
typedef QomPathResult QomGetDefaultPathResult;

typedef struct QomFileNameArgs {
    char filename[QOM_PATH_SIZE];
} QomFileNameArgs;
QOM_CHECK_SIZE(QomFileNameArgs, 256);

typedef QomFileNameArgs QomGenerateClearPrivilegeFileArgs;
typedef QomResultCode QomGenerateClearPrivilegeFileResult;
typedef QomFileNameArgs QomGenerateFaeClearPrivilegeFileArgs;
typedef QomResultCode QomGenerateFaeClearPrivilegeFileResult;
typedef QomFileNameArgs QomOpenLogArgs; // a name without a folder goes into the default path
typedef QomResultCode QomOpenLogResult;
typedef QomEmptyArgs QomCloseLogArgs;
typedef QomResultCode QomCloseLogResult;

typedef QomEmptyArgs QomGetVersionArgs;
// qomApiGetVersion fills operationResult and version; qomcmd fills the storage-library texts.
typedef struct QomGetVersionResult {
    uint32_t operationResult;
    char version[128];
    // Filled by the caller from QomGetStorelibVersionResult, whose name field has the same 129
    // bytes. The 31 bytes of storelibVersion are enough for the longest major and minor texts
    // joined by one separator: 9 + 1 + 19 characters and the terminator make 30. The odd sizes add
    // up to 292, so there is no padding.
    char storelib[129];
    char storelibVersion[31];
} QomGetVersionResult;
QOM_CHECK_SIZE(QomGetVersionResult, 292);
QOM_CHECK_OFFSET(QomGetVersionResult, version, 4);
QOM_CHECK_OFFSET(QomGetVersionResult, storelib, 132);
QOM_CHECK_OFFSET(QomGetVersionResult, storelibVersion, 261);

typedef QomEmptyArgs QomGetStorelibVersionArgs;
typedef struct QomGetStorelibVersionResult {
    // This result has no operationResult: the name begins at offset 0. It must not be read through
    // QomResultCode, because the first four letters would be taken for the code. With characters
    // alone it needs no alignment, hence the odd size of 159.
    char name[129];
    char major[10];
    char minor[20];
} QomGetStorelibVersionResult;
QOM_CHECK_SIZE(QomGetStorelibVersionResult, 159);
QOM_CHECK_OFFSET(QomGetStorelibVersionResult, major, 129);
QOM_CHECK_OFFSET(QomGetStorelibVersionResult, minor, 139);

typedef QomEmptyArgs QomGetBuildInfoArgs;
// The texts are the library's own constants.
typedef struct QomGetBuildInfoResult {
    uint32_t operationResult;
    // The pointers belong to the library: a caller must not free them, and has to copy the texts
    // if they are needed after the library is unloaded. Four bytes of padding after
    // operationResult align the first pointer to 8, and four pointers of 8 bytes end the record at
    // 40.
    const char* ref;
    const char* commit;
    const char* host;
    const char* config;
} QomGetBuildInfoResult;
QOM_CHECK_SIZE(QomGetBuildInfoResult, 40);
QOM_CHECK_OFFSET(QomGetBuildInfoResult, ref, 8);

typedef QomEmptyArgs QomGetChecksumArgs;
typedef struct QomGetChecksumResult {
    uint32_t operationResult;
    uint32_t checksum;
} QomGetChecksumResult;
QOM_CHECK_SIZE(QomGetChecksumResult, 8);

typedef struct QomDelayArgs {
    // Signed so that a negative delay can be recognised and refused; as an unsigned number, -1
    // would be a wait of about 136 years.
    int32_t delay; // seconds; negative is refused
} QomDelayArgs;
QOM_CHECK_SIZE(QomDelayArgs, 4);
typedef QomResultCode QomDelayResult;

typedef QomEmptyArgs QomGetSystemNameArgs;
// majorName and minorName: the operating system's major and minor version; version: its build number.
typedef struct QomGetSystemNameResult {
    uint32_t operationResult;
    uint32_t majorName;
    uint32_t minorName;
    // The three words before it end at 12; this one brings the 64-bit version to offset 16.
    uint32_t reserved;
    uint64_t version;
    // At most 55 characters and the terminator, so a longer host name has to be cut when it is
    // stored. The size ends the record at 80, a multiple of 8, without padding.
    char hostName[56];
} QomGetSystemNameResult;
QOM_CHECK_SIZE(QomGetSystemNameResult, 80);
QOM_CHECK_OFFSET(QomGetSystemNameResult, version, 16);
QOM_CHECK_OFFSET(QomGetSystemNameResult, hostName, 24);

/* ---- Turbo devices ----------------------------------------------------------------------------------------
 */

// qomApiGetPcieFromTurbo: the caller sets target and the 32 member buffers (128 bytes each); for a turbo
// device the library sets memberCount and writes the member references into the first memberCount buffers.
typedef struct TurboQuery {
    // Stands where results have their code, so this record cannot be read through QomResultCode.
    // For a device that is not a turbo device it keeps the 0 of the zeroed record, which agrees
    // with the memberCount of a scan.
    uint32_t memberCount;
    char target[QOM_DEVICE_REFERENCE_SIZE];
    // The number of members is not known before the call, so all 32 pointers must be set, not just
    // those expected to be used. One block of 32 * 128 = 4096 bytes can serve them all. The caller
    // owns the buffers. Four bytes of padding after target align the pointers to 136.
    char* members[QOM_MAX_TURBO_MEMBERS];
} TurboQuery;
QOM_CHECK_SIZE(TurboQuery, 392);
QOM_CHECK_OFFSET(TurboQuery, target, 4);
QOM_CHECK_OFFSET(TurboQuery, members, 136);

// qomApiExecOnTurbo: runs the operation on every member with its argument and result record.
typedef struct TurboRequest {
    uint32_t reserved0;
    // args[i] and results[i] belong to the same member, and args[i] names that member in its own
    // target. The pointers are void because the record type depends on operation, so the compiler
    // cannot notice a wrong one: TURBO_OP_FORMAT needs QomFormatArgs and QomFormatResult in every
    // used slot. Each member needs a result record of its own, or their answers would overwrite
    // each other.
    void* args[QOM_MAX_TURBO_MEMBERS];
    void* results[QOM_MAX_TURBO_MEMBERS];
    // At most 32, the length of both arrays. The used entries are the first ones, in the order of
    // the members.
    uint32_t memberCount;
    uint32_t reserved1;
    // A 32-bit word and not the enum type, whose size C leaves to the compiler. Four bytes of
    // padding follow, because the pointers align the record to 8: 532 becomes 536.
    uint32_t operation; // TurboOperation
} TurboRequest;
QOM_CHECK_SIZE(TurboRequest, 536);
QOM_CHECK_OFFSET(TurboRequest, args, 8);
QOM_CHECK_OFFSET(TurboRequest, results, 264);
QOM_CHECK_OFFSET(TurboRequest, memberCount, 520);
QOM_CHECK_OFFSET(TurboRequest, operation, 528);

// The numbers cross the boundary between caller and library, so they must not be changed or
// reused; a new operation takes 29 and TURBO_OP_COUNT becomes 30. The order is not that of the
// capability fields: GetDeviceCapabilities is 1 here but last there. A zeroed request means
// GetInfo, so operation has to be set for anything else.
typedef enum TurboOperation {
    TURBO_OP_GET_INFO = 0,
    TURBO_OP_GET_DEVICE_CAPABILITIES = 1,
    TURBO_OP_GET_STATE = 2,
    TURBO_OP_GET_STATISTICS = 3,
    TURBO_OP_GET_DRIVE_PRIVILEGE = 4,
    // The results are large here: for 32 members, 32 * 1179788 bytes come to about 36 MiB, which
    // the caller has to allocate before the request.
    TURBO_OP_CAPTURE_FIELD_DATA = 5,
    TURBO_OP_SET_SMART_THRESHOLDS = 6,
    TURBO_OP_FORMAT = 7,
    TURBO_OP_SANITIZE = 8,
    TURBO_OP_SET_SERIAL = 9,
    TURBO_OP_SET_MSID = 10,
    TURBO_OP_SET_MODEL = 11,
    TURBO_OP_SET_WWNN = 12,
    TURBO_OP_RUN_DIAGNOSTIC = 13,
    TURBO_OP_SET_FACTORY_DEFAULTS = 14,
    TURBO_OP_SET_CACHE_LINE_FLUSH_SIZE = 15,
    TURBO_OP_TEST_UNIT = 16,
    TURBO_OP_GET_DRIVE_SIZE = 17,
    TURBO_OP_CLEAR_SMART_ALERTS = 18,
    TURBO_OP_GET_DEFECTS = 19,
    TURBO_OP_GET_LOG = 20,
    TURBO_OP_CREATE_SMART_CSV = 21,
    TURBO_OP_START_TRACE = 22,
    TURBO_OP_FINISH_TRACE = 23,
    TURBO_OP_WRITE_CONFIG = 24,
    TURBO_OP_FIRMWARE_UPGRADE = 25,
    TURBO_OP_RESIZE = 26,
    TURBO_OP_RESIZE_GB = 27,
    // The one operation whose result type does not follow its name: results point at
    // QomGetLogPage19Result.
    TURBO_OP_GET_LOG_PAGE = 28,
    // Not an operation but the number of them: valid values are those below it, 0 to 28.
    TURBO_OP_COUNT = 29
} TurboOperation;
