// The per-operation formatters: each turns an argument or result record into a name-value vector. Most are a
// field table read by one loop; the few records with derived values have a function of their own.

#include "Fields.h"
#include "NamedValues.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vrk::Field;
using vrk::FieldTable;
using K = vrk::FieldKind;

// Turns fixed-layout argument and result records into name-value vectors that the caller then
// owns. A Field describes one member by label, kind and offset, and formatRecord creates the
// vector and runs the record through one or more tables of them. The macros below the tables
// generate the exported functions for records that tables can describe. The handwritten ones start
// with the same table step, append their derived values and end in finish, so a failure at either
// stage releases the vector and gives null.
#define AT(type, member) uint32_t(offsetof(type, member))
// sizeof does not evaluate its operand, so the null pointer is never followed.
#define SIZE(type, member) uint32_t(sizeof(((type*)nullptr)->member))

// The offsets are fixed numbers, so the record types must keep to them: a result begins with its
// 4-byte code, followed at offset 4 by the target if it has one, and the arguments of a device
// operation begin with the target. These three stand before the tables because the tables copy
// them.
const Field kResultCode{"operationResult", K::Named, 0, 0, qomOperationResultEnumStrTable};
const Field kResultTarget{"target", K::DeviceRef, 4};
const Field kArgsTarget{"target", K::DeviceRef, 0};

// Formats record through the fields of every table in order; null when memory runs out.
NameValueVector* formatRecord(const void* record, std::initializer_list<FieldTable> tables) {
    NameValueVector* vector = nvvNew();
    // A null record also gives null, and the vector already made for it is released. The
    // handwritten formatters rely on this: once their vector is not null, they read the record
    // without testing it again.
    if (!vector || !record) {
        nvvDestruct(vector);
        return nullptr;
    }
    // The tables are applied in the order listed, so a head table comes first. A failure in a
    // later table discards what the earlier ones added.
    for (FieldTable table : tables) {
        if (!vrk::formatFields(vector, table, record)) {
            nvvDestruct(vector);
            return nullptr;
        }
    }
    return vector;
}

// The device head is used alone for results that show only code and target, and in front of longer
// tables such as the capability and state fields.
const Field kDeviceResultHead[] = {kResultCode, kResultTarget};
const Field kResultCodeOnly[] = {kResultCode};
const Field kTargetOnly[] = {kArgsTarget};

NameValueVector* formatDeviceResult(const void* record) {
    return formatRecord(record, {kDeviceResultHead});
}
NameValueVector* formatResultCode(const void* record) {
    return formatRecord(record, {kResultCodeOnly});
}
NameValueVector* formatTargetArgs(const void* record) {
    return formatRecord(record, {kTargetOnly});
}
// The empty list adds no fields, but the record is still tested: a null one gives null, any other
// an empty vector.
NameValueVector* formatEmptyArgs(const void* record) {
    return formatRecord(record, {});
}

// Argument records of one value after the target.
#define ARGS_TABLE(name, ...) const Field name[] = {kArgsTarget, __VA_ARGS__};

// An entry holds label, kind, offset, size and value table. Text entries give the size of their
// array; Named entries put 0 there to reach the table in fifth place. The label is free of the
// member's name: fileName of the field data arguments is shown as "filename". The commas inside
// the braces split the entries into several macro arguments, which __VA_ARGS__ joins again.
ARGS_TABLE(kSetCacheLineFlushSizeArgs,
           {"cacheLineFlushSize", K::U32, AT(QomSetCacheLineFlushSizeArgs, cacheLineFlushSize)})
ARGS_TABLE(kSetMsidArgs, {"msid", K::Text, AT(QomSetMsidArgs, msid), SIZE(QomSetMsidArgs, msid)})
ARGS_TABLE(kSetSerialArgs, {"serialNumber", K::Text, AT(QomSetSerialArgs, serialNumber),
                            SIZE(QomSetSerialArgs, serialNumber)})
