// Handlers that are not written yet: each says so and ends with the bad-command-line code.
#include "Handlers.h"

#include <cstdio>

namespace {

// Gives a run of subcommand handlers a common placeholder body: each passes its own fixed name
// here and returns what comes back. The message goes to standard output and the result is 2, so a
// script sees a failing exit code, not an empty success. The handlers share no state and touch no
// device, so they can be called in any order and any number of times. Replacing one means giving
// that handler a real body; the others do not depend on it.
int notAvailableYet(const char* name) {
    std::printf("%s: subcommand not available yet\n", name);
    return 2;
}

} // namespace

// The parameters are unnamed because nothing reads them: wrong or missing arguments give the same
// message and the same 2 as right ones, and the context is not dereferenced.
int cmdScanLocal(int, char**, CommandContext*) {
    return notAvailableYet("ScanLocal");
}
int cmdGetInfo(int, char**, CommandContext*) {
    return notAvailableYet("GetInfo");
}
int cmdGetState(int, char**, CommandContext*) {
    return notAvailableYet("GetState");
}
// No image is opened and no device is contacted, so a call leaves the drive as it was.
int cmdFirmwareUpgrade(int, char**, CommandContext*) {
    return notAvailableYet("FirmwareUpgrade");
}
// Returns before anything could be erased; the 2 tells the caller that no format took place.
int cmdFormat(int, char**, CommandContext*) {
    return notAvailableYet("Format");
}
int cmdSanitize(int, char**, CommandContext*) {
    return notAvailableYet("Sanitize");
}
int cmdGetStatistics(int, char**, CommandContext*) {
    return notAvailableYet("GetStatistics");
}
int cmdCaptureFieldData(int, char**, CommandContext*) {
    return notAvailableYet("CaptureFieldData");
}
int cmdRunDiagnostic(int, char**, CommandContext*) {
    return notAvailableYet("RunDiagnostic");
}
int cmdSetFactoryDefaults(int, char**, CommandContext*) {
    return notAvailableYet("SetFactoryDefaults");
}
int cmdSetSmartThresholds(int, char**, CommandContext*) {
    return notAvailableYet("SetSmartThresholds");
}
int cmdResize(int, char**, CommandContext*) {
    return notAvailableYet("Resize");
}
int cmdGetLog(int, char**, CommandContext*) {
    return notAvailableYet("GetLog");
}
int cmdGetDefects(int, char**, CommandContext*) {
    return notAvailableYet("GetDefects");
}
// Starts nothing that would need cmdFinishTrace afterwards: the two handlers are independent and
// both end with 2.
int cmdStartTrace(int, char**, CommandContext*) {
    return notAvailableYet("StartTrace");
}
int cmdFinishTrace(int, char**, CommandContext*) {
    return notAvailableYet("FinishTrace");
}
int cmdWriteConfig(int, char**, CommandContext*) {
    return notAvailableYet("WriteConfig");
}
int cmdSetSerial(int, char**, CommandContext*) {
    return notAvailableYet("SetSerial");
}
int cmdSetWwnn(int, char**, CommandContext*) {
    return notAvailableYet("SetWwnn");
}
int cmdSetModel(int, char**, CommandContext*) {
    return notAvailableYet("SetModel");
}
int cmdGetDriveSize(int, char**, CommandContext*) {
    return notAvailableYet("GetDriveSize");
}
int cmdResizeGb(int, char**, CommandContext*) {
    return notAvailableYet("ResizeGb");
}
int cmdTestUnit(int, char**, CommandContext*) {
    return notAvailableYet("TestUnit");
}
int cmdSetCacheLineFlushSize(int, char**, CommandContext*) {
    return notAvailableYet("SetCacheLineFlushSize");
}
int cmdClearSmartAlerts(int, char**, CommandContext*) {
    return notAvailableYet("ClearSmartAlerts");
}
int cmdSetMsid(int, char**, CommandContext*) {
    return notAvailableYet("SetMsid");
}
int cmdCreateSmartCsv(int, char**, CommandContext*) {
    return notAvailableYet("CreateSmartCsv");
}
int cmdGetDrivePrivilege(int, char**, CommandContext*) {
    return notAvailableYet("GetDrivePrivilege");
}
// A caller must not read the 2 as an answer about privilege; it says only that the question was
// not asked.
int cmdGetHostPrivilege(int, char**, CommandContext*) {
    return notAvailableYet("GetHostPrivilege");
}
int cmdLogMessage(int, char**, CommandContext*) {
    return notAvailableYet("LogMessage");
}
int cmdSetPrivPath(int, char**, CommandContext*) {
    return notAvailableYet("SetPrivPath");
}
int cmdGetPrivPath(int, char**, CommandContext*) {
    return notAvailableYet("GetPrivPath");
}
int cmdGetDefaultPath(int, char**, CommandContext*) {
    return notAvailableYet("GetDefaultPath");
}
int cmdGenerateClearPrivilegeFile(int, char**, CommandContext*) {
    return notAvailableYet("GenerateClearPrivilegeFile");
}
int cmdGenerateFaeClearPrivilegeFile(int, char**, CommandContext*) {
    return notAvailableYet("GenerateFaeClearPrivilegeFile");
}
// Opens no file, so there is nothing for cmdCloseLog to release.
int cmdOpenLog(int, char**, CommandContext*) {
    return notAvailableYet("OpenLog");
}
int cmdCloseLog(int, char**, CommandContext*) {
    return notAvailableYet("CloseLog");
}
// Prints "GetVersion: subcommand not available yet" and returns 2; the name in the message lacks
// the cmd prefix of the function.
int cmdGetVersion(int, char**, CommandContext*) {
    return notAvailableYet("GetVersion");
}
int cmdGetBuildInfo(int, char**, CommandContext*) {
    return notAvailableYet("GetBuildInfo");
}
int cmdGetChecksum(int, char**, CommandContext*) {
    return notAvailableYet("GetChecksum");
}
// Returns at once without waiting, so a script cannot count on a pause here.
int cmdDelay(int, char**, CommandContext*) {
    return notAvailableYet("Delay");
}
int cmdGetSystemName(int, char**, CommandContext*) {
    return notAvailableYet("GetSystemName");
}
int cmdGetDeviceCapabilities(int, char**, CommandContext*) {
    return notAvailableYet("GetDeviceCapabilities");
}
int cmdSetBeaconState(int, char**, CommandContext*) {
    return notAvailableYet("SetBeaconState");
}
// A dry run set in the context makes no difference here, nor in the handlers above: the message
// and the 2 are the same.
int cmdSetPerformanceMode(int, char**, CommandContext*) {
    return notAvailableYet("SetPerformanceMode");
}
