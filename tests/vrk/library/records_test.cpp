// The records are the interface with qomcmd and with any other build of the library: their sizes and the
// offsets the printers read must not move.

#include "vrk/vrk.h"

#include <cstddef>
#include <gtest/gtest.h>

namespace {

// One row of the size table. The size is measured by the build under test, while the expected
// number is written by hand, so a changed struct cannot adjust its own expectation.
struct RecordSize {
    const char* name;
    size_t size;
    size_t expected;
};

// Fills a row from the type alone: the type's spelling becomes the text in the failure message and
// sizeof gives the measured size, so the name and the size cannot come from different types.
#define RECORD(type, expected)                                                                               \
    { #type, sizeof(type), expected }

// Catches a field that is added, removed or widened, and padding that differs between compilers.
// Two fields of equal size that trade places keep the total, which is why the offsets have a test
// of their own.
TEST(RecordLayout, SizesAreTheInterfaceSizes) {
    // Totals and offsets can be checked against each other: QomGetLogResult is 1048712 bytes and
    // its dataLength starts at 1048708, so that field lies in the last 4 bytes. A size of 1 is the
    // least a C++ type can have, even without fields.
    const RecordSize records[] = {
        RECORD(QomTargetArgs, 128),
        RECORD(QomDeviceResult, 132),
        RECORD(QomTestUnitResult, 140),
        RECORD(QomSetCacheLineFlushSizeArgs, 132),
        RECORD(QomSetCacheLineFlushSizeResult, 136),
        RECORD(QomSetMsidArgs, 192),
        RECORD(QomGetDrivePrivilegeResult, 136),
        RECORD(QomFormatArgs, 136),
        RECORD(QomSanitizeArgs, 652),
        RECORD(QomRunDiagnosticArgs, 132),
        RECORD(QomSetSmartThresholdsArgs, 152),
        RECORD(QomCapabilities, 256),
        RECORD(QomSetSerialArgs, 192),
        RECORD(QomSetWwnnArgs, 192),
        RECORD(QomSetModelArgs, 192),
        RECORD(QomGetDriveSizeResult, 152),
        RECORD(QomResizeArgs, 136),
        RECORD(QomResizeGbArgs, 132),
        RECORD(QomGetInfoResult, 22448),
        RECORD(QomGetStateResult, 992),
        RECORD(QomGetStatisticsArgs, 132),
        RECORD(QomGetStatisticsResult, 264),
        RECORD(QomGetLogPageArgs, 132),
        RECORD(QomGetLogPage19Result, 216),
        RECORD(QomSetBeaconStateArgs, 132),
        RECORD(QomSetPerformanceModeArgs, 132),
        RECORD(QomGetLogResult, 1048712),
        RECORD(QomFinishTraceResult, 262280),
        RECORD(QomCaptureFieldDataArgs, 136),
        RECORD(QomCaptureFieldDataResult, 1179788),
        RECORD(QomFirmwareUpgradeArgs, 392),
        RECORD(QomWriteConfigArgs, 644),
        RECORD(QomScanLocalArgs, 32),
        RECORD(QomScanLocalResult, 32776),
        RECORD(QomGetHostPrivilegeResult, 8),
        RECORD(QomLogMessageArgs, 2048),
        RECORD(QomPathArgs, 256),
        RECORD(QomPathResult, 260),
        RECORD(QomGetVersionResult, 292),
        RECORD(QomGetStorelibVersionResult, 159),
        RECORD(QomGetBuildInfoResult, 40),
        RECORD(QomGetSystemNameResult, 80),
        RECORD(QomEmptyArgs, 1),
        RECORD(QomFirmwareImageHeader, 32),
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each record that moved.
    for (const RecordSize& record : records) {
        EXPECT_EQ(record.size, record.expected) << record.name;
    }
}

// One row of the offset table, with the measured offset beside the number written by hand.
struct FieldOffset {
    const char* name;
    size_t offset;
    size_t expected;
};

// The field may be a path into a nested struct, as offsetof accepts one:
// sataRawReadErrorRate.exceeded gives its distance from the start of the outer record, and the
// message reads QomGetStateResult.sataRawReadErrorRate.exceeded.
#define OFFSET(type, field, expected)                                                                        \
    { #type "." #field, offsetof(type, field), expected }

// Finds shifts that leave the total size alone, such as a field that grew into former padding.
TEST(RecordLayout, OffsetsThePrintersRead) {
    // Fields from the middle and the end of a record show where a shift begins: the first wrong
    // row bounds it. TurboQuery and TurboRequest have no row in the size table, so these offsets
    // are what pins their layout.
    const FieldOffset fields[] = {
        OFFSET(QomCapabilities, drivePrivilege, 132),
        OFFSET(QomCapabilities, capaGetInfo, 136),
        OFFSET(QomCapabilities, capaCreateSmartCsv, 236),
        OFFSET(QomCapabilities, capaGetDrivePrivilege, 248),
        OFFSET(QomCapabilities, capaGetDeviceCapabilities, 252),
        OFFSET(QomGetStateResult, beaconState, 136),
        OFFSET(QomGetStateResult, percentDone, 144),
        OFFSET(QomGetStateResult, smartPowerOnHours, 180),
        OFFSET(QomGetStateResult, smartTemperature, 188),
        OFFSET(QomGetStateResult, highestEraseCount, 240),
        OFFSET(QomGetStateResult, smartLowFreepagesThreshold, 268),
        OFFSET(QomGetStateResult, sataRawReadErrorRate.exceeded, 276),
        OFFSET(QomGetStateResult, sataPowerOnHours, 360),
        OFFSET(QomGetStateResult, sataPowerCycleCount, 384),
        OFFSET(QomGetStateResult, sataVolatileMemoryBackupSourceFailureExceeded, 872),
        OFFSET(QomGetStateResult, sataVolatileMemoryBackupSourceFailureValue, 880),
        OFFSET(QomGetStateResult, sataLinkErrorEvents.id, 920),
        OFFSET(QomGetStateResult, sataHostBlocksRead.value, 972),
        OFFSET(QomGetInfoResult, modelNumber, 132),
        OFFSET(QomGetInfoResult, usableCapacityInSectors, 328),
        OFFSET(QomGetInfoResult, supportedSanitizeTypesCount, 724),
        OFFSET(QomGetInfoResult, userMin, 728),
        OFFSET(QomGetInfoResult, pciDeviceId, 776),
        OFFSET(QomGetInfoResult, encryptionMode, 860),
        OFFSET(QomGetInfoResult, driveMajorNumber, 4960),
        OFFSET(QomGetInfoResult, driverFileSystemList, 17836),
        OFFSET(QomGetStatisticsResult, eraseCommands, 192),
        OFFSET(QomGetStatisticsResult, nandWriteBlocks, 248),
        OFFSET(QomGetDriveSizeResult, hostBlocks, 136),
        OFFSET(QomSanitizeArgs, count, 644),
        OFFSET(QomWriteConfigArgs, configImageCount, 640),
        OFFSET(QomFirmwareUpgradeArgs, firmwareImage, 384),
        OFFSET(QomCaptureFieldDataResult, captureHandled, 1179784),
        OFFSET(QomGetLogResult, dataLength, 1048708),
        OFFSET(QomScanLocalResult, deviceCount, 32772),
        OFFSET(QomGetVersionResult, storelibVersion, 261),
        OFFSET(TurboQuery, target, 4),
        OFFSET(TurboQuery, members, 136),
        OFFSET(TurboRequest, args, 8),
        OFFSET(TurboRequest, results, 264),
        OFFSET(TurboRequest, memberCount, 520),
        OFFSET(TurboRequest, operation, 528),
    };
    for (const FieldOffset& field : fields) {
        EXPECT_EQ(field.offset, field.expected) << field.name;
    }
}

// The codes are plain numbers to whoever receives them, so they must stay fixed. Spot values are
// enough to notice renumbering: one more counted code between 15 and 20 would turn
// TURBO_OP_GET_LOG into 21.
TEST(RecordLayout, TurboOperationCodes) {
    EXPECT_EQ(TURBO_OP_GET_INFO, 0);
    EXPECT_EQ(TURBO_OP_SET_CACHE_LINE_FLUSH_SIZE, 15);
    EXPECT_EQ(TURBO_OP_GET_LOG, 20);
    EXPECT_EQ(TURBO_OP_WRITE_CONFIG, 24);
    EXPECT_EQ(TURBO_OP_FIRMWARE_UPGRADE, 25);
    EXPECT_EQ(TURBO_OP_GET_LOG_PAGE, 28);
}

} // namespace