ARGS_TABLE(kSetWwnnArgs, {"wwnn", K::Text, AT(QomSetWwnnArgs, wwnn), SIZE(QomSetWwnnArgs, wwnn)})
ARGS_TABLE(kSetModelArgs,
           {"modelNumber", K::Text, AT(QomSetModelArgs, modelNumber), SIZE(QomSetModelArgs, modelNumber)})
ARGS_TABLE(kFormatArgs, {"sectorSize", K::U32, AT(QomFormatArgs, sectorSize)},
           {"difLevel", K::Named, AT(QomFormatArgs, difLevel), 0, qomDifLevelEnumStrTable})
ARGS_TABLE(kSanitizeArgs,
           {"sanitizeType", K::Named, AT(QomSanitizeArgs, sanitizeType), 0, qomSanitizeTypeEnumStrTable},
           {"pattern", K::Text, AT(QomSanitizeArgs, pattern), SIZE(QomSanitizeArgs, pattern)},
           {"count", K::U32, AT(QomSanitizeArgs, count)}, {"invert", K::Bool, AT(QomSanitizeArgs, invert)})
ARGS_TABLE(kSetSmartThresholdsArgs, {"lowFreePages", K::U32, AT(QomSetSmartThresholdsArgs, lowFreePages)},
           {"writeErrorRate", K::U32, AT(QomSetSmartThresholdsArgs, writeErrorRate)},
           {"readErrorRate", K::U32, AT(QomSetSmartThresholdsArgs, readErrorRate)},
           {"eraseErrorRate", K::U32, AT(QomSetSmartThresholdsArgs, eraseErrorRate)},
           {"temperatures", K::U32, AT(QomSetSmartThresholdsArgs, temperatures)},
           {"eccCorrection", K::U32, AT(QomSetSmartThresholdsArgs, eccCorrection)})
ARGS_TABLE(kResizeArgs, {"logicalBlocks", K::U64, AT(QomResizeArgs, logicalBlocks)})
ARGS_TABLE(kResizeGbArgs, {"gigaBytes", K::U32, AT(QomResizeGbArgs, gigaBytes)})
ARGS_TABLE(kGetStatisticsArgs,
           {"level", K::Named, AT(QomGetStatisticsArgs, level), 0, qomStatisticsLevelEnumStrTable})
ARGS_TABLE(kGetLogPageArgs, {"page", K::U32, AT(QomGetLogPageArgs, page)})
ARGS_TABLE(kSetBeaconStateArgs,
           {"beaconState", K::Named, AT(QomSetBeaconStateArgs, beaconState), 0, qomBeaconStateEnumStrTable})
ARGS_TABLE(kSetPerformanceModeArgs,
           {"performanceMode", K::Named, AT(QomSetPerformanceModeArgs, performanceMode), 0,
            qomPerformanceModeEnumStrTable})
ARGS_TABLE(kCaptureFieldDataArgs, {"filename", K::TextPointer, AT(QomCaptureFieldDataArgs, fileName)})
ARGS_TABLE(kFirmwareUpgradeArgs,
           {"firmwareFile", K::Text, AT(QomFirmwareUpgradeArgs, firmwareFile),
            SIZE(QomFirmwareUpgradeArgs, firmwareFile)},
           {"firmwareImage", K::Presence, AT(QomFirmwareUpgradeArgs, firmwareImage)})

const Field kScanLocalArgs[] = {
    {"filter", K::Text, AT(QomScanLocalArgs, filter), SIZE(QomScanLocalArgs, filter)}};
// This record and the ones around it have no target, so their tables are written out. ARGS_TABLE
// would put a target entry at offset 0 and read the message as a device reference.
const Field kLogMessageArgs[] = {
    {"message", K::Text, AT(QomLogMessageArgs, message), SIZE(QomLogMessageArgs, message)}};
const Field kPathArgs[] = {{"path", K::Text, AT(QomPathArgs, path), SIZE(QomPathArgs, path)}};
// Shared by OpenLog and both generators of clear privilege files, so the label and the offset have
// to suit all three argument records.
const Field kFileNameArgs[] = {
    {"filename", K::Text, AT(QomFileNameArgs, filename), SIZE(QomFileNameArgs, filename)}};
