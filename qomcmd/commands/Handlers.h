// The handlers of the subcommand table's records, one per record (the fleet subcommands' are declared in
// fleet/FleetCommands.h). Each takes the words from the subcommand word on and returns the process exit code.
#pragma once

#include "base/Command.h"

// The overview, one subcommand's help text with its linked topics, one topic, or everything.
int cmdHelp(int count, char** words, CommandContext* context);
// Scripts are not run yet: says so and returns 2.
int cmdRun(int count, char** words, CommandContext* context);

int cmdScanLocal(int count, char** words, CommandContext* context);
int cmdGetInfo(int count, char** words, CommandContext* context);
int cmdGetState(int count, char** words, CommandContext* context);
int cmdFirmwareUpgrade(int count, char** words, CommandContext* context);
int cmdFormat(int count, char** words, CommandContext* context);
int cmdSanitize(int count, char** words, CommandContext* context);
int cmdGetStatistics(int count, char** words, CommandContext* context);
int cmdCaptureFieldData(int count, char** words, CommandContext* context);
int cmdRunDiagnostic(int count, char** words, CommandContext* context);
int cmdSetFactoryDefaults(int count, char** words, CommandContext* context);
int cmdSetSmartThresholds(int count, char** words, CommandContext* context);
int cmdResize(int count, char** words, CommandContext* context);
int cmdGetLog(int count, char** words, CommandContext* context);
int cmdGetDefects(int count, char** words, CommandContext* context);
int cmdStartTrace(int count, char** words, CommandContext* context);
int cmdFinishTrace(int count, char** words, CommandContext* context);
int cmdWriteConfig(int count, char** words, CommandContext* context);
int cmdSetSerial(int count, char** words, CommandContext* context);
int cmdSetWwnn(int count, char** words, CommandContext* context);
int cmdSetModel(int count, char** words, CommandContext* context);
int cmdGetDriveSize(int count, char** words, CommandContext* context);
int cmdResizeGb(int count, char** words, CommandContext* context);
int cmdTestUnit(int count, char** words, CommandContext* context);
int cmdSetCacheLineFlushSize(int count, char** words, CommandContext* context);
int cmdClearSmartAlerts(int count, char** words, CommandContext* context);
int cmdSetMsid(int count, char** words, CommandContext* context);
int cmdCreateSmartCsv(int count, char** words, CommandContext* context);
int cmdGetDrivePrivilege(int count, char** words, CommandContext* context);
int cmdGetHostPrivilege(int count, char** words, CommandContext* context);
int cmdLogMessage(int count, char** words, CommandContext* context);
int cmdSetPrivPath(int count, char** words, CommandContext* context);
int cmdGetPrivPath(int count, char** words, CommandContext* context);
int cmdGetDefaultPath(int count, char** words, CommandContext* context);
int cmdGenerateClearPrivilegeFile(int count, char** words, CommandContext* context);
int cmdGenerateFaeClearPrivilegeFile(int count, char** words, CommandContext* context);
int cmdOpenLog(int count, char** words, CommandContext* context);
int cmdCloseLog(int count, char** words, CommandContext* context);
int cmdGetVersion(int count, char** words, CommandContext* context);
int cmdGetBuildInfo(int count, char** words, CommandContext* context);
int cmdGetChecksum(int count, char** words, CommandContext* context);
int cmdDelay(int count, char** words, CommandContext* context);
int cmdGetSystemName(int count, char** words, CommandContext* context);
int cmdGetDeviceCapabilities(int count, char** words, CommandContext* context);
int cmdSetBeaconState(int count, char** words, CommandContext* context);
int cmdSetPerformanceMode(int count, char** words, CommandContext* context);
