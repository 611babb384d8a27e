// The field tables of the large result records, and the loop that formats a record through a table.

#include "Fields.h"

#include "NamedValues.h"

#include <cstddef>
#include <cstring>

namespace vrk {

namespace {

// Turns large result records into name and value pairs through tables instead of one function per
// record. Each row holds a printed name, a kind and a byte offset into one record type, plus a
// size, value table or count offset where the kind needs it. The accessors hand a table out as a
// span; formatFields walks it in row order, and formatField picks the read and the formatter by
// kind and appends to the caller's vector. A span does not carry its record type, so the caller
// must pass the record the table was built from, or the offsets read unrelated bytes. The tables
// are constant, so calls share no changing state.
#define AT(type, member) uint32_t(offsetof(type, member))
// The operand of sizeof is not evaluated, so the null pointer only names the type and is not read
// through.
#define SIZE(type, member) uint32_t(sizeof(((type*)nullptr)->member))

using K = FieldKind;
using I = QomGetInfoResult;
using S = QomGetStateResult;
using T = QomGetStatisticsResult;
using P = QomGetLogPage19Result;

// The printed name is the member's own spelling, so renaming the member also renames the key that
// users see. The size is that of the whole character array and bounds what the formatter is given.
#define INFO_TEXT(member)                                                                                    \
    { #member, K::Text, AT(I, member), SIZE(I, member) }
// No size is stored because the kind fixes the width: formatField copies four bytes for U32.
#define INFO_U32(member)                                                                                     \
    { #member, K::U32, AT(I, member) }
// The member must really be 64 bits wide. On a 32-bit member the read would take in four bytes of
// whatever follows it.
#define INFO_U64(member)                                                                                     \
    { #member, K::U64, AT(I, member) }
// The size is turned from bytes into slots, so an array of 8 uint32_t (32 bytes) is stored as 8.
// The count comes from a second member whose name is the array's name with Count appended, and the
// record must have it. A null table selects plain numbers, any other table selects named values.
#define INFO_ARRAY(member, table)                                                                            \
    {                                                                                                        \
#member, table ? K::NamedArray : K::U32Array, AT(I, member), SIZE(I, member) / 4, table,             \
            AT(I, member##Count)                                                                             \
    }

// Rows are formatted in this order, so moving one moves its line in the output. In the rows
// written out by hand, the 0 before a table only fills the size position, which the Named kind
// does not use.
const Field g_infoFields[] = {
    INFO_TEXT(firmwareVersion),
    INFO_TEXT(bootLoaderVersion),
    INFO_TEXT(hardwareConfigVersion),
    INFO_TEXT(xRomVersion),
    INFO_U64(usableCapacityInSectors),
    INFO_U64(defaultCapacityInSectors),
    INFO_U32(capacityInGB),
    INFO_U32(sectorSize),
    INFO_TEXT(devicePath),
    INFO_TEXT(logicalPath),
    {"driveType", K::Named, AT(I, driveType), 0, qomDriveTypeEnumStrTable},
    {"connectType", K::Named, AT(I, connectType), 0, qomConnectTypeEnumStrTable},
    INFO_TEXT(serialNumber),
    INFO_TEXT(wwnn),
    {"difLevel", K::Named, AT(I, difLevel), 0, qomDifLevelEnumStrTable},
    INFO_ARRAY(supportedSectorSizes, static_cast<const NamedValue*>(nullptr)),
    INFO_ARRAY(supportedDifLevels, qomDifLevelEnumStrTable),
    INFO_ARRAY(supportedDiagnostics, qomDiagnosticTypeEnumStrTable),
    INFO_ARRAY(supportedSanitizeTypes, qomSanitizeTypeEnumStrTable),
    INFO_U64(userMin),
    INFO_U64(userMax),
    {"encryptionMode", K::Named, AT(I, encryptionMode), 0, qomEncryptionModeEnumStrTable},
    INFO_U32(nandTotal),
    INFO_U32(channels),
    INFO_U32(logical),
    INFO_U32(nandBlock),
    INFO_U32(memSize),
    INFO_U32(firmwareType),
    INFO_U32(pciVendorId),
    INFO_U32(pciDeviceId),
    INFO_U32(pciSubsystemVendorId),
    INFO_U32(pciSubsystemDeviceId),
    INFO_U32(pciBusNumber),
    INFO_U32(pciDeviceNumber),
    INFO_U32(pciFunctionNumber),
    INFO_TEXT(pcieLinkSpeed),
    INFO_TEXT(pcieLinkLanes),
    INFO_TEXT(driverVersion),
    INFO_U32(driveMajorNumber),
    INFO_U32(driveMinorNumber),
    INFO_TEXT(mountPoint),
    INFO_TEXT(volumeName),
    INFO_TEXT(fileSystemType),
    INFO_U32(numLogicalPartitions),
    {"logicalDriveList", K::DriveMapping, AT(I, logicalDriveList), SIZE(I, logicalDriveList)},
    {"driverFileSystemList", K::DriveMapping, AT(I, driverFileSystemList), SIZE(I, driverFileSystemList)},
};

#define STATE_U32(member)                                                                                    \
    { #member, K::U32, AT(S, member) }
// The flag must be stored as a 32-bit value in the record, because formatField reads four bytes
// for Bool. A one-byte member would mix in its neighbours.
#define STATE_BOOL(member)                                                                                   \
    { #member, K::Bool, AT(S, member) }

// The last number in three of these rows is the default value, and the 0 before it fills the
// unused count offset. deviceState defaults to 1. beaconState and performanceMode default to -1,
// which the NamedSigned kind leaves out of the output, so a record still holding the default
// prints no line for them. The formatting code itself does not look at the default.
const Field g_stateFields[] = {
    {"deviceState", K::Named, AT(S, deviceState), 0, qomDeviceStateEnumStrTable, 0, 1},
    STATE_U32(percentDone),
    STATE_U32(smartReadErrorsRate),
    STATE_BOOL(smartReadErrorsExceeded),
    STATE_U32(smartWriteErrorsRate),
    STATE_BOOL(smartWriteErrorsExceeded),
    STATE_U32(smartEccCorrectionRate),
    STATE_BOOL(smartEccCorrectionExceeded),
    STATE_U32(smartEraseErrorRate),
    STATE_BOOL(smartEraseErrorExceeded),
    STATE_U32(smartTemperature),
    STATE_BOOL(smartTemperatureExceeded),
    STATE_U32(smartFreeBlocksPercentage),
    STATE_BOOL(smartFreeBlocksPercentageExceeded),
    STATE_U32(smartPowerOnHours),
    STATE_U32(smartPowerCycleCount),
    STATE_BOOL(smartPowerBackupConditionFault),
    STATE_U32(smartTranslationTableRebuildCount),
    STATE_BOOL(smartTranslationTableRebuildRequired),
    STATE_BOOL(smartRomCheckFault),
    STATE_BOOL(smartWrongFirmwareFault),
    STATE_BOOL(smartFlashDieMoreThanHalfBadFault),
    STATE_U32(smartReadErrorRateThreshold),
    STATE_U32(smartWriteErrorRateThreshold),
    STATE_U32(smartEccCorrectionThreshold),
    STATE_U32(smartEraseErrorRateThreshold),
    STATE_U32(smartTemperatureThreshold),
    STATE_U32(smartLowFreepagesThreshold),
    STATE_U32(estimatedRemainingLifePercentage),
    STATE_U32(estimatedRemainingLifeThreshold),
    STATE_BOOL(estimatedRemainingLifeExceeded),
    {"highestEraseCount", K::U64, AT(S, highestEraseCount)},
    {"beaconState", K::NamedSigned, AT(S, beaconState), 0, qomBeaconStateEnumStrTable, 0, -1},
    {"performanceMode", K::NamedSigned, AT(S, performanceMode), 0, qomPerformanceModeEnumStrTable, 0, -1},
};

// The name is given separately because the member can be a nested path such as
// sataRawReadErrorRate.value, and because the printed names start with smart while the members
// start with sata.
#define SATA(name, member)                                                                                   \
    { name, K::U32, AT(S, member) }
#define SATA_BOOL(name, member)                                                                              \
    { name, K::Bool, AT(S, member) }

// These offsets lie in the same record type as g_stateFields, but in other members. The names
// smartPowerOnHours and smartPowerCycleCount occur in both tables, there as 32-bit and here as
// 64-bit values, so formatting both tables into one vector would give those names twice. The first
// three attributes have value, exceeded and threshold rows; from smartSoftReadErrorRateValue on,
// only the value is listed.
const Field g_sataStateFields[] = {
    SATA("smartRawReadErrorRateValue", sataRawReadErrorRate.value),
    SATA_BOOL("smartRawReadErrorRateExceeded", sataRawReadErrorRate.exceeded),
    SATA("smartRawReadErrorRateThreshold", sataRawReadErrorRate.threshold),
    SATA("smartThroughputPerformanceValue", sataThroughputPerformance.value),
    SATA_BOOL("smartThroughputPerformanceExceeded", sataThroughputPerformance.exceeded),
    SATA("smartThroughputPerformanceThreshold", sataThroughputPerformance.threshold),
    SATA("smartReallocatedBlockCountValue", sataReallocatedBlockCount.value),
    SATA_BOOL("smartReallocatedBlockCountExceeded", sataReallocatedBlockCount.exceeded),
    SATA("smartReallocatedBlockCountThreshold", sataReallocatedBlockCount.threshold),
    SATA("smartVolatileMemoryBackupSourceFailureValue", sataVolatileMemoryBackupSourceFailureValue),
    SATA_BOOL("smartVolatileMemoryBackupSourceFailureExceeded",
              sataVolatileMemoryBackupSourceFailureExceeded),
    SATA("smartPowerOnHoursPercentage", sataPowerOnHoursPercentage),
    {"smartPowerOnHours", K::U64, AT(S, sataPowerOnHours)},
    {"smartPowerCycleCount", K::U64, AT(S, sataPowerCycleCount)},
    SATA("smartSoftReadErrorRateValue", sataSoftReadErrorRate.value),
    SATA("smartEraseCountValue", sataEraseCount.value),
    SATA("smartRecoveryEventCountValue", sataRecoveryEventCount.value),
    SATA("smartFirmwareLogicTrapCountValue", sataFirmwareLogicTrapCount.value),
    SATA("smartWearLevelingCountValue", sataWearLevelingCount.value),
    SATA("smartUnexpectedPowerLossValue", sataUnexpectedPowerLoss.value),
    SATA("smartReservedBlockCountValue", sataReservedBlockCount.value),
    SATA("smartProgramFailCountValue", sataProgramFailCount.value),
    SATA("smartEraseFailCountValue", sataEraseFailCount.value),
    SATA("smartRuntimeBadBlockValue", sataRuntimeBadBlock.value),
    SATA("smartEndotendErrorDetectionValue", sataEndotendErrorDetection.value),
    SATA("smartUncorrectableErrorCountValue", sataUncorrectableErrorCount.value),
    SATA("smartReportedUncorrectableErrorsValue", sataReportedUncorrectableErrors.value),
    SATA("smartCommandTimeoutValue", sataCommandTimeout.value),
    SATA("smartCurrentTemperatureValue", sataCurrentTemperature.value),
    SATA("smartCorrectableErrorCountValue", sataCorrectableErrorCount.value),
    SATA("smartReadRetryRateValue", sataReadRetryRate.value),
    SATA("smartOfflineSurfaceScanValue", sataOfflineSurfaceScan.value),
    SATA("smartUDMACRCErrorCountValue", sataUDMACRCErrorCount.value),
    SATA("smartWriteCountValue", sataWriteCount.value),
    SATA("smartSsdLifeRemainingValue", sataSsdLifeRemaining.value),
    SATA("smartLinkErrorEventsValue", sataLinkErrorEvents.value),
    SATA("smartHostBlocksWrittenValue", sataHostBlocksWritten.value),
    SATA("smartHostBlocksReadValue", sataHostBlocksRead.value),
};

#define STAT(member)                                                                                         \
    { #member, K::U64, AT(T, member) }

// The rows run left to right, then down, and that is the order of the output: readCommandHits
// comes second, not readStalled.
const Field g_statisticsFields[] = {
    STAT(readCommands),   STAT(readCommandHits),   STAT(readBlocks),      STAT(readBlockHits),
    STAT(readStalled),    STAT(writeCommands),     STAT(writeBlocks),     STAT(eraseCommands),
    STAT(writeOddStart),  STAT(writeOddEnd),       STAT(writeStalled),    STAT(nandReadCommands),
    STAT(nandReadBlocks), STAT(nandWriteCommands), STAT(nandWriteBlocks), STAT(nandReadBefWrite),
};

#define PAGE(member)                                                                                         \
    { #member, K::U64, AT(P, member) }

// The two descriptor rows are written out because they are 32 bits wide; PAGE would read eight
// bytes for each.
const Field g_logPage19Fields[] = {
    PAGE(readCommands),
    PAGE(writeCommands),
    PAGE(logicalReadBlocksTransmitted),
    PAGE(logicalWriteBlocksReceived),
    PAGE(readCommandProcessingIntervals),
    PAGE(writeCommandProcessingIntervals),
    PAGE(weightedReadPlusWriteCommands),
    PAGE(weightedReadPlusWriteCommandProcessingIntervals),
    PAGE(idleTimeIntervals),
    {"timeintervalDescriptorExponent", K::U32, AT(P, timeintervalDescriptorExponent)},
    {"timeintervalDescriptorInteger", K::U32, AT(P, timeintervalDescriptorInteger)},
};

using C = QomCapabilities;
#define CAPA(member)                                                                                         \
    { #member, K::Named, AT(C, member), 0, qomCapabilityEnumStrTable }

// drivePrivilege has its own value table, while the CAPA rows share one. Using CAPA for it would
// look its number up among the capability names.
const Field g_capabilityFields[] = {
    {"drivePrivilege", K::Named, AT(C, drivePrivilege), 0, qomPrivilegeEnumStrTable},
    CAPA(capaGetInfo),
    CAPA(capaGetState),
    CAPA(capaFirmwareUpgrade),
    CAPA(capaFormat),
    CAPA(capaSanitize),
    CAPA(capaGetStatistics),
    CAPA(capaCaptureFieldData),
    CAPA(capaRunDiagnostic),
    CAPA(capaSetFactoryDefaults),
    CAPA(capaSetSmartThresholds),
    CAPA(capaResize),
    CAPA(capaGetLog),
    CAPA(capaGetDefects),
    CAPA(capaStartTrace),
    CAPA(capaFinishTrace),
    CAPA(capaWriteConfig),
    CAPA(capaSetSerial),
    CAPA(capaSetWwnn),
    CAPA(capaSetModel),
    CAPA(capaGetDriveSize),
    CAPA(capaResizeGb),
    CAPA(capaTestUnit),
    CAPA(capaSetCacheLineFlushSize),
    CAPA(capaClearSmartAlerts),
    CAPA(capaSetMsid),
    CAPA(capaCreateSmartCsv),
    CAPA(capaGetDrivePrivilege),
    CAPA(capaGetDeviceCapabilities),
};

// Copies a value out of the record by bytes, which is valid at any alignment and whatever type the
// caller's pointer had. Value must be trivially copyable. Nothing checks the offset against the
// record's size, so it has to come from AT on the same record type.
template <typename Value> Value readAt(const void* record, uint32_t offset) {
    Value value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

// Formats one row and passes the formatter's result on. The row's kind alone decides how many
// bytes are read and which of size, table and countOffset matter, so a row with the wrong kind
// compiles but reads the wrong bytes.
bool formatField(NameValueVector* vector, const Field& field, const void* record) {
    // Used by the kinds that hand the formatter a pointer into the record; the scalar kinds copy
    // their value with readAt instead.
    const char* bytes = static_cast<const char*>(record) + field.offset;
    switch (field.kind) {
    case K::U32:
        return qomFmtU32(vector, field.name, readAt<uint32_t>(record, field.offset));
    case K::I32:
        return formatText(vector, field.name, std::to_string(readAt<int32_t>(record, field.offset)));
    case K::U64:
        return qomFmtU64(vector, field.name, readAt<uint64_t>(record, field.offset));
    case K::Bool:
        return qomFmtBool(vector, field.name, readAt<uint32_t>(record, field.offset));
    case K::Text:
        return qomFmtString(vector, field.name, bytes, field.size);
    case K::DeviceRef:
        return qomFmtDeviceReference(vector, field.name, bytes);
    case K::Named:
        return formatNamedValue(vector, field.name, field.table, readAt<uint32_t>(record, field.offset));
    // A negative value means there is nothing to show, and that counts as success, so formatFields
    // goes on with the next row. For example -1 appends nothing and returns true, while 0 is
    // looked up in the table.
    case K::NamedSigned: {
        int32_t value = readAt<int32_t>(record, field.offset);
        return value < 0 || formatNamedValue(vector, field.name, field.table, uint32_t(value));
    }
    // Both array kinds take the same path, since a U32Array row simply has a null table. The
    // formatter receives the slot count fixed by the type as well as the count stored in the
    // record. The slots are not copied first, so the member must be aligned for uint32_t.
    case K::U32Array:
    case K::NamedArray:
        return formatNamedArray(vector, field.name, field.table, reinterpret_cast<const uint32_t*>(bytes),
                                field.size, readAt<uint32_t>(record, field.countOffset));
    case K::DriveMapping:
        return qomFmtDriveMappingStr(vector, field.name, bytes, field.size);
    // The record holds only the pointer, so its text must stay alive until this call returns. A
    // null pointer becomes empty text, because a string must not be built from null.
    case K::TextPointer: {
        const char* text = readAt<const char*>(record, field.offset);
        return formatText(vector, field.name, text ? text : "");
    }
    // Only whether the pointer is null matters; what it points to is not read.
    case K::Presence:
        return formatText(vector, field.name, readAt<const void*>(record, field.offset) ? "present" : "none");
    }
    // Reached only when kind holds none of the listed values. With no default label, compilers can
    // warn when a new kind has no case here.
    return false;
}

} // namespace

// The span takes its length from the array, so a new row needs no count to be updated. The array
// has static storage, so the span stays valid after the return.
FieldTable infoFields() {
    return g_infoFields;
}
FieldTable stateFields() {
    return g_stateFields;
}
// To be paired with a QomGetStateResult, like stateFields; the caller chooses which of the two
// suits the device.
FieldTable sataStateFields() {
    return g_sataStateFields;
}
FieldTable statisticsFields() {
    return g_statisticsFields;
}
FieldTable logPage19Fields() {
    return g_logPage19Fields;
}
FieldTable capabilityFields() {
    return g_capabilityFields;
}

// Stops at the first row that fails. Rows appended before it stay in the vector, so after false
// the caller holds a partial result. An empty table succeeds without touching the record.
bool formatFields(NameValueVector* vector, FieldTable fields, const void* record) {
    for (const Field& field : fields) {
        if (!formatField(vector, field, record)) {
            return false;
        }
    }
    return true;
}

} // namespace vrk