const Field kDelayArgs[] = {{"delay", K::I32, AT(QomDelayArgs, delay)}};

// For results that carry a target after the code. Results without one list kResultCode themselves,
// as kPathResult does.
#define RESULT_TABLE(name, ...) const Field name[] = {kResultCode, kResultTarget, __VA_ARGS__};

// Two of these tables serve records other than the one their offset is taken from: kLogDataResult,
// built on QomGetLogResult, also formats GetDefects, and kTraceDataResult, built on
// QomFinishTraceResult, formats CreateSmartCsv. dataLength must lie at the same offset in the
// records that share a table. The two heads at the end are completed by statisticsFields and
// logPage19Fields.
RESULT_TABLE(kTestUnitResult,
             {"deviceState", K::Named, AT(QomTestUnitResult, deviceState), 0, qomDeviceStateEnumStrTable},
             {"hasAlert", K::Bool, AT(QomTestUnitResult, hasAlert)})
RESULT_TABLE(kSetCacheLineFlushSizeResult, {"resultCacheLineFlushSize", K::U32,
                                            AT(QomSetCacheLineFlushSizeResult, resultCacheLineFlushSize)})
RESULT_TABLE(kGetDrivePrivilegeResult,
             {"drivePrivilege", K::Named, AT(QomGetDrivePrivilegeResult, drivePrivilege), 0,
              qomPrivilegeEnumStrTable})
RESULT_TABLE(kGetDriveSizeResult, {"hostBlocks", K::U64, AT(QomGetDriveSizeResult, hostBlocks)},
             {"userBlocks", K::U64, AT(QomGetDriveSizeResult, userBlocks)})
RESULT_TABLE(kLogDataResult, {"dataLength", K::I32, AT(QomGetLogResult, dataLength)})
RESULT_TABLE(kTraceDataResult, {"dataLength", K::I32, AT(QomFinishTraceResult, dataLength)})
RESULT_TABLE(kCaptureFieldDataResult, {"dataLength", K::I32, AT(QomCaptureFieldDataResult, dataLength)},
             {"captureHandled", K::Bool, AT(QomCaptureFieldDataResult, captureHandled)})
RESULT_TABLE(kStatisticsHead,
             {"level", K::Named, AT(QomGetStatisticsResult, level), 0, qomStatisticsLevelEnumStrTable})
RESULT_TABLE(kLogPage19Head, {"page", K::U32, AT(QomGetLogPage19Result, page)})

const Field kGetHostPrivilegeResult[] = {
    kResultCode,
    {"hostPrivilege", K::Named, AT(QomGetHostPrivilegeResult, hostPrivilege), 0, qomPrivilegeEnumStrTable}};
// Serves both GetPrivPath and GetDefaultPath.
const Field kPathResult[] = {kResultCode,
                             {"path", K::Text, AT(QomPathResult, path), SIZE(QomPathResult, path)}};
const Field kGetVersionResult[] = {
    kResultCode,
    {"version", K::Text, AT(QomGetVersionResult, version), SIZE(QomGetVersionResult, version)},
    {"storelib", K::Text, AT(QomGetVersionResult, storelib), SIZE(QomGetVersionResult, storelib)},
    {"storelibVersion", K::Text, AT(QomGetVersionResult, storelibVersion),
     SIZE(QomGetVersionResult, storelibVersion)}};
// The members are pointers and not arrays, so the entries have no size, and the strings must still
// exist when the record is formatted.
const Field kGetBuildInfoResult[] = {kResultCode,
                                     {"ref", K::TextPointer, AT(QomGetBuildInfoResult, ref)},
                                     {"commit", K::TextPointer, AT(QomGetBuildInfoResult, commit)},
                                     {"host", K::TextPointer, AT(QomGetBuildInfoResult, host)},
                                     {"config", K::TextPointer, AT(QomGetBuildInfoResult, config)}};
