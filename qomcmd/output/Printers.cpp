// Each printer is one table of rows (output name, field formatter, byte offset in the result record,
// condition) read by one loop; the offsets are those of the library's records.
#include "output/Printers.h"

#include "base/HostPrivilege.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

using Bytes = const unsigned char*;

// Copies the bytes instead of casting the pointer, so the offset needs no alignment and no
// aliasing rule is broken. The value is taken in the host's byte order. The offset isn't checked:
// the record must reach at least four bytes past it.
std::uint32_t readU32(Bytes record, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

std::uint64_t readU64(Bytes record, std::size_t offset) {
    std::uint64_t value = 0;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// What a condition may ask beyond the record.
struct PrintFacts {
    // Passed in rather than looked up by the conditions, so stateShowsField can ask for a
    // privilege its caller names, while the printers use that of the running host.
    int hostPrivilege;
};

// Declared ahead because the two function types below take a row, and the row in turn holds
// pointers of those types.
struct PrinterRow;
using FieldFormatter = int (*)(NameValueVector* vector, const PrinterRow& row, Bytes record);
using RowCondition = bool (*)(const PrinterRow& row, Bytes record, const PrintFacts& facts);

// One line of output. The condition is asked first, and the formatter reads the record only if it
// agrees. Rows are written as plain aggregates, so the member order here is the column order of
// the tables; the last two members may be left out where the formatter doesn't use them.
struct PrinterRow {
    const char* name;
    FieldFormatter format;
    std::size_t offset;
    RowCondition condition;
    std::size_t size = 0;        // texts: the field size; arrays: the slot count
    std::size_t countOffset = 0; // arrays: where the element count is
};

/* Field formatters: adapters from a row to the library's field formatters. */

template <int (*Format)(NameValueVector*, const char*, std::uint32_t)>
int u32Field(NameValueVector* vector, const PrinterRow& row, Bytes record) {
    // The library's formatter is a template argument, so each one yields a separate function with
    // the common row signature, and a table can hold its address without any extra data in the
    // row.
    return Format(vector, row.name, readU32(record, row.offset));
}

int u64Field(NameValueVector* vector, const PrinterRow& row, Bytes record) {
    return qomFmtU64(vector, row.name, readU64(record, row.offset));
}

int deviceReferenceField(NameValueVector* vector, const PrinterRow& row, Bytes record) {
    char reference[QOM_DEVICE_REFERENCE_SIZE] = {};
    // One byte less than the buffer is copied, and the buffer starts zeroed, so the reference is
    // terminated even if the field in the record is full.
    std::memcpy(reference, record + row.offset, sizeof reference - 1);
    return qomFmtDeviceReference(vector, row.name, reference);
}

template <int (*Format)(NameValueVector*, const char*, const char*, std::uint32_t)>
int textField(NameValueVector* vector, const PrinterRow& row, Bytes record) {
    // Points straight into the record without a copy. The row's size goes along as the limit of
    // the field, so a wrong size in a table would let the formatter look into the neighbouring
    // field.
    return Format(vector, row.name, reinterpret_cast<const char*>(record + row.offset),
                  static_cast<std::uint32_t>(row.size));
}

template <int (*Format)(NameValueVector*, const char*, const std::uint32_t*, std::uint32_t, std::uint32_t)>
int arrayField(NameValueVector* vector, const PrinterRow& row, Bytes record) {
    std::uint32_t values[8] = {};
    // The slot count is capped at the eight values the local array holds. The largest row,
    // supportedSanitizeTypes, uses all eight; a longer array in a new row would be cut unless the
    // local array grows too.
    const std::size_t slots = row.size < std::size(values) ? row.size : std::size(values);
    std::memcpy(values, record + row.offset, slots * sizeof values[0]);
    // The number of slots and the record's own element count are passed separately: the first
    // comes from the table, the second from whatever the record holds at countOffset.
    return Format(vector, row.name, values, static_cast<std::uint32_t>(slots),
                  readU32(record, row.countOffset));
}

// GetInfo's model text: vendor and model separated by spaces, split on a copy.
constexpr std::size_t kModelTextOffset = 132;
// The text runs from 132 to 196, where firmwareVersion begins.
constexpr std::size_t kModelTextSize = 64;

template <int Word> int modelWordField(NameValueVector* vector, const PrinterRow& row, Bytes record) {
    // The extra zero byte ends the text even when all 64 bytes are in use, which the space
    // skipping and strcspn below depend on.
    char text[kModelTextSize + 1] = {};
    std::memcpy(text, record + kModelTextOffset, kModelTextSize);
    const char* start = text;
    std::size_t length = 0;
    // Each round steps over the previous word and the spaces before the next. For "ACME  X100 B",
    // word 0 is "ACME"; the next round moves past it and two spaces to "X100". Anything after the
    // second word is not shown. If the text has fewer words, start rests on the terminator, length
    // is 0 and the field comes out empty.
    for (int word = 0; word <= Word; ++word) {
        start += length;
        while (*start == ' ') {
            ++start;
        }
        length = std::strcspn(start, " ");
    }
    char kept[kModelTextSize] = {};
    // Leaves room for a terminator within the row's size: at most 15 characters for vendorId and
    // 63 for productId. The buffer has 64 bytes, so a row that uses this formatter must have a
    // size from 1 to 64.
    std::memcpy(kept, start, length < row.size - 1 ? length : row.size - 1);
    return qomFmtString(vector, row.name, kept, static_cast<std::uint32_t>(row.size));
}

// eraseCommands: "N/A" when the level is not 5 and the field holds all ones.
constexpr std::size_t kStatisticsLevelOffset = 132;

int eraseCommandsField(NameValueVector* vector, const PrinterRow& row, Bytes record) {
    const std::uint64_t value = readU64(record, row.offset);
    // Both parts must hold. At the full level an all-ones value is printed as a number, and at
    // other levels a value that isn't all ones is printed as well.
    if (readU32(record, kStatisticsLevelOffset) != QOM_STATISTICS_LEVEL_FULL && value == UINT64_MAX) {
        // The size of 4 counts the terminator of "N/A".
        return qomFmtString(vector, row.name, "N/A", 4);
    }
    return qomFmtU64(vector, row.name, value);
}

// Short names for the instantiated adapters, so that a table row fits on one line. A new field
// type needs its adapter or instantiation here before a row can use it.
constexpr FieldFormatter kOperationResult = u32Field<qomFmtOperationResult>;
constexpr FieldFormatter kDeviceState = u32Field<qomFmtDeviceState>;
constexpr FieldFormatter kBeaconState = u32Field<qomFmtBeaconState>;
constexpr FieldFormatter kPerformanceMode = u32Field<qomFmtPerformanceMode>;
constexpr FieldFormatter kDriveType = u32Field<qomFmtDriveType>;
constexpr FieldFormatter kConnectType = u32Field<qomFmtConnectType>;
constexpr FieldFormatter kDifLevel = u32Field<qomFmtDifLevel>;
constexpr FieldFormatter kEncryptionMode = u32Field<qomFmtEncryptionMode>;
constexpr FieldFormatter kStatisticsLevel = u32Field<qomFmtStatisticsLevel>;
constexpr FieldFormatter kU32 = u32Field<qomFmtU32>;
constexpr FieldFormatter kBool = u32Field<qomFmtBool>;
constexpr FieldFormatter kU64 = u64Field;
constexpr FieldFormatter kReference = deviceReferenceField;
constexpr FieldFormatter kString = textField<qomFmtString>;
constexpr FieldFormatter kDriveMapping = textField<qomFmtDriveMappingStr>;

/* Conditions. */

bool always(const PrinterRow&, Bytes, const PrintFacts&) {
    return true;
}

bool privilegedHost(const PrinterRow&, Bytes, const PrintFacts& facts) {
    return isPrivilegedHost(facts.hostPrivilege);
}

bool privilegedHostOrSet(const PrinterRow& row, Bytes record, const PrintFacts& facts) {
    // A set value is shown on every host, a zero only on a privileged one. If
    // smartTranslationTableRebuildRequired holds 1, an unprivileged host sees it; if it holds 0,
    // the row is missing there.
    return privilegedHost(row, record, facts) || readU32(record, row.offset) != 0;
}

// A value the device reported: a negative one means "not reported", and so does every value of a failed
// operation, whose record holds zeros (that would read as a real setting).
bool reported(const PrinterRow& row, Bytes record, const PrintFacts&) {
    // Offset 0 is the operation result, as in the first row of the tables. The cast makes the sign
    // visible: 0xFFFFFFFF reads as -1 and hides the row, while 0 in a successful record is a real
    // setting and is shown.
    return readU32(record, 0) == QOM_RESULT_SUCCESS &&
           static_cast<std::int32_t>(readU32(record, row.offset)) >= 0;
}

// SATA drives of the second attribute set have a word at offset 920 that is not all ones.
constexpr std::size_t kSecondSetMarkerOffset = 920;

// The marker is a fixed word of the record, not the row's own field, so all rows with this
// condition appear or vanish together.
bool secondSet(const PrinterRow&, Bytes record, const PrintFacts&) {
    return readU32(record, kSecondSetMarkerOffset) != UINT32_MAX;
}

bool firstSet(const PrinterRow& row, Bytes record, const PrintFacts& facts) {
    // The exact opposite of secondSet: for a given record, rows of one set pass and those of the
    // other don't. A field that both sets have uses always instead.
    return !secondSet(row, record, facts);
}

constexpr std::size_t kDriveTypeOffset = 480;

template <std::uint32_t First, std::uint32_t Second>
bool driveTypeIs(const PrinterRow&, Bytes record, const PrintFacts&) {
    // Reads the type from the GetInfo layout, so these conditions belong in kInfoRows alone; in
    // another record the same offset holds something else.
    const std::uint32_t driveType = readU32(record, kDriveTypeOffset);
    return driveType == First || driveType == Second;
}

// The two groups share no type, so a record shows the PCIe rows, the host volume rows or neither,
// never both.
constexpr RowCondition kPcieDrive = driveTypeIs<10, 22>;
constexpr RowCondition kHostVolume = driveTypeIs<25, 26>;

/* The tables. */

const PrinterRow kStateSasRows[] = {
    {"operationResult", kOperationResult, 0, always},
    {"target", kReference, 4, always},
    {"deviceState", kDeviceState, 132, always},
    {"percentDone", kU32, 144, always},
    {"smartReadErrorsRate", kU32, 148, always},
    {"smartReadErrorsExceeded", kBool, 152, always},
    {"smartWriteErrorsRate", kU32, 156, always},
    {"smartWriteErrorsExceeded", kBool, 160, always},
    {"smartEccCorrectionRate", kU32, 164, always},
    {"smartEccCorrectionExceeded", kBool, 168, always},
    {"smartEraseErrorRate", kU32, 172, always},
    {"smartEraseErrorExceeded", kBool, 176, always},
    {"smartTemperature", kU32, 188, always},
    {"smartTemperatureExceeded", kBool, 192, always},
    {"smartFreeBlocksPercentage", kU32, 196, always},
    {"smartFreeBlocksPercentageExceeded", kBool, 200, always},
    {"smartPowerOnHours", kU32, 180, always},
    {"smartPowerCycleCount", kU32, 184, always},
    {"smartPowerBackupConditionFault", kBool, 204, always},
    {"smartTranslationTableRebuildCount", kU32, 208, privilegedHost},
    {"smartTranslationTableRebuildRequired", kBool, 212, privilegedHostOrSet},
    {"smartRomCheckFault", kBool, 216, always},
    {"smartWrongFirmwareFault", kBool, 220, always},
    {"smartFlashDieMoreThanHalfBadFault", kBool, 224, always},
    {"smartReadErrorRateThreshold", kU32, 248, always},
    {"smartWriteErrorRateThreshold", kU32, 252, always},
    {"smartEccCorrectionThreshold", kU32, 256, always},
    {"smartEraseErrorRateThreshold", kU32, 260, always},
    {"smartTemperatureThreshold", kU32, 264, always},
    {"smartLowFreepagesThreshold", kU32, 268, always},
    {"estimatedRemainingLifePercentage", kU32, 228, always},
    {"estimatedRemainingLifeThreshold", kU32, 232, always},
    {"estimatedRemainingLifeExceeded", kBool, 236, always},
    {"highestEraseCount", kU64, 240, always},
    {"beaconState", kBeaconState, 136, reported},
    {"performanceMode", kPerformanceMode, 140, reported},
};

// Rows print in the order they stand here, which isn't the order of the offsets: the rows at 880
// and 872 come before the one at 348. Moving a row changes the output. Value and exceeded flag of
// one attribute can have different conditions: the raw read error rate is shown for both sets, its
// flag and threshold for the first only.
const PrinterRow kStateSataRows[] = {
    {"operationResult", kOperationResult, 0, always},
    {"target", kReference, 4, always},
    {"deviceState", kDeviceState, 132, always},
    {"percentDone", kU32, 144, always},
    {"smartRawReadErrorRateValue", kU32, 280, always},
    {"smartRawReadErrorRateExceeded", kBool, 276, firstSet},
    {"smartThroughputPerformanceValue", kU32, 304, always},
    {"smartThroughputPerformanceExceeded", kBool, 300, firstSet},
    {"smartReallocatedBlockCountValue", kU32, 328, always},
    {"smartReallocatedBlockCountExceeded", kBool, 324, always},
    {"smartVolatileMemoryBackupSourceFailureValue", kU32, 880, secondSet},
    {"smartVolatileMemoryBackupSourceFailureExceeded", kBool, 872, secondSet},
    {"smartPowerOnHoursPercentage", kU32, 348, always},
    {"smartPowerOnHours", kU64, 360, always},
    {"smartPowerCycleCount", kU64, 384, always},
    {"smartSoftReadErrorRateValue", kU32, 396, always},
    {"smartEraseCountValue", kU32, 420, always},
    {"smartRecoveryEventCountValue", kU32, 444, firstSet},
    {"smartFirmwareLogicTrapCountValue", kU32, 804, secondSet},
    {"smartWearLevelingCountValue", kU32, 468, always},
    {"smartUnexpectedPowerLossValue", kU32, 492, firstSet},
    {"smartReservedBlockCountValue", kU32, 516, always},
    {"smartProgramFailCountValue", kU32, 540, always},
    {"smartEraseFailCountValue", kU32, 564, always},
    {"smartRuntimeBadBlockValue", kU32, 588, firstSet},
    {"smartEndotendErrorDetectionValue", kU32, 612, firstSet},
    {"smartUncorrectableErrorCountValue", kU32, 828, secondSet},
    {"smartReportedUncorrectableErrorsValue", kU32, 636, always},
    {"smartCommandTimeoutValue", kU32, 660, always},
    {"smartCurrentTemperatureValue", kU32, 684, always},
    {"smartCorrectableErrorCountValue", kU32, 708, firstSet},
    {"smartReadRetryRateValue", kU32, 852, secondSet},
    {"smartOfflineSurfaceScanValue", kU32, 732, always},
    {"smartUDMACRCErrorCountValue", kU32, 756, always},
    {"smartWriteCountValue", kU32, 780, firstSet},
    {"smartRawReadErrorRateThreshold", kU32, 284, firstSet},
    {"smartThroughputPerformanceThreshold", kU32, 308, firstSet},
    {"smartSsdLifeRemainingValue", kU32, 900, secondSet},
    {"smartLinkErrorEventsValue", kU32, 924, secondSet},
    {"smartHostBlocksWrittenValue", kU32, 948, secondSet},
    {"smartHostBlocksReadValue", kU32, 972, secondSet},
    {"smartReallocatedBlockCountThreshold", kU32, 332, always},
    {"estimatedRemainingLifePercentage", kU32, 228, always},
};

// Sizes and offsets have to fit together: mountPoint starts at 4968 and takes 4096 bytes, which
// leads to volumeName at 9064. In an array row the fifth and sixth columns are the slots and the
// place of the count: six slots of four bytes from 620 end at 644, where the count is. userMin and
// userMax stand twice, as 64-bit values for every host and again as 32-bit reads of the same
// offsets for a privileged one.
const PrinterRow kInfoRows[] = {
    {"operationResult", kOperationResult, 0, always},
    {"target", kReference, 4, always},
    {"vendorId", modelWordField<0>, kModelTextOffset, always, 16},
    {"productId", modelWordField<1>, kModelTextOffset, always, 64},
    {"firmwareVersion", kString, 196, always, 32},
    {"bootLoaderVersion", kString, 228, always, 32},
    {"hardwareConfigVersion", kString, 260, always, 32},
    {"xRomVersion", kString, 292, always, 32},
    {"usableCapacityInSectors", kU64, 328, always},
    {"defaultCapacityInSectors", kU64, 336, always},
    {"capacityInGB", kU32, 344, always},
    {"sectorSize", kU32, 348, always},
    {"devicePath", kString, 352, always, 64},
    {"logicalPath", kString, 416, always, 64},
    {"driveType", kDriveType, kDriveTypeOffset, always},
    {"connectType", kConnectType, 484, always},
    {"serialNumber", kString, 488, always, 64},
    {"wwnn", kString, 552, always, 64},
    {"difLevel", kDifLevel, 616, always},
    {"supportedSectorSizes", arrayField<qomFmtU32Array>, 620, always, 6, 644},
    {"supportedDifLevels", arrayField<qomFmtDifLevelArray>, 648, always, 4, 664},
    {"supportedDiagnostics", arrayField<qomFmtDiagnosticTypeArray>, 668, always, 5, 688},
    {"supportedSanitizeTypes", arrayField<qomFmtSanitizeTypeArray>, 692, always, 8, 724},
    {"userMin", kU64, 728, always},
    {"userMax", kU64, 736, always},
    {"encryptionMode", kEncryptionMode, 860, always},
    {"userMin", kU32, 728, privilegedHost},
    {"userMax", kU32, 736, privilegedHost},
    {"nandTotal", kU32, 744, privilegedHost},
    {"channels", kU32, 748, privilegedHost},
    {"logical", kU32, 752, privilegedHost},
    {"nandBlock", kU32, 756, privilegedHost},
    {"memSize", kU32, 760, privilegedHost},
    {"firmwareType", kU32, 764, privilegedHost},
    {"pciVendorId", kU32, 768, kPcieDrive},
    {"pciDeviceId", kU32, 776, kPcieDrive},
    {"pciSubsystemVendorId", kU32, 772, kPcieDrive},
    {"pciSubsystemDeviceId", kU32, 780, kPcieDrive},
    {"pciBusNumber", kU32, 784, kPcieDrive},
    {"pciDeviceNumber", kU32, 788, kPcieDrive},
    {"pciFunctionNumber", kU32, 792, kPcieDrive},
    {"pcieLinkSpeed", kString, 796, kPcieDrive, 16},
    {"pcieLinkLanes", kString, 812, kPcieDrive, 16},
    {"driverVersion", kString, 828, kPcieDrive, 32},
    {"driveMajorNumber", kU32, 4960, kHostVolume},
    {"driveMinorNumber", kU32, 4964, kHostVolume},
    {"mountPoint", kString, 4968, kHostVolume, 4096},
    {"volumeName", kString, 9064, kHostVolume, 4096},
    {"fileSystemType", kString, 13160, kHostVolume, 64},
    {"numLogicalPartitions", kU32, 13224, kHostVolume},
    {"logicalDriveList", kDriveMapping, 13228, kHostVolume, 4608},
    {"driverFileSystemList", kDriveMapping, 17836, kHostVolume, 4608},
};

// Every row is always shown, so this block has the same names in the same order for each record,
// and eraseCommands says "N/A" instead of dropping out. Two rows stand away from their offset
// order: nandWriteBlocks (248) follows writeBlocks, and eraseCommands (192) comes last.
const PrinterRow kStatisticsRows[] = {
    {"operationResult", kOperationResult, 0, always},
    {"target", kReference, 4, always},
    {"level", kStatisticsLevel, kStatisticsLevelOffset, always},
    {"readCommands", kU64, 136, always},
    {"readCommandHits", kU64, 144, always},
    {"readBlocks", kU64, 152, always},
    {"readBlockHits", kU64, 160, always},
    {"readStalled", kU64, 168, always},
    {"writeCommands", kU64, 176, always},
    {"writeBlocks", kU64, 184, always},
    {"nandWriteBlocks", kU64, 248, always},
    {"writeOddStart", kU64, 200, always},
    {"writeOddEnd", kU64, 208, always},
    {"writeStalled", kU64, 216, always},
    {"nandReadCommands", kU64, 224, always},
    {"nandReadBlocks", kU64, 232, always},
    {"nandWriteCommands", kU64, 240, always},
    {"nandReadBefWrite", kU64, 256, always},
    {"eraseCommands", eraseCommandsField, 192, always},
};

// The one loop every printer runs.
NameValueVector* formatRows(std::span<const PrinterRow> rows, const void* record, const PrintFacts& facts) {
    // The caller gets the vector and hands it on to an output form, which frees it. A null return
    // is the failure that the forms report as a formatter that returned NULL.
    NameValueVector* vector = nvvNew();
    if (vector == nullptr) {
        return nullptr;
    }
    const auto bytes = static_cast<Bytes>(record);
    for (const PrinterRow& row : rows) {
        // The order matters for the larger fields: a row whose condition fails is not read at all,
        // so the host volume texts are touched only for the drive types that show them.
        if (row.condition(row, bytes, facts)) {
            // The formatter's return value isn't looked at, so the loop goes on to the remaining
            // rows whatever it was.
            row.format(vector, row, bytes);
        }
    }
    return vector;
}

// The first row of each field of a record's rows, by the field's offset: a slot per byte of the record, so
// that finding one (for every value of every device of a fleet) is one index.
class RowsByOffset {
public:
    // Keeps pointers into the given rows, so the table must outlive this object and must not move;
    // the constant tables of this file meet that.
    explicit RowsByOffset(std::span<const PrinterRow> rows) {
        for (const PrinterRow& row : rows) {
            // Grows the index just far enough for the row at hand, with null in the gaps. Offsets
            // 0 and 4 give five slots, of which 1 to 3 stay null. The SATA table, whose highest
            // offset is 972, ends with 973.
            if (row.offset >= m_rows.size()) {
                m_rows.resize(row.offset + 1, nullptr);
            }
            // The first row wins where two share an offset, so a later duplicate can't replace the
            // condition that find hands out.
            if (m_rows[row.offset] == nullptr) {
                m_rows[row.offset] = &row;
            }
        }
    }
    // Matches only the exact start of a field. An offset inside a field, such as 134 in the
    // deviceState at 132, finds null, as does one beyond the last row.
    const PrinterRow* find(std::size_t offset) const {
        return offset < m_rows.size() ? m_rows[offset] : nullptr;
    }

private:
    std::vector<const PrinterRow*> m_rows;
};

} // namespace

bool stateShowsField(const void* record, bool sata, int hostPrivilege, std::size_t offset) {
    // Both indexes are built on the first call and kept for the rest of the run. C++ makes this
    // initialisation happen once even if several threads arrive together.
    static const RowsByOffset sataRows(kStateSataRows);
    static const RowsByOffset sasRows(kStateSasRows);
    const PrinterRow* row = (sata ? sataRows : sasRows).find(offset);
    // Asks the same condition that the printer would, so the answer can't drift from what
    // formatStateSas or formatStateSata shows. An offset without a row counts as not shown. For a
    // SATA record whose marker word is all ones, offset 880 gives false and offset 276 gives true.
    return row != nullptr && row->condition(*row, static_cast<Bytes>(record), PrintFacts{hostPrivilege});
}

// The caller must pass a SAS state record: nothing here checks the kind, and SATA data would be
// read at SAS offsets.
NameValueVector* formatStateSas(const void* record) {
    return formatRows(kStateSasRows, record, PrintFacts{hostPrivilege()});
}

NameValueVector* formatStateSata(const void* record) {
    // The empty facts leave the privilege at 0. That has no effect, since no condition in the SATA
    // table asks for it; a row with privilegedHost would need the real value passed here, as
    // formatStateSas does.
    return formatRows(kStateSataRows, record, PrintFacts{});
}

NameValueVector* formatInfo(const void* record) {
    // The privilege is needed for the rows from the second userMin to firmwareType. The record
    // must be a complete GetInfo result, because the host volume rows reach past offset 17836.
    return formatRows(kInfoRows, record, PrintFacts{hostPrivilege()});
}

NameValueVector* formatStatistics(const void* record) {
    // As with the SATA state, no row here depends on the host, so empty facts are enough.
    return formatRows(kStatisticsRows, record, PrintFacts{});
}

// These stop the build if the library's records move a field that the conditions or special
// formatters read by a named offset. The plain numbers in the tables aren't covered, so a change
// of a record layout means going through the rows as well.
static_assert(kModelTextOffset == offsetof(QomGetInfoResult, modelNumber));
static_assert(kDriveTypeOffset == offsetof(QomGetInfoResult, driveType));
static_assert(kStatisticsLevelOffset == offsetof(QomGetStatisticsResult, level));
static_assert(kSecondSetMarkerOffset == offsetof(QomGetStateResult, sataLinkErrorEvents.id));
