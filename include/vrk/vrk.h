#pragma once

// The device management library's C interface, shared by qomcmd and by our vrk. Records are in vrk_records.h,
// the firmware image header in vrk_image.h.

#include "vrk_export.h"
#include "vrk_image.h"
#include "vrk_records.h"

#include <stdint.h>

QOM_EXTERN_C_BEGIN

/* ---- Named values -----------------------------------------------------------------------------------------
 */

// One entry of a named-value table; a table ends with an entry whose name is null.
typedef struct NamedValue {
    int64_t value;
    const char* name;
    const char* description;
} NamedValue;

// OperationResult values. 1 is success; qomcmd sets 4, 5, 9 and 10 itself where the library would.
enum {
    QOM_RESULT_NOT_SET = 0,
    QOM_RESULT_SUCCESS = 1,
    QOM_RESULT_FAILURE = 2,
    QOM_RESULT_DEVICE_NOT_FOUND = 3,
    QOM_RESULT_NOT_SUPPORTED = 4,
    QOM_RESULT_INVALID_ARGUMENT = 5,
    QOM_RESULT_PRIVILEGE_DENIED = 6,
    QOM_RESULT_INVENTORY_MISSING = 7,
    QOM_RESULT_INVENTORY_MALFORMED = 8,
    QOM_RESULT_FILE_ERROR = 9,
    QOM_RESULT_OUT_OF_MEMORY = 10,
    QOM_RESULT_INVENTORY_WRITE_FAILED = 11,
    QOM_RESULT_IMAGE_INVALID = 12,
    QOM_RESULT_IMAGE_TRUNCATED = 13,
    QOM_RESULT_IMAGE_CORRUPTED = 14,
    QOM_RESULT_DATA_TOO_LARGE = 15,
    QOM_RESULT_TRACE_NOT_STARTED = 16,
    QOM_RESULT_NOT_TURBO = 17,
    QOM_RESULT_LOG_NOT_OPEN = 18
};

enum {
    QOM_PRIVILEGE_NONE = 0,
    QOM_PRIVILEGE_USER = 1,
    QOM_PRIVILEGE_ADMIN = 2,
    QOM_PRIVILEGE_FAE = 3,
    QOM_PRIVILEGE_FACTORY = 4
};

enum {
    QOM_CAPABILITY_UNKNOWN = 0,
    QOM_CAPABILITY_NOT_SUPPORTED = 1,
    QOM_CAPABILITY_NOT_PRIVILEGED = 2,
    QOM_CAPABILITY_AVAILABLE = 3
};

enum { QOM_SANITIZE_OVERWRITE = 5, QOM_SANITIZE_PLUS = 9 };

enum { QOM_STATISTICS_LEVEL_FULL = 5 };

enum { QOM_BEACON_ON = 0, QOM_BEACON_OFF = 1 };
enum { QOM_PERFORMANCE_MAXCAP = 0, QOM_PERFORMANCE_MAXPERF = 1 };

// Named-value tables: the values, names and descriptions that help lists and the parsers accept. The entries
// of qomSanitizeTypeEnumStrTable from the ninth on ("plus") need privilege 3 or 4.
QOM_DATA extern const NamedValue qomOperationResultEnumStrTable[];
QOM_DATA extern const NamedValue qomDeviceStateEnumStrTable[];
QOM_DATA extern const NamedValue qomDifLevelEnumStrTable[];
QOM_DATA extern const NamedValue qomSanitizeTypeEnumStrTable[];
QOM_DATA extern const NamedValue qomStatisticsLevelEnumStrTable[];
QOM_DATA extern const NamedValue qomPrivilegeEnumStrTable[];
QOM_DATA extern const NamedValue qomCapabilityEnumStrTable[];
QOM_DATA extern const NamedValue qomDiagnosticTypeEnumStrTable[];
QOM_DATA extern const NamedValue qomDriveTypeEnumStrTable[];
QOM_DATA extern const NamedValue qomConnectTypeEnumStrTable[];
QOM_DATA extern const NamedValue qomBeaconStateEnumStrTable[];
QOM_DATA extern const NamedValue qomPerformanceModeEnumStrTable[];
QOM_DATA extern const NamedValue qomEncryptionModeEnumStrTable[];