// The kind must fit the member, because the table keeps only an offset and no type: version is a
// 64-bit number here but a text in kGetVersionResult.
const Field kGetSystemNameResult[] = {
    kResultCode,
    {"majorName", K::U32, AT(QomGetSystemNameResult, majorName)},
    {"minorName", K::U32, AT(QomGetSystemNameResult, minorName)},
    {"version", K::U64, AT(QomGetSystemNameResult, version)},
    {"hostName", K::Text, AT(QomGetSystemNameResult, hostName), SIZE(QomGetSystemNameResult, hostName)}};

// Appends a derived text; false when memory runs out.
bool appendText(NameValueVector* vector, const char* name, const std::string& text) {
    return vector && vrk::formatText(vector, name, text);
}

// Last step of the handwritten formatters. It takes over the vector and either hands it on or
// releases it, so a caller never gets one with values left out.
NameValueVector* finish(NameValueVector* vector, bool ok) {
    if (!ok) {
        nvvDestruct(vector);
        return nullptr;
    }
    return vector;
}

// The vendor and model words of GetInfo's model number text.
std::vector<std::string> words(const char* text, size_t size) {
    // Reading stops at the first zero byte or at size, so a field filled to its end needs no
    // terminator. Only the space separates, and a run of spaces makes no empty word: "AB  C12"
    // gives "AB" and "C12".
    std::vector<std::string> result;
    std::string word;
    for (size_t i = 0; i < size && text[i]; ++i) {
        if (text[i] == ' ') {
            if (!word.empty()) {
                result.push_back(word);
            }
            word.clear();
        } else {
            word += text[i];
        }
    }
    // The last word has no space after it to store it in the loop.
    if (!word.empty()) {
        result.push_back(word);
    }
    return result;
}

} // namespace

// The arguments after the function name become the list of tables, so a local head can be joined
// with a table fetched by a call, such as vrk::stateFields(). The macros are used inside extern
// "C" and outside the unnamed namespace, which gives the functions C linkage and makes them
// visible to other files.
#define FORMATTER(function, ...)                                                                             \
    NameValueVector* function(const void* record) {                                                          \
        return formatRecord(record, {__VA_ARGS__});                                                          \
    }
// For results whose code and target are all there is to show.
#define DEVICE_RESULT(function)                                                                              \
    NameValueVector* function(const void* record) {                                                          \
        return formatDeviceResult(record);                                                                   \
    }
#define TARGET_ARGS(function)                                                                                \
    NameValueVector* function(const void* record) {                                                          \
        return formatTargetArgs(record);                                                                     \
    }
// For calls without arguments to show; the record pointer must still not be null.
#define EMPTY_ARGS(function)                                                                                 \
    NameValueVector* function(const void* record) {                                                          \
        return formatEmptyArgs(record);                                                                      \
    }
// For results that belong to no device. DEVICE_RESULT would read a target at offset 4, which these
// records need not have.
#define CODE_RESULT(function)                                                                                \
    NameValueVector* function(const void* record) {                                                          \
        return formatResultCode(record);                                                                     \
    }