// Parsers: the name of an entry (ignoring case) gives its value in *value; non-zero when recognised, else 0
// and *value is unchanged.
QOM_API int qomDifLevelFromString(const char* text, int* value);
QOM_API int qomSanitizeTypeFromString(const char* text, int* value);
QOM_API int qomStatisticsLevelFromString(const char* text, int* value);
QOM_API int qomDiagnosticTypeFromString(const char* text, int* value);

// The name of an OperationResult value; a value without a name gives "Unknown". Never null.
QOM_API const char* qomOperationResultToString(uint32_t operationResult);

/* ---- Name-value vectors and formatters --------------------------------------------------------------------
 */

typedef struct NameValuePair {
    char* name;
    char* value;
} NameValuePair;

// What formatters return: count pairs, each with its own heap copies of the texts. Freed by nvvDestruct.
typedef struct NameValueVector {
    uint32_t count;
    NameValuePair* pairs;
} NameValueVector;

// An empty vector, or null when memory runs out.
QOM_API NameValueVector* nvvNew(void);
// Frees the vector and its texts; null is ignored.
QOM_API void nvvDestruct(NameValueVector* vector);

// Field formatters: each appends one pair (name, the value as text). They return non-zero on success, 0 when
// the vector is null or memory runs out. Named-value types print the entry's name, or the decimal value when
// the table has no entry for it; Bool prints "true" or "false"; numbers print in decimal.
QOM_API int qomFmtU32(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtU64(NameValueVector* vector, const char* name, uint64_t value);
QOM_API int qomFmtBool(NameValueVector* vector, const char* name, uint32_t value);
// text need not be terminated within size bytes: at most size characters are taken.
QOM_API int qomFmtString(NameValueVector* vector, const char* name, const char* text, uint32_t size);
QOM_API int qomFmtDeviceReference(NameValueVector* vector, const char* name, const char* deviceReference);
// Joins the non-empty mappings of a QomDriveMappingStr of size bytes with ", ".
QOM_API int qomFmtDriveMappingStr(NameValueVector* vector, const char* name, const char* text, uint32_t size);
QOM_API int qomFmtOperationResult(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtDeviceState(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtDifLevel(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtSanitizeType(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtStatisticsLevel(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtPrivilege(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtCapability(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtDiagnosticType(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtDriveType(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtConnectType(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtBeaconState(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtPerformanceMode(NameValueVector* vector, const char* name, uint32_t value);
QOM_API int qomFmtEncryptionMode(NameValueVector* vector, const char* name, uint32_t value);
// Arrays: the first elementCount values (at most slotCount) joined with ",".
QOM_API int qomFmtU32Array(NameValueVector* vector, const char* name, const uint32_t* values,
                           uint32_t slotCount, uint32_t elementCount);
QOM_API int qomFmtDifLevelArray(NameValueVector* vector, const char* name, const uint32_t* values,
                                uint32_t slotCount, uint32_t elementCount);
QOM_API int qomFmtDiagnosticTypeArray(NameValueVector* vector, const char* name, const uint32_t* values,
                                      uint32_t slotCount, uint32_t elementCount);
QOM_API int qomFmtSanitizeTypeArray(NameValueVector* vector, const char* name, const uint32_t* values,
                                    uint32_t slotCount, uint32_t elementCount);

// A per-operation formatter: takes the operation's argument or result record, returns a new vector or null.
typedef NameValueVector* (*QomFormatter)(const void* record);

#define QOM_FORMATTER_PAIR(operation)                                                                        \
    QOM_API NameValueVector* qomFmt##operation##Args(const void* record);                                    \
    QOM_API NameValueVector* qomFmt##operation##Result(const void* record);

QOM_FORMATTER_PAIR(TestUnit)
QOM_FORMATTER_PAIR(SetCacheLineFlushSize)
QOM_FORMATTER_PAIR(ClearSmartAlerts)
QOM_FORMATTER_PAIR(SetMsid)
QOM_FORMATTER_PAIR(GetDrivePrivilege)
QOM_FORMATTER_PAIR(Format)
QOM_FORMATTER_PAIR(Sanitize)
QOM_FORMATTER_PAIR(RunDiagnostic)
QOM_FORMATTER_PAIR(SetFactoryDefaults)
QOM_FORMATTER_PAIR(SetSmartThresholds)
QOM_FORMATTER_PAIR(StartTrace)
QOM_FORMATTER_PAIR(GetDeviceCapabilities)
QOM_FORMATTER_PAIR(SetSerial)
QOM_FORMATTER_PAIR(SetWwnn)
QOM_FORMATTER_PAIR(SetModel)
QOM_FORMATTER_PAIR(GetDriveSize)
QOM_FORMATTER_PAIR(Resize)
QOM_FORMATTER_PAIR(ResizeGb)
QOM_FORMATTER_PAIR(GetInfo)
QOM_FORMATTER_PAIR(GetState)
QOM_FORMATTER_PAIR(GetStatistics)
QOM_FORMATTER_PAIR(SetBeaconState)
QOM_FORMATTER_PAIR(SetPerformanceMode)
QOM_FORMATTER_PAIR(GetLog)
QOM_FORMATTER_PAIR(GetDefects)
QOM_FORMATTER_PAIR(FinishTrace)
QOM_FORMATTER_PAIR(CreateSmartCsv)
QOM_FORMATTER_PAIR(CaptureFieldData)
QOM_FORMATTER_PAIR(FirmwareUpgrade)
QOM_FORMATTER_PAIR(WriteConfig)
QOM_FORMATTER_PAIR(ScanLocal)
QOM_FORMATTER_PAIR(GetHostPrivilege)
QOM_FORMATTER_PAIR(LogMessage)
QOM_FORMATTER_PAIR(SetPrivPath)
QOM_FORMATTER_PAIR(GetPrivPath)
QOM_FORMATTER_PAIR(GetDefaultPath)
QOM_FORMATTER_PAIR(GenerateClearPrivilegeFile)
QOM_FORMATTER_PAIR(GenerateFaeClearPrivilegeFile)
QOM_FORMATTER_PAIR(OpenLog)
QOM_FORMATTER_PAIR(CloseLog)
QOM_FORMATTER_PAIR(GetVersion)
QOM_FORMATTER_PAIR(GetBuildInfo)
QOM_FORMATTER_PAIR(GetChecksum)
QOM_FORMATTER_PAIR(Delay)
QOM_FORMATTER_PAIR(GetSystemName)
QOM_API NameValueVector* qomFmtGetLogPageArgs(const void* record);
QOM_API NameValueVector* qomFmtGetLogPage19Result(const void* record);

#undef QOM_FORMATTER_PAIR

/* ---- Operations -------------------------------------------------------------------------------------------
 */

// Every operation takes its argument record and a zeroed result record, fills the result and also returns its
// OperationResult (1 success). The library refuses what the privilege level does not allow (result 6).

QOM_API uint32_t qomApiTestUnit(const QomTestUnitArgs* args, QomTestUnitResult* result);
QOM_API uint32_t qomApiSetCacheLineFlushSize(const QomSetCacheLineFlushSizeArgs* args,
                                             QomSetCacheLineFlushSizeResult* result);
QOM_API uint32_t qomApiClearSmartAlerts(const QomClearSmartAlertsArgs* args,
                                        QomClearSmartAlertsResult* result);
QOM_API uint32_t qomApiSetMsid(const QomSetMsidArgs* args, QomSetMsidResult* result);
QOM_API uint32_t qomApiGetDrivePrivilege(const QomGetDrivePrivilegeArgs* args,
                                         QomGetDrivePrivilegeResult* result);
QOM_API uint32_t qomApiFormat(const QomFormatArgs* args, QomFormatResult* result);
QOM_API uint32_t qomApiSanitize(const QomSanitizeArgs* args, QomSanitizeResult* result);
QOM_API uint32_t qomApiRunDiagnostic(const QomRunDiagnosticArgs* args, QomRunDiagnosticResult* result);
QOM_API uint32_t qomApiSetFactoryDefaults(const QomSetFactoryDefaultsArgs* args,
                                          QomSetFactoryDefaultsResult* result);
QOM_API uint32_t qomApiSetSmartThresholds(const QomSetSmartThresholdsArgs* args,
                                          QomSetSmartThresholdsResult* result);
QOM_API uint32_t qomApiStartTrace(const QomStartTraceArgs* args, QomStartTraceResult* result);
QOM_API uint32_t qomApiFinishTrace(const QomFinishTraceArgs* args, QomFinishTraceResult* result);
QOM_API uint32_t qomApiGetDeviceCapabilities(const QomGetDeviceCapabilitiesArgs* args,
                                             QomGetDeviceCapabilitiesResult* result);
QOM_API uint32_t qomApiSetSerial(const QomSetSerialArgs* args, QomSetSerialResult* result);
QOM_API uint32_t qomApiSetWwnn(const QomSetWwnnArgs* args, QomSetWwnnResult* result);
QOM_API uint32_t qomApiSetModel(const QomSetModelArgs* args, QomSetModelResult* result);
QOM_API uint32_t qomApiGetDriveSize(const QomGetDriveSizeArgs* args, QomGetDriveSizeResult* result);
QOM_API uint32_t qomApiResize(const QomResizeArgs* args, QomResizeResult* result);
QOM_API uint32_t qomApiResizeGb(const QomResizeGbArgs* args, QomResizeGbResult* result);
QOM_API uint32_t qomApiGetInfo(const QomGetInfoArgs* args, QomGetInfoResult* result);
QOM_API uint32_t qomApiGetState(const QomGetStateArgs* args, QomGetStateResult* result);
QOM_API uint32_t qomApiGetStatistics(const QomGetStatisticsArgs* args, QomGetStatisticsResult* result);
QOM_API uint32_t qomApiGetLogPage(const QomGetLogPageArgs* args, QomGetLogPage19Result* result);
QOM_API uint32_t qomApiSetBeaconState(const QomSetBeaconStateArgs* args, QomSetBeaconStateResult* result);
QOM_API uint32_t qomApiSetPerformanceMode(const QomSetPerformanceModeArgs* args,
                                          QomSetPerformanceModeResult* result);
QOM_API uint32_t qomApiGetLog(const QomGetLogArgs* args, QomGetLogResult* result);
QOM_API uint32_t qomApiGetDefects(const QomGetDefectsArgs* args, QomGetDefectsResult* result);
QOM_API uint32_t qomApiCreateSmartCsv(const QomCreateSmartCsvArgs* args, QomCreateSmartCsvResult* result);
QOM_API uint32_t qomApiCaptureFieldData(const QomCaptureFieldDataArgs* args,
                                        QomCaptureFieldDataResult* result);
QOM_API uint32_t qomApiFirmwareUpgrade(const QomFirmwareUpgradeArgs* args, QomFirmwareUpgradeResult* result);
QOM_API uint32_t qomApiWriteConfig(const QomWriteConfigArgs* args, QomWriteConfigResult* result);
QOM_API uint32_t qomApiScanLocalTurbo(const QomScanLocalArgs* args, QomScanLocalResult* result);

QOM_API uint32_t qomApiGetHostPrivilege(const QomGetHostPrivilegeArgs* args,
                                        QomGetHostPrivilegeResult* result);
QOM_API uint32_t qomApiLogMessage(const QomLogMessageArgs* args, QomLogMessageResult* result);
QOM_API uint32_t qomApiSetPrivPath(const QomSetPrivPathArgs* args, QomSetPrivPathResult* result);
QOM_API uint32_t qomApiGetPrivPath(const QomGetPrivPathArgs* args, QomGetPrivPathResult* result);
QOM_API uint32_t qomApiGetDefaultPath(const QomGetDefaultPathArgs* args, QomGetDefaultPathResult* result);
QOM_API uint32_t qomApiGenerateClearPrivilegeFile(const QomGenerateClearPrivilegeFileArgs* args,
                                                  QomGenerateClearPrivilegeFileResult* result);
QOM_API uint32_t qomApiGenerateFaeClearPrivilegeFile(const QomGenerateFaeClearPrivilegeFileArgs* args,
                                                     QomGenerateFaeClearPrivilegeFileResult* result);
QOM_API uint32_t qomApiOpenLog(const QomOpenLogArgs* args, QomOpenLogResult* result);
QOM_API uint32_t qomApiCloseLog(const QomCloseLogArgs* args, QomCloseLogResult* result);
QOM_API uint32_t qomApiGetVersion(const QomGetVersionArgs* args, QomGetVersionResult* result);
QOM_API uint32_t qomApiGetStorelibVersion(const QomGetStorelibVersionArgs* args,
                                          QomGetStorelibVersionResult* result);
QOM_API uint32_t qomApiGetBuildInfo(const QomGetBuildInfoArgs* args, QomGetBuildInfoResult* result);
QOM_API uint32_t qomApiGetChecksum(const QomGetChecksumArgs* args, QomGetChecksumResult* result);
QOM_API uint32_t qomApiDelay(const QomDelayArgs* args, QomDelayResult* result);
QOM_API uint32_t qomApiGetSystemName(const QomGetSystemNameArgs* args, QomGetSystemNameResult* result);

/* ---- Turbo devices ----------------------------------------------------------------------------------------
 */

// 0 when query->target is a turbo device (1 to 32 members): memberCount is set and the member references are
// written into query->members[0 .. memberCount-1] (128 bytes each). Non-zero for a single device, an unknown
// reference or an inventory that cannot be read (the operation then reports why).
QOM_API int qomApiGetPcieFromTurbo(TurboQuery* query);

// Runs request->operation on each of the memberCount members (the member's target is in its argument record).
// 0 when every result record is filled (each member's own result code is in its record); otherwise an
// OperationResult (5 for a bad request, or a failure the turbo device reports).
QOM_API uint32_t qomApiExecOnTurbo(TurboRequest* request);

/* ---- Privilege and capabilities ---------------------------------------------------------------------------
 */

// The highest drive privilege of the inventory's devices, 0 when none has one.
QOM_API int findHighestDrivePrivilege(void);

// Why the host privilege is the lowest although a privilege file is set: with trusted keys configured, a file
// that is unsigned, changed, for another host, expired or signed by an untrusted key grants nothing. Writes
// the reason into reason (at most size bytes, always terminated) and returns 1; returns 0 when there is
// nothing to say (no trusted keys configured, or the grant holds).
QOM_ADDITION int qomGetHostPrivilegeReason(char* reason, uint32_t size);

// Fills capabilities for the privilege level and the target: each capa field 3 when the operation is
// available, 2 when the privilege is too low, 1 when the device's family does not support it. An empty or
// unknown target gives the privilege rule alone. Returns the record's OperationResult.
QOM_API uint32_t qomGetDeviceCapabilities(int privilege, const char* target, QomCapabilities* capabilities);

/* ---- Library services -------------------------------------------------------------------------------------
 */

// Appends one line to the library log (vrklogfile.txt in the default path unless qomApiOpenLog named
// another). level 0 is always written.
QOM_API void qomLog(int level, const char* format, ...) QOM_PRINTF_FORMAT(2, 3);

// The library's version text.
QOM_API const char* qomGetVersion(void);

// The operating system's major and minor version, its build number and the host name (hostName: 100 bytes).
// Non-zero on success.
QOM_API int qomGetSystemName(uint32_t* majorName, uint32_t* minorName, uint64_t* version, char* hostName);

// Writes the default directory (VRK_HOME when set, else the per-OS default), ending in a separator, into path
// (256 bytes). Non-zero on success; 0 (and an empty text) when it does not fit.
QOM_API int qomGetDefaultPath(char* path);

// Writes the ops name of a device reference (the text before its first ":") into opsName (32 bytes).
// Non-zero on success; 0 when there is no ":" or the name does not fit.
QOM_API int qomDevRefExtractOpsName(const char* deviceReference, char* opsName);

// Non-zero when the scan result holds devices and every one of them has a drive type of no supported family
// (DriveType 0 or 1).
QOM_API int driveTypeOnlyOther(const QomScanLocalResult* result);

// 0 when the device named by target (the first field of a Resize or ResizeGb argument record) cannot be set
// back to its default capacity ("default"); non-zero when it can, and also when the device is unknown or the
// inventory cannot be read, so that the operation reports why.
QOM_API int checkResizePercentageSupported(const char* target);

// ScanLocal's filter: 1 leaves out the devices whose model is a "2071" part.
QOM_DATA extern uint32_t filter;

/* ---- Device listing ---------------------------------------------------------------------------------------
 * An addition to the interface: a library may lack it, so callers look it up at run time (qomListDevices).
 */

// What qomListDevices fills of each device: bits of its sections argument.
enum {
    QOM_LIST_INFO = 1,  // info: what GetInfo gives
    QOM_LIST_STATE = 2, // state and lastDiagnostic: what GetState gives, and the last diagnostic's outcome
    QOM_LIST_STATISTICS = 4, // statistics: what GetStatistics gives at level host (2); see qomListSections
};

// The outcome of a device's last diagnostic, as far as the library recorded one.
enum {
    QOM_DIAGNOSTIC_NONE = 0, // none recorded
    QOM_DIAGNOSTIC_PASSED = 1,
    QOM_DIAGNOSTIC_FAILED = 2,
};

// One device of the listing. A turbo device lists its members; its info is its first member's (under the
// turbo device's own reference) and its state is not read (operationResult NotSet).
typedef struct QomListedDevice {
    char deviceReference[QOM_DEVICE_REFERENCE_SIZE];
    uint32_t memberCount; // 0 for a single device, else 1 to 32
    char members[QOM_MAX_TURBO_MEMBERS][QOM_DEVICE_REFERENCE_SIZE];
    uint32_t drivePrivilege; // the device's own privilege (Privilege), 0 when the host's applies
    uint32_t lastDiagnostic; // QOM_DIAGNOSTIC_NONE, _PASSED or _FAILED
    QomGetInfoResult info;   // with QOM_LIST_INFO; operationResult as GetInfo would give it
    QomGetStateResult state; // with QOM_LIST_STATE; operationResult as GetState would give it
    // With QOM_LIST_STATISTICS, from a library whose qomListSections has it (a library without it has no such
    // field in its records); a turbo device's is not read (operationResult NotSet).
    QomGetStatisticsResult statistics;
} QomListedDevice;

// Called once per device; a non-zero return stops the listing.
typedef int (*QomListVisitor)(const QomListedDevice* device, void* context);

// Every device of the inventory in its order, from one read of it: each is handed to visit (the record is the
// library's and valid during the call only). The results are those GetInfo and GetState would give one by one
// (the privilege and capability rules and the failures the inventory asks for included), without their delays
// and without a line in a running trace. Returns the listing's OperationResult: Success, or why the inventory
// could not be read.
QOM_ADDITION uint32_t qomListDevices(uint32_t sections, QomListVisitor visit, void* context);
// The sections this library's listing fills (QOM_LIST_ bits); a library that lists devices without it fills
// QOM_LIST_INFO and QOM_LIST_STATE alone, and its records end before the statistics.
QOM_ADDITION uint32_t qomListSections(void);

// Receives the whole trace of one device (member: its reference) for FinishTraceWith; non-zero when it was
// written. It may be called again for the same device (with the trace as it then is): the last call counts.
typedef int (*QomTraceWriter)(void* context, const char* member, const uint8_t* data, uint64_t length);

// FinishTrace that hands the whole trace, however large, to write before it ends it: the trace ends only
// when write returns non-zero (else FileError, and the trace goes on with nothing lost). result holds the
// trace as far as its record goes, as FinishTrace's does. On a turbo reference, write is called per member.
QOM_ADDITION uint32_t qomFinishTraceWith(const QomFinishTraceArgs* args, QomFinishTraceResult* result,
                                         QomTraceWriter write, void* context);

/* ---- Additions, optional: a caller finds them at run time -------------------------------------------------
 */

// The reason of this process's last inventory refusal (a result of InventoryMissing or InventoryMalformed):
// writes "the device inventory <path> <why>" into reason (at most size bytes, always
// terminated) and returns 1; returns 0 when no inventory was refused.
QOM_ADDITION int qomGetInventoryRefusalReason(char* reason, uint32_t size);

// How many devices this process's last ScanLocal matched, those that did not fit in its record (128)
// included. Writes the count into total and returns 1; returns 0 when no ScanLocal has succeeded.
QOM_ADDITION int qomGetScanLocalTotal(uint32_t* total);

// The library's own files for qomGetFileFailureReason.
#define QOM_OWN_FILE_LOG 0u
#define QOM_OWN_FILE_INVENTORY 1u /* the device inventory and its lock */

// The reason of this process's last failure to write one of the library's own files (file: QOM_OWN_FILE_*):
// writes "cannot write the device inventory <path>: <why>" (with the folder's owner or mode when the process
// may not write there) into reason (at most size bytes, always terminated) and returns 1; returns 0 when the
// last write of that file worked or none failed.
QOM_ADDITION int qomGetFileFailureReason(uint32_t file, char* reason, uint32_t size);

QOM_EXTERN_C_END