extern "C" {

// Seven formatters are left out of this list and written by hand below, because a table cannot
// give their values: the RunDiagnostic and WriteConfig arguments, and the GetInfo, GetStatistics,
// FinishTrace, ScanLocal and GetChecksum results.
TARGET_ARGS(qomFmtTestUnitArgs)
FORMATTER(qomFmtTestUnitResult, kTestUnitResult)
FORMATTER(qomFmtSetCacheLineFlushSizeArgs, kSetCacheLineFlushSizeArgs)
FORMATTER(qomFmtSetCacheLineFlushSizeResult, kSetCacheLineFlushSizeResult)
TARGET_ARGS(qomFmtClearSmartAlertsArgs)
DEVICE_RESULT(qomFmtClearSmartAlertsResult)
FORMATTER(qomFmtSetMsidArgs, kSetMsidArgs)
DEVICE_RESULT(qomFmtSetMsidResult)
TARGET_ARGS(qomFmtGetDrivePrivilegeArgs)
FORMATTER(qomFmtGetDrivePrivilegeResult, kGetDrivePrivilegeResult)
FORMATTER(qomFmtFormatArgs, kFormatArgs)
DEVICE_RESULT(qomFmtFormatResult)
FORMATTER(qomFmtSanitizeArgs, kSanitizeArgs)
DEVICE_RESULT(qomFmtSanitizeResult)
DEVICE_RESULT(qomFmtRunDiagnosticResult)
TARGET_ARGS(qomFmtSetFactoryDefaultsArgs)
DEVICE_RESULT(qomFmtSetFactoryDefaultsResult)
FORMATTER(qomFmtSetSmartThresholdsArgs, kSetSmartThresholdsArgs)
DEVICE_RESULT(qomFmtSetSmartThresholdsResult)
TARGET_ARGS(qomFmtStartTraceArgs)
DEVICE_RESULT(qomFmtStartTraceResult)
TARGET_ARGS(qomFmtGetDeviceCapabilitiesArgs)
FORMATTER(qomFmtGetDeviceCapabilitiesResult, kDeviceResultHead, vrk::capabilityFields())
FORMATTER(qomFmtSetSerialArgs, kSetSerialArgs)
DEVICE_RESULT(qomFmtSetSerialResult)
FORMATTER(qomFmtSetWwnnArgs, kSetWwnnArgs)
DEVICE_RESULT(qomFmtSetWwnnResult)
FORMATTER(qomFmtSetModelArgs, kSetModelArgs)
DEVICE_RESULT(qomFmtSetModelResult)
TARGET_ARGS(qomFmtGetDriveSizeArgs)
FORMATTER(qomFmtGetDriveSizeResult, kGetDriveSizeResult)
FORMATTER(qomFmtResizeArgs, kResizeArgs)
DEVICE_RESULT(qomFmtResizeResult)
FORMATTER(qomFmtResizeGbArgs, kResizeGbArgs)
DEVICE_RESULT(qomFmtResizeGbResult)
TARGET_ARGS(qomFmtGetInfoArgs)
TARGET_ARGS(qomFmtGetStateArgs)
FORMATTER(qomFmtGetStateResult, kDeviceResultHead, vrk::stateFields())
FORMATTER(qomFmtGetStatisticsArgs, kGetStatisticsArgs)
FORMATTER(qomFmtGetLogPageArgs, kGetLogPageArgs)
FORMATTER(qomFmtGetLogPage19Result, kLogPage19Head, vrk::logPage19Fields())
FORMATTER(qomFmtSetBeaconStateArgs, kSetBeaconStateArgs)
DEVICE_RESULT(qomFmtSetBeaconStateResult)
FORMATTER(qomFmtSetPerformanceModeArgs, kSetPerformanceModeArgs)
DEVICE_RESULT(qomFmtSetPerformanceModeResult)
TARGET_ARGS(qomFmtGetLogArgs)
FORMATTER(qomFmtGetLogResult, kLogDataResult)
TARGET_ARGS(qomFmtGetDefectsArgs)
FORMATTER(qomFmtGetDefectsResult, kLogDataResult)
TARGET_ARGS(qomFmtFinishTraceArgs)
TARGET_ARGS(qomFmtCreateSmartCsvArgs)
FORMATTER(qomFmtCreateSmartCsvResult, kTraceDataResult)
FORMATTER(qomFmtCaptureFieldDataArgs, kCaptureFieldDataArgs)
FORMATTER(qomFmtCaptureFieldDataResult, kCaptureFieldDataResult)
FORMATTER(qomFmtFirmwareUpgradeArgs, kFirmwareUpgradeArgs)
DEVICE_RESULT(qomFmtFirmwareUpgradeResult)
DEVICE_RESULT(qomFmtWriteConfigResult)
FORMATTER(qomFmtScanLocalArgs, kScanLocalArgs)
EMPTY_ARGS(qomFmtGetHostPrivilegeArgs)
FORMATTER(qomFmtGetHostPrivilegeResult, kGetHostPrivilegeResult)
FORMATTER(qomFmtLogMessageArgs, kLogMessageArgs)
CODE_RESULT(qomFmtLogMessageResult)
FORMATTER(qomFmtSetPrivPathArgs, kPathArgs)
CODE_RESULT(qomFmtSetPrivPathResult)
EMPTY_ARGS(qomFmtGetPrivPathArgs)
FORMATTER(qomFmtGetPrivPathResult, kPathResult)
EMPTY_ARGS(qomFmtGetDefaultPathArgs)
FORMATTER(qomFmtGetDefaultPathResult, kPathResult)
FORMATTER(qomFmtGenerateClearPrivilegeFileArgs, kFileNameArgs)
CODE_RESULT(qomFmtGenerateClearPrivilegeFileResult)
FORMATTER(qomFmtGenerateFaeClearPrivilegeFileArgs, kFileNameArgs)
CODE_RESULT(qomFmtGenerateFaeClearPrivilegeFileResult)
FORMATTER(qomFmtOpenLogArgs, kFileNameArgs)
CODE_RESULT(qomFmtOpenLogResult)
EMPTY_ARGS(qomFmtCloseLogArgs)
CODE_RESULT(qomFmtCloseLogResult)
EMPTY_ARGS(qomFmtGetVersionArgs)
FORMATTER(qomFmtGetVersionResult, kGetVersionResult)
EMPTY_ARGS(qomFmtGetBuildInfoArgs)
FORMATTER(qomFmtGetBuildInfoResult, kGetBuildInfoResult)
EMPTY_ARGS(qomFmtGetChecksumArgs)
FORMATTER(qomFmtDelayArgs, kDelayArgs)
CODE_RESULT(qomFmtDelayResult)
EMPTY_ARGS(qomFmtGetSystemNameArgs)
FORMATTER(qomFmtGetSystemNameResult, kGetSystemNameResult)

// An absent diagnostic type (-1) shows as "default".
NameValueVector* qomFmtRunDiagnosticArgs(const void* record) {
    NameValueVector* vector = formatTargetArgs(record);
    if (!vector) {
        return nullptr;
    }
    const auto* args = static_cast<const QomRunDiagnosticArgs*>(record);
    // Any negative type counts as absent. The test comes before the cast, which would turn -1 into
    // 4294967295 and pass that on as a type.
    bool ok = args->diagnosticType < 0
                  ? appendText(vector, "diagnosticType", "default")
                  : qomFmtDiagnosticType(vector, "diagnosticType", uint32_t(args->diagnosticType));
    return finish(vector, ok);
}

NameValueVector* qomFmtWriteConfigArgs(const void* record) {
    NameValueVector* vector = formatTargetArgs(record);
    if (!vector) {
        return nullptr;
    }
    const auto* args = static_cast<const QomWriteConfigArgs*>(record);
    // Shows the size of the image and not its bytes: a count of 256 gives "256 bytes".
    return finish(vector,
                  appendText(vector, "configImage", std::to_string(args->configImageCount) + " bytes"));
}

// GetInfo: the model number text split into vendorId and productId, then every information field.
NameValueVector* qomFmtGetInfoResult(const void* record) {
    NameValueVector* vector = formatRecord(record, {kDeviceResultHead});
    if (!vector) {
        return nullptr;
    }
    const auto* info = static_cast<const QomGetInfoResult*>(record);
    std::vector<std::string> parts = words(info->modelNumber, sizeof info->modelNumber);
    // The first word is cut to 15 characters and the second to 63; a missing word gives an empty
    // text, and further words go into neither. "AB C12 X" gives vendorId "AB" and productId "C12".
    // The && chain stops at the first failure, and finish then releases the vector.
    bool ok = appendText(vector, "vendorId", parts.size() > 0 ? parts[0].substr(0, 15) : "") &&
              appendText(vector, "productId", parts.size() > 1 ? parts[1].substr(0, 63) : "") &&
              vrk::formatFields(vector, vrk::infoFields(), record);
    return finish(vector, ok);
}

// Statistics: eraseCommands is "N/A" when the level is not 5 and the device does not count it.
NameValueVector* qomFmtGetStatisticsResult(const void* record) {
    NameValueVector* vector = formatRecord(record, {kStatisticsHead});
    if (!vector) {
        return nullptr;
    }
    const auto* statistics = static_cast<const QomGetStatisticsResult*>(record);
    bool ok = true;
    // The fields are formatted one at a time, as tables of length 1, so that eraseCommands can be
    // replaced without losing its place in the order. After a failure ok stays false and nothing
    // more is added.
    for (const Field& field : vrk::statisticsFields()) {
        // The field is known by its offset, so a new label in the table does not disturb this
        // test. UINT64_MAX stands for "not counted": at level 3 it shows as "N/A", while a count
        // of 12 shows as 12 and the full level always shows the number.
        if (field.offset == offsetof(QomGetStatisticsResult, eraseCommands) &&
            statistics->level != QOM_STATISTICS_LEVEL_FULL && statistics->eraseCommands == UINT64_MAX) {
            // The size 4 covers the three characters and the terminating zero.
            ok = ok && qomFmtString(vector, field.name, "N/A", 4);
        } else {
            ok = ok && vrk::formatFields(vector, FieldTable(&field, 1), record);
        }
    }
    return finish(vector, ok);
}

// FinishTrace: the collected trace as text.
NameValueVector* qomFmtFinishTraceResult(const void* record) {
    NameValueVector* vector = formatRecord(record, {kDeviceResultHead});
    if (!vector) {
        return nullptr;
    }
    const auto* trace = static_cast<const QomFinishTraceResult*>(record);
    // The length is brought into the range of the data array before it is used. A negative one
    // becomes 0, since the cast to size_t would make it enormous, and one above
    // QOM_TRACE_DATA_SIZE is cut to that size. The text is built from this length, so the data
    // needs no terminator.
    int32_t length = trace->dataLength < 0 ? 0 : trace->dataLength;
    if (length > QOM_TRACE_DATA_SIZE) {
        length = QOM_TRACE_DATA_SIZE;
    }
    std::string text(reinterpret_cast<const char*>(trace->data), size_t(length));
    return finish(vector, appendText(vector, "traceLogData", text));
}

// ScanLocal: the references of the devices seen, separated by commas.
NameValueVector* qomFmtScanLocalResult(const void* record) {
    NameValueVector* vector = formatRecord(record, {kResultCodeOnly});
    if (!vector) {
        return nullptr;
    }
    const auto* scan = static_cast<const QomScanLocalResult*>(record);
    std::string devices;
    // deviceCount can be larger than the array, so the loop is held to the entries that exist.
    uint32_t count = std::min<uint32_t>(scan->deviceCount, QOM_SCAN_MAX_DEVICES);
    for (uint32_t i = 0; i < count; ++i) {
        const char* reference = scan->devices[i].deviceReference;
        // A reference that fills its whole field has no terminating zero, so the search for its
        // end is bounded by the field size.
        size_t length = strnlen(reference, QOM_DEVICE_REFERENCE_SIZE);
        // The comma goes before every reference but the first: two devices give "a,b", and none
        // gives an empty text.
        if (i > 0) {
            devices += ',';
        }
        devices.append(reference, length);
    }
    return finish(vector, appendText(vector, "devices", devices));
}

NameValueVector* qomFmtGetChecksumResult(const void* record) {
    NameValueVector* vector = formatRecord(record, {kResultCodeOnly});
    if (!vector) {
        return nullptr;
    }
    char text[16];
    // Eight digits with leading zeros keep the width constant: 6699 gives "0x00001a2b". That is 10
    // characters and a terminator, which fit in the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08x", static_cast<const QomGetChecksumResult*>(record)->checksum);
    return finish(vector, appendText(vector, "checksum", text));
}

} // extern "C"
