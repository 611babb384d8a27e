// The constant tables of qomcmd (see CommandTable.h). Help texts follow one layout: title line, notes,
// "Synopsis:", "Parameters:" and "Outputs:", with descriptions from column 30; a name too long for that
// column puts its description on the next line.
#include "commands/CommandTable.h"

#include "commands/Availability.h"
#include "commands/Handlers.h"
#include "fleet/FleetCommands.h"
#include "vrk/vrk.h"

namespace {

constexpr char kHelpHelp[] = "Help -- Shows help information.\n"
                             "Synopsis:\n"
                             "  qomcmd help                Overview of help topics\n"
                             "  qomcmd help <subcmd> [target=<device>]\n"
                             "                             Help for a subcommand, as the device offers it\n"
                             "  qomcmd help <topic>        The values of a named-value topic";

constexpr char kHelpRun[] = "Run -- Execute QOM subcommands given in a script file.\n"
                            "Synopsis:\n"
                            "  qomcmd run script=<file> [<name>=<value> ...]\n"
                            "Parameters:\n"
                            "  script=<file>              The script of subcommands to run\n"
                            "Outputs:\n"
                            "  Outputs are from the subcommands within the script.";

constexpr char kHelpScanLocal[] = "ScanLocal -- Look for local devices\n"
                                  "Synopsis:\n"
                                  "  qomcmd ScanLocal [filter=<string>]\n"
                                  "Parameters:\n"
                                  "  filter=<string>            NO_2071 sets the library's device filter\n"
                                  "Outputs:\n"
                                  "  operationResult=<OperationResult>\n"
                                  "                             Overall outcome of ScanLocal operation.\n"
                                  "  devices=<string>           The devices found";

constexpr char kHelpGetInfo[] =
    "GetInfo -- Retrieve seldom changed information about the device\n"
    "Synopsis:\n"
    "  qomcmd GetInfo target=<DeviceReference>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetInfo operation.\n"
    "  target=<DeviceReference>   The device the results are for\n"
    "  vendorId=<string>          Vendor ID, first word of the model text\n"
    "  productId=<string>         Product ID, second word of the model text\n"
    "  firmwareVersion=<string>   Firmware version\n"
    "  bootLoaderVersion=<string> Boot loader version\n"
    "  hardwareConfigVersion=<string>\n"
    "                             Hardware configuration version\n"
    "  xRomVersion=<string>       Expansion ROM version\n"
    "  usableCapacityInSectors=<int>\n"
    "                             Sectors available to the user\n"
    "  defaultCapacityInSectors=<int>\n"
    "                             Sectors of the default capacity\n"
    "  capacityInGB=<int>         Capacity in gigabytes\n"
    "  sectorSize=<int>           Bytes per sector\n"
    "  devicePath=<string>        Operating system path of the device\n"
    "  logicalPath=<string>       Logical path of the device\n"
    "  driveType=<DriveType>      Type of the drive\n"
    "  connectType=<ConnectType>  How the drive is connected\n"
    "  serialNumber=<string>      Serial number\n"
    "  wwnn=<string>              World Wide Node Name\n"
    "  difLevel=<DifLevel>        Current Data Integrity Format level\n"
    "  supportedSectorSizes=<int[,...]>\n"
    "                             Sector sizes the device can be formatted with\n"
    "  supportedDifLevels=<DifLevel[,...]>\n"
    "                             DIF levels the device can be formatted with\n"
    "  supportedDiagnostics=<DiagnosticType[,...]>\n"
    "                             Diagnostics the device can run\n"
    "  supportedSanitizeTypes=<SanitizeType[,...]>\n"
    "                             Sanitize types the device supports\n"
    "  userMin=<int>              Smallest user capacity (32-bit again on privileged hosts)\n"
    "  userMax=<int>              Largest user capacity (32-bit again on privileged hosts)\n"
    "  encryptionMode=<EncryptionMode>\n"
    "                             Encryption mode of the device\n"
    "  nandTotal=<int>            Total NAND (privileged hosts)\n"
    "  channels=<int>             NAND channels (privileged hosts)\n"
    "  logical=<int>              Logical units (privileged hosts)\n"
    "  nandBlock=<int>            NAND block size (privileged hosts)\n"
    "  memSize=<int>              Memory size (privileged hosts)\n"
    "  firmwareType=<int>         Firmware type (privileged hosts)\n"
    "  pciVendorId=<int>          PCI vendor ID (PCIe drives)\n"
    "  pciDeviceId=<int>          PCI device ID (PCIe drives)\n"
    "  pciSubsystemVendorId=<int> PCI subsystem vendor ID (PCIe drives)\n"
    "  pciSubsystemDeviceId=<int> PCI subsystem device ID (PCIe drives)\n"
    "  pciBusNumber=<int>         PCI bus number (PCIe drives)\n"
    "  pciDeviceNumber=<int>      PCI device number (PCIe drives)\n"
    "  pciFunctionNumber=<int>    PCI function number (PCIe drives)\n"
    "  pcieLinkSpeed=<string>     PCIe link speed (PCIe drives)\n"
    "  pcieLinkLanes=<string>     PCIe link lanes (PCIe drives)\n"
    "  driverVersion=<string>     Driver version (PCIe drives)\n"
    "  driveMajorNumber=<int>     Major device number (host volumes)\n"
    "  driveMinorNumber=<int>     Minor device number (host volumes)\n"
    "  mountPoint=<string>        Mount point (host volumes)\n"
    "  volumeName=<string>        Volume name (host volumes)\n"
    "  fileSystemType=<string>    File system type (host volumes)\n"
    "  numLogicalPartitions=<int> Number of logical partitions (host volumes)\n"
    "  logicalDriveList=<string>  Logical drives on the device (host volumes)\n"
    "  driverFileSystemList=<string>\n"
    "                             File systems on the device (host volumes)";

constexpr char kHelpGetState[] =
    "GetState -- Retrieve dynamic information about the device\n"
    "Synopsis:\n"
    "  qomcmd GetState target=<DeviceReference>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetState operation.\n"
    "  target=<DeviceReference>   The device the results are for\n"
    "  SAS-style drives and turbo devices:\n"
    "  deviceState=<DeviceState>  Device state\n"
    "  percentDone=<int>          Percent done\n"
    "  smartReadErrorsRate=<int>  SMART read errors rate\n"
    "  smartReadErrorsExceeded=<bool>\n"
    "                             SMART read errors exceeded\n"
    "  smartWriteErrorsRate=<int> SMART write errors rate\n"
    "  smartWriteErrorsExceeded=<bool>\n"
    "                             SMART write errors exceeded\n"
    "  smartEccCorrectionRate=<int>\n"
    "                             SMART ECC correction rate\n"
    "  smartEccCorrectionExceeded=<bool>\n"
    "                             SMART ECC correction exceeded\n"
    "  smartEraseErrorRate=<int>  SMART erase error rate\n"
    "  smartEraseErrorExceeded=<bool>\n"
    "                             SMART erase error exceeded\n"
    "  smartTemperature=<int>     SMART temperature\n"
    "  smartTemperatureExceeded=<bool>\n"
    "                             SMART temperature exceeded\n"
    "  smartFreeBlocksPercentage=<int>\n"
    "                             SMART free blocks percentage\n"
    "  smartFreeBlocksPercentageExceeded=<bool>\n"
    "                             SMART free blocks percentage exceeded\n"
    "  smartPowerOnHours=<int>    SMART power on hours\n"
    "  smartPowerCycleCount=<int> SMART power cycle count\n"
    "  smartPowerBackupConditionFault=<bool>\n"
    "                             SMART power backup condition fault\n"
    "  smartTranslationTableRebuildCount=<int>\n"
    "                             SMART translation table rebuild count\n"
    "  smartTranslationTableRebuildRequired=<bool>\n"
    "                             SMART translation table rebuild required\n"
    "  smartRomCheckFault=<bool>  SMART rom check fault\n"
    "  smartWrongFirmwareFault=<bool>\n"
    "                             SMART wrong firmware fault\n"
    "  smartFlashDieMoreThanHalfBadFault=<bool>\n"
    "                             SMART flash die more than half bad fault\n"
    "  smartReadErrorRateThreshold=<int>\n"
    "                             SMART read error rate threshold\n"
    "  smartWriteErrorRateThreshold=<int>\n"
    "                             SMART write error rate threshold\n"
    "  smartEccCorrectionThreshold=<int>\n"
    "                             SMART ECC correction threshold\n"
    "  smartEraseErrorRateThreshold=<int>\n"
    "                             SMART erase error rate threshold\n"
    "  smartTemperatureThreshold=<int>\n"
    "                             SMART temperature threshold\n"
    "  smartLowFreepagesThreshold=<int>\n"
    "                             SMART low freepages threshold\n"
    "  estimatedRemainingLifePercentage=<int>\n"
    "                             Estimated remaining life percentage\n"
    "  estimatedRemainingLifeThreshold=<int>\n"
    "                             Estimated remaining life threshold\n"
    "  estimatedRemainingLifeExceeded=<bool>\n"
    "                             Estimated remaining life exceeded\n"
    "  highestEraseCount=<int>    Highest erase count\n"
    "  beaconState=<BeaconState>  Beacon state\n"
    "  performanceMode=<PerformanceMode>\n"
    "                             Performance mode\n"
    "  SATA drives (ops names beginning with orca, v417 or hbxsata):\n"
    "  deviceState=<DeviceState>  Device state\n"
    "  percentDone=<int>          Percent done\n"
    "  smartRawReadErrorRateValue=<int>\n"
    "                             SMART raw read error rate value\n"
    "  smartRawReadErrorRateExceeded=<bool>\n"
    "                             SMART raw read error rate exceeded\n"
    "  smartThroughputPerformanceValue=<int>\n"
    "                             SMART throughput performance value\n"
    "  smartThroughputPerformanceExceeded=<bool>\n"
    "                             SMART throughput performance exceeded\n"
    "  smartReallocatedBlockCountValue=<int>\n"
    "                             SMART reallocated block count value\n"
    "  smartReallocatedBlockCountExceeded=<bool>\n"
    "                             SMART reallocated block count exceeded\n"
    "  smartVolatileMemoryBackupSourceFailureValue=<int>\n"
    "                             SMART volatile memory backup source failure value\n"
    "  smartVolatileMemoryBackupSourceFailureExceeded=<bool>\n"
    "                             SMART volatile memory backup source failure exceeded\n"
    "  smartPowerOnHoursPercentage=<int>\n"
    "                             SMART power on hours percentage\n"
    "  smartPowerOnHours=<int>    SMART power on hours\n"
    "  smartPowerCycleCount=<int> SMART power cycle count\n"
    "  smartSoftReadErrorRateValue=<int>\n"
    "                             SMART soft read error rate value\n"
    "  smartEraseCountValue=<int> SMART erase count value\n"
    "  smartRecoveryEventCountValue=<int>\n"
    "                             SMART recovery event count value\n"
    "  smartFirmwareLogicTrapCountValue=<int>\n"
    "                             SMART firmware logic trap count value\n"
    "  smartWearLevelingCountValue=<int>\n"
    "                             SMART wear leveling count value\n"
    "  smartUnexpectedPowerLossValue=<int>\n"
    "                             SMART unexpected power loss value\n"
    "  smartReservedBlockCountValue=<int>\n"
    "                             SMART reserved block count value\n"
    "  smartProgramFailCountValue=<int>\n"
    "                             SMART program fail count value\n"
    "  smartEraseFailCountValue=<int>\n"
    "                             SMART erase fail count value\n"
    "  smartRuntimeBadBlockValue=<int>\n"
    "                             SMART runtime bad block value\n"
    "  smartEndotendErrorDetectionValue=<int>\n"
    "                             SMART endotend error detection value\n"
    "  smartUncorrectableErrorCountValue=<int>\n"
    "                             SMART uncorrectable error count value\n"
    "  smartReportedUncorrectableErrorsValue=<int>\n"
    "                             SMART reported uncorrectable errors value\n"
    "  smartCommandTimeoutValue=<int>\n"
    "                             SMART command timeout value\n"
    "  smartCurrentTemperatureValue=<int>\n"
    "                             SMART current temperature value\n"
    "  smartCorrectableErrorCountValue=<int>\n"
    "                             SMART correctable error count value\n"
    "  smartReadRetryRateValue=<int>\n"
    "                             SMART read retry rate value\n"
    "  smartOfflineSurfaceScanValue=<int>\n"
    "                             SMART offline surface scan value\n"
    "  smartUDMACRCErrorCountValue=<int>\n"
    "                             SMART UDMA CRC error count value\n"
    "  smartWriteCountValue=<int> SMART write count value\n"
    "  smartRawReadErrorRateThreshold=<int>\n"
    "                             SMART raw read error rate threshold\n"
    "  smartThroughputPerformanceThreshold=<int>\n"
    "                             SMART throughput performance threshold\n"
    "  smartSsdLifeRemainingValue=<int>\n"
    "                             SMART SSD life remaining value\n"
    "  smartLinkErrorEventsValue=<int>\n"
    "                             SMART link error events value\n"
    "  smartHostBlocksWrittenValue=<int>\n"
    "                             SMART host blocks written value\n"
    "  smartHostBlocksReadValue=<int>\n"
    "                             SMART host blocks read value\n"
    "  smartReallocatedBlockCountThreshold=<int>\n"
    "                             SMART reallocated block count threshold\n"
    "  estimatedRemainingLifePercentage=<int>\n"
    "                             Estimated remaining life percentage";

constexpr char kHelpFirmwareUpgrade[] =
    "FirmwareUpgrade -- Update some or all firmware on the device\n"
    "Synopsis:\n"
    "  qomcmd FirmwareUpgrade target=<DeviceReference> firmwareFile=<file> | firmwareImage=<file>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  firmwareFile=<file>        Firmware file for the drive\n"
    "  firmwareImage=<file>       Firmware image for the drive\n"
    "  Give either firmwareFile or firmwareImage, depending on the drive type.\n"
    "  A ZULN drive needs a power cycle of the host after the upgrade, else later commands to it may fail.\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of FirmwareUpgrade operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpFormat[] =
    "Format -- Format / Erase all data on the device\n"
    "Synopsis:\n"
    "  qomcmd Format target=<DeviceReference> sectorSize=<int> difLevel=<DifLevel>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  sectorSize=<int>           Bytes per sector, example: 512\n"
    "  difLevel=<DifLevel>        Data Integrity Format level\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of Format operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpSanitize[] =
    "Sanitize -- Sanitize / Really Erase all data on the device\n"
    "Synopsis:\n"
    "  qomcmd Sanitize target=<DeviceReference> sanitizeType=<SanitizeType> [pattern=<string>] [count=<int>] "
    "[invert=<int>]\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  sanitizeType=<SanitizeType>\n"
    "                             The type of sanitize\n"
    "  pattern=<string>           Overwrite pattern\n"
    "  count=<int>                Number of overwrite passes\n"
    "  invert=<int>               1 inverts the pattern between passes\n"
    "  pattern, count and invert apply to the OVERWRITE sanitize type only and are ignored for the others.\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of Sanitize operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpGetStatistics[] =
    "GetStatistics -- Performance Statistics for read/write blocks/commands and cache hits\n"
    "  Log page 0x19 is supported on SCSI devices of the SAS-style family only.\n"
    "  Log page 0x37 is supported on all supported SATA and SCSI devices.\n"
    "Synopsis:\n"
    "  qomcmd GetStatistics target=<DeviceReference> [page=<int>] [level=<StatisticsLevel>]\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  page=<int>                 Log page 0x37 (default) or 0x19, as 0x19, 19h or 25\n"
    "  level=<StatisticsLevel>    Level of statistics, for page 0x37\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetStatistics operation.\n"
    "  target=<DeviceReference>   The device the results are for\n"
    "  Page 0x37:\n"
    "  level=<StatisticsLevel>    Level of the statistics\n"
    "  readCommands=<int>         Read commands\n"
    "  readCommandHits=<int>      Read command hits\n"
    "  readBlocks=<int>           Read blocks\n"
    "  readBlockHits=<int>        Read block hits\n"
    "  readStalled=<int>          Read stalled\n"
    "  writeCommands=<int>        Write commands\n"
    "  writeBlocks=<int>          Write blocks\n"
    "  nandWriteBlocks=<int>      Nand write blocks\n"
    "  writeOddStart=<int>        Write odd start\n"
    "  writeOddEnd=<int>          Write odd end\n"
    "  writeStalled=<int>         Write stalled\n"
    "  nandReadCommands=<int>     Nand read commands\n"
    "  nandReadBlocks=<int>       Nand read blocks\n"
    "  nandWriteCommands=<int>    Nand write commands\n"
    "  nandReadBefWrite=<int>     Nand read before write\n"
    "  eraseCommands=<int>        Erase commands, N/A when not counted\n"
    "  Page 0x19:\n"
    "  page=<int>                 The log page, 0x19\n"
    "  readCommands=<int>         Read commands\n"
    "  writeCommands=<int>        Write commands\n"
    "  logicalReadBlocksTransmitted=<int>\n"
    "                             Logical read blocks transmitted\n"
    "  logicalWriteBlocksReceived=<int>\n"
    "                             Logical write blocks received\n"
    "  readCommandProcessingIntervals=<int>\n"
    "                             Read command processing intervals\n"
    "  writeCommandProcessingIntervals=<int>\n"
    "                             Write command processing intervals\n"
    "  weightedReadPlusWriteCommands=<int>\n"
    "                             Weighted read plus write commands\n"
    "  weightedReadPlusWriteCommandProcessingIntervals=<int>\n"
    "                             Weighted read plus write command processing intervals\n"
    "  idleTimeIntervals=<int>    Idle time intervals\n"
    "  timeintervalDescriptorExponent=<int>\n"
    "                             Timeinterval descriptor exponent\n"
    "  timeintervalDescriptorInteger=<int>\n"
    "                             Timeinterval descriptor integer";

constexpr char kHelpCaptureFieldData[] =
    "CaptureFieldData -- Drive state, SMART statistics, model, serial number, all relevant information\n"
    "Synopsis:\n"
    "  qomcmd CaptureFieldData target=<DeviceReference> filename=<file>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  filename=<file>            The file to write\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of CaptureFieldData operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpRunDiagnostic[] =
    "RunDiagnostic -- Run Built in Diagnostics\n"
    "Synopsis:\n"
    "  qomcmd RunDiagnostic target=<DeviceReference> [diagnosticType=<DiagnosticType>]\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  diagnosticType=<DiagnosticType>\n"
    "                             The diagnostic to run\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of RunDiagnostic operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpSetFactoryDefaults[] =
    "SetFactoryDefaults -- Undoes changes to user changeable knobs\n"
    "Synopsis:\n"
    "  qomcmd SetFactoryDefaults target=<DeviceReference>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of SetFactoryDefaults operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpSetSmartThresholds[] =
    "SetSmartThresholds -- Set Smart Thresholds for Alert generation\n"
    "  Low Free Pages must be 10.\n"
    "  Write Error Rate must be between 10 and 100.\n"
    "  Read Error Rate must be between 10 and 100.\n"
    "  Erase Error Rate must be between 10 and 100.\n"
    "  Temperature must be between 65 and 100.\n"
    "  Ecc Correction Percentage must be between 20 and 100.\n"
    "Synopsis:\n"
    "  qomcmd SetSmartThresholds target=<DeviceReference> lowFreePages=<int> writeErrorRate=<int> "
    "readErrorRate=<int> eraseErrorRate=<int> temperatures=<int> eccCorrection=<int>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  lowFreePages=<int>         Low free pages threshold\n"
    "  writeErrorRate=<int>       Write error rate threshold\n"
    "  readErrorRate=<int>        Read error rate threshold\n"
    "  eraseErrorRate=<int>       Erase error rate threshold\n"
    "  temperatures=<int>         Temperature threshold\n"
    "  eccCorrection=<int>        ECC correction percentage threshold\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of SetSmartThresholds operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpResize[] = "Resize -- Change the total block capacity of device\n"
                               "Synopsis:\n"
                               "  qomcmd Resize target=<DeviceReference> logicalBlocks=<int>\n"
                               "Parameters:\n"
                               "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
                               "  logicalBlocks=<int>        New number of logical blocks, or default\n"
                               "Outputs:\n"
                               "  operationResult=<OperationResult>\n"
                               "                             Overall outcome of Resize operation.\n"
                               "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpGetLog[] = "GetLog -- Get device internal log\n"
                               "Synopsis:\n"
                               "  qomcmd GetLog target=<DeviceReference> filename=<file>\n"
                               "Parameters:\n"
                               "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
                               "  filename=<file>            The file to write\n"
                               "Outputs:\n"
                               "  operationResult=<OperationResult>\n"
                               "                             Overall outcome of GetLog operation.\n"
                               "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpGetDefects[] =
    "GetDefects -- Get device defect list\n"
    "Synopsis:\n"
    "  qomcmd GetDefects target=<DeviceReference> filename=<file>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  filename=<file>            The file to write\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetDefects operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpStartTrace[] =
    "StartTrace -- Clear device trace buffer and start detailed logging\n"
    "Synopsis:\n"
    "  qomcmd StartTrace target=<DeviceReference>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of StartTrace operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpFinishTrace[] =
    "FinishTrace -- Capture detailed logging after StartTrace\n"
    "Synopsis:\n"
    "  qomcmd FinishTrace target=<DeviceReference> filename=<file>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  filename=<file>            The file to write\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of FinishTrace operation.\n"
    "  target=<DeviceReference>   The device the results are for\n"
    "  traceLogData=<file>        The trace written to the file";

constexpr char kHelpWriteConfig[] =
    "WriteConfig -- Write the 512 byte Config File to the device to change model number, etc.\n"
    "Synopsis:\n"
    "  qomcmd WriteConfig target=<DeviceReference> configImage=<file>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  configImage=<file>         The 512-byte configuration file\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of WriteConfig operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpSetSerial[] =
    "SetSerial -- Change the device Serial Number\n"
    "Synopsis:\n"
    "  qomcmd SetSerial target=<DeviceReference> serialNumber=<string>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  serialNumber=<string>      The new serial number\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of SetSerial operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpSetWwnn[] = "SetWwnn -- Change the device Wwnn, World Wide Node Name\n"
                                "Synopsis:\n"
                                "  qomcmd SetWwnn target=<DeviceReference> wwnn=<string>\n"
                                "Parameters:\n"
                                "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
                                "  wwnn=<string>              The new World Wide Node Name\n"
                                "Outputs:\n"
                                "  operationResult=<OperationResult>\n"
                                "                             Overall outcome of SetWwnn operation.\n"
                                "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpSetModel[] =
    "SetModel -- Change the device Vendor ID and Model Number\n"
    "Synopsis:\n"
    "  qomcmd SetModel target=<DeviceReference> modelNumber=<string>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  modelNumber=<string>       Vendor ID and model number, two words\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of SetModel operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpGetDriveSize[] =
    "GetDriveSize -- Get the current size of this drive.\n"
    "Synopsis:\n"
    "  qomcmd GetDriveSize target=<DeviceReference>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetDriveSize operation.\n"
    "  target=<DeviceReference>   The device the results are for\n"
    "  hostBlocks=<int>           Blocks the host sees\n"
    "  userBlocks=<int>           Blocks available to the user";

constexpr char kHelpResizeGb[] =
    "ResizeGb -- Change the total block capacity of device\n"
    "Synopsis:\n"
    "  qomcmd ResizeGb target=<DeviceReference> gigaBytes=<int>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  gigaBytes=<int>            New capacity in gigabytes, or default\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of ResizeGb operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpTestUnit[] =
    "TestUnit -- Retrieve dynamic information about the device\n"
    "Synopsis:\n"
    "  qomcmd TestUnit target=<DeviceReference>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of TestUnit operation.\n"
    "  target=<DeviceReference>   The device the results are for\n"
    "  deviceState=<DeviceState>  The readiness of the device\n"
    "  hasAlert=<bool>            Whether a SMART alert is raised";

constexpr char kHelpSetCacheLineFlushSize[] =
    "SetCacheLineFlushSize -- Set Cache Line Flush Size to control device latency\n"
    "Synopsis:\n"
    "  qomcmd SetCacheLineFlushSize target=<DeviceReference> cacheLineFlushSize=<int>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  cacheLineFlushSize=<int>   The new cache line flush size\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of SetCacheLineFlushSize operation.\n"
    "  target=<DeviceReference>   The device the results are for\n"
    "  resultCacheLineFlushSize=<int>\n"
    "                             The cache line flush size now in effect";

constexpr char kHelpClearSmartAlerts[] =
    "ClearSmartAlerts -- Clear all device SMART Alerts\n"
    "Synopsis:\n"
    "  qomcmd ClearSmartAlerts target=<DeviceReference>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of ClearSmartAlerts operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpSetMsid[] = "SetMsid -- Change the device MSID for drive encryption\n"
                                "Synopsis:\n"
                                "  qomcmd SetMsid target=<DeviceReference> msid=<string>\n"
                                "Parameters:\n"
                                "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
                                "  msid=<string>              The new MSID\n"
                                "Outputs:\n"
                                "  operationResult=<OperationResult>\n"
                                "                             Overall outcome of SetMsid operation.\n"
                                "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpCreateSmartCsv[] =
    "CreateSmartCsv -- Create .csv file for SMART data\n"
    "Synopsis:\n"
    "  qomcmd CreateSmartCsv target=<DeviceReference> filename=<file>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  filename=<file>            The file to write\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of CreateSmartCsv operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpGetDrivePrivilege[] =
    "GetDrivePrivilege -- Get the privilege level for this drive.\n"
    "Synopsis:\n"
    "  qomcmd GetDrivePrivilege target=<DeviceReference>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetDrivePrivilege operation.\n"
    "  target=<DeviceReference>   The device the results are for\n"
    "  drivePrivilege=<Privilege> The privilege level of the drive";

constexpr char kHelpGetHostPrivilege[] =
    "GetHostPrivilege -- Get the privilege level for this host.\n"
    "Synopsis:\n"
    "  qomcmd GetHostPrivilege\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetHostPrivilege operation.\n"
    "  hostPrivilege=<Privilege>  The privilege level of the host";

constexpr char kHelpLogMessage[] = "LogMessage -- Add a message to the log (used by Java)\n"
                                   "Synopsis:\n"
                                   "  qomcmd LogMessage message=<string>\n"
                                   "Parameters:\n"
                                   "  message=<string>           The text to add to the log\n"
                                   "Outputs:\n"
                                   "  operationResult=<OperationResult>\n"
                                   "                             Overall outcome of LogMessage operation.";

constexpr char kHelpSetPrivPath[] =
    "SetPrivPath -- The path to the privilege file to read rather than the default path\n"
    "Synopsis:\n"
    "  qomcmd SetPrivPath path=<file>\n"
    "Parameters:\n"
    "  path=<file>                The privilege file to read\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of SetPrivPath operation.";

constexpr char kHelpGetPrivPath[] =
    "GetPrivPath -- The path to the privilege file to read rather than the default path\n"
    "Synopsis:\n"
    "  qomcmd GetPrivPath\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetPrivPath operation.\n"
    "  path=<file>                The privilege file read";

constexpr char kHelpGetDefaultPath[] =
    "GetDefaultPath -- The path name of the default path where vrklogfile.txt goes\n"
    "Synopsis:\n"
    "  qomcmd GetDefaultPath\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetDefaultPath operation.\n"
    "  path=<file>                The default path";

constexpr char kHelpGenerateClearPrivilegeFile[] =
    "GenerateClearPrivilegeFile -- File listing all supported drives seen in the system\n"
    "Synopsis:\n"
    "  qomcmd GenerateClearPrivilegeFile filename=<file>\n"
    "Parameters:\n"
    "  filename=<file>            The file to write\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GenerateClearPrivilegeFile operation.";

constexpr char kHelpGenerateFaeClearPrivilegeFile[] =
    "GenerateFaeClearPrivilegeFile -- File listing the system host name\n"
    "Synopsis:\n"
    "  qomcmd GenerateFaeClearPrivilegeFile filename=<file>\n"
    "Parameters:\n"
    "  filename=<file>            The file to write\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GenerateFaeClearPrivilegeFile operation.";

constexpr char kHelpOpenLog[] = "OpenLog -- Enable logging and append messages to specified file\n"
                                "Synopsis:\n"
                                "  qomcmd OpenLog filename=<file>\n"
                                "Parameters:\n"
                                "  filename=<file>            The log file to append to\n"
                                "Outputs:\n"
                                "  operationResult=<OperationResult>\n"
                                "                             Overall outcome of OpenLog operation.";

constexpr char kHelpCloseLog[] = "CloseLog -- Disable logging, close the file\n"
                                 "Synopsis:\n"
                                 "  qomcmd CloseLog\n"
                                 "Outputs:\n"
                                 "  operationResult=<OperationResult>\n"
                                 "                             Overall outcome of CloseLog operation.";

constexpr char kHelpGetVersion[] = "GetVersion -- Get the current version of the QOM API\n"
                                   "Synopsis:\n"
                                   "  qomcmd GetVersion\n"
                                   "Outputs:\n"
                                   "  operationResult=<OperationResult>\n"
                                   "                             Overall outcome of GetVersion operation.\n"
                                   "  version=<string>           The version of the library";

constexpr char kHelpGetBuildInfo[] =
    "GetBuildInfo -- Get the VRK build information\n"
    "Synopsis:\n"
    "  qomcmd GetBuildInfo\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetBuildInfo operation.\n"
    "  ref=<string>               Source reference of the build\n"
    "  commit=<string>            Commit of the build\n"
    "  host=<string>              Host the library was built on\n"
    "  config=<string>            Build configuration";

constexpr char kHelpGetChecksum[] = "GetChecksum -- Get the current checksum of the QOM API, qomapi.h\n"
                                    "Synopsis:\n"
                                    "  qomcmd GetChecksum\n"
                                    "Outputs:\n"
                                    "  operationResult=<OperationResult>\n"
                                    "                             Overall outcome of GetChecksum operation.\n"
                                    "  checksum=<int>             Checksum of the interface";

constexpr char kHelpDelay[] = "Delay -- Delay for a specified number of seconds\n"
                              "Synopsis:\n"
                              "  qomcmd Delay delay=<int>\n"
                              "Parameters:\n"
                              "  delay=<int>                Seconds to wait\n"
                              "Outputs:\n"
                              "  operationResult=<OperationResult>\n"
                              "                             Overall outcome of Delay operation.";

constexpr char kHelpGetSystemName[] =
    "GetSystemName -- Get the name and information about the host system\n"
    "Synopsis:\n"
    "  qomcmd GetSystemName\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetSystemName operation.\n"
    "  majorName=<int>            Major system name code\n"
    "  minorName=<int>            Minor system name code\n"
    "  version=<int>              System version\n"
    "  hostName=<string>          Name of the host";

constexpr char kHelpGetDeviceCapabilities[] =
    "GetDeviceCapabilities -- Get the per-interface capabilities for the device\n"
    "Synopsis:\n"
    "  qomcmd GetDeviceCapabilities target=<DeviceReference>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetDeviceCapabilities operation.\n"
    "  target=<DeviceReference>   The device the results are for\n"
    "  drivePrivilege=<Privilege> The privilege level of the drive\n"
    "  capaGetInfo=<Capability>   Availability of GetInfo\n"
    "  capaGetState=<Capability>  Availability of GetState\n"
    "  capaFirmwareUpgrade=<Capability>\n"
    "                             Availability of FirmwareUpgrade\n"
    "  capaFormat=<Capability>    Availability of Format\n"
    "  capaSanitize=<Capability>  Availability of Sanitize\n"
    "  capaGetStatistics=<Capability>\n"
    "                             Availability of GetStatistics\n"
    "  capaCaptureFieldData=<Capability>\n"
    "                             Availability of CaptureFieldData\n"
    "  capaRunDiagnostic=<Capability>\n"
    "                             Availability of RunDiagnostic\n"
    "  capaSetFactoryDefaults=<Capability>\n"
    "                             Availability of SetFactoryDefaults\n"
    "  capaSetSmartThresholds=<Capability>\n"
    "                             Availability of SetSmartThresholds\n"
    "  capaResize=<Capability>    Availability of Resize\n"
    "  capaGetLog=<Capability>    Availability of GetLog\n"
    "  capaGetDefects=<Capability>\n"
    "                             Availability of GetDefects\n"
    "  capaStartTrace=<Capability>\n"
    "                             Availability of StartTrace\n"
    "  capaFinishTrace=<Capability>\n"
    "                             Availability of FinishTrace\n"
    "  capaWriteConfig=<Capability>\n"
    "                             Availability of WriteConfig\n"
    "  capaSetSerial=<Capability> Availability of SetSerial\n"
    "  capaSetWwnn=<Capability>   Availability of SetWwnn\n"
    "  capaSetModel=<Capability>  Availability of SetModel\n"
    "  capaGetDriveSize=<Capability>\n"
    "                             Availability of GetDriveSize\n"
    "  capaResizeGb=<Capability>  Availability of ResizeGb\n"
    "  capaTestUnit=<Capability>  Availability of TestUnit\n"
    "  capaSetCacheLineFlushSize=<Capability>\n"
    "                             Availability of SetCacheLineFlushSize\n"
    "  capaClearSmartAlerts=<Capability>\n"
    "                             Availability of ClearSmartAlerts\n"
    "  capaSetMsid=<Capability>   Availability of SetMsid\n"
    "  capaCreateSmartCsv=<Capability>\n"
    "                             Availability of CreateSmartCsv\n"
    "  capaGetDrivePrivilege=<Capability>\n"
    "                             Availability of GetDrivePrivilege\n"
    "  capaGetDeviceCapabilities=<Capability>\n"
    "                             Availability of GetDeviceCapabilities";

constexpr char kHelpSetBeaconState[] =
    "SetBeaconState -- Change the device Beacon State\n"
    "Synopsis:\n"
    "  qomcmd SetBeaconState target=<DeviceReference> beaconState=<string>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  beaconState=<string>       on or off\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of SetBeaconState operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpSetPerformanceMode[] =
    "SetPerformanceMode -- Change the device performance mode\n"
    "Synopsis:\n"
    "  qomcmd SetPerformanceMode target=<DeviceReference> performanceMode=<string>\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "  performanceMode=<string>   maxperf or maxcap\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of SetPerformanceMode operation.\n"
    "  target=<DeviceReference>   The device the results are for";

constexpr char kHelpListDevices[] =
    "ListDevices -- List every device with its identity, capacity, paths and type\n"
    "  One line per device (turbo devices with their members), then the count; every filter given\n"
    "  must match.\n"
    "Synopsis:\n"
    "  qomcmd ListDevices [serialNumber=<string>] [vendor=<string>] [product=<string>] "
    "[firmwareVersion=<string>] [type=<DriveType>] [state=<DeviceState>]\n"
    "Parameters:\n"
    "  serialNumber=<string>      Only the device of this serial number\n"
    "  vendor=<string>            Only devices of this vendor ID (any case)\n"
    "  product=<string>           Only devices of this product ID (any case)\n"
    "  firmwareVersion=<string>   Only devices of this firmware version\n"
    "  type=<DriveType>           Only devices of this DriveType, or turbo devices (turbo)\n"
    "  state=<DeviceState>        Only single devices in this DeviceState (GetState's deviceState)\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of ListDevices operation.\n"
    "  deviceCount=<int>          The devices listed\n"
    "  reference=<DeviceReference>\n"
    "                             Each device's reference\n"
    "  vendorId=<string>          Vendor ID\n"
    "  productId=<string>         Product ID\n"
    "  serialNumber=<string>      Serial number\n"
    "  firmwareVersion=<string>   Firmware version\n"
    "  capacityInGB=<int>         Capacity in gigabytes\n"
    "  capacityBytes=<int>        Capacity in bytes (JSON form)\n"
    "  devicePath=<string>        Operating system path of the device\n"
    "  logicalPath=<string>       Logical path of the device\n"
    "  type=<DriveType>           Type of the drive, or turbo\n"
    "  members=<DeviceReference[,...]>\n"
    "                             A turbo device's members";

constexpr char kHelpGetHealth[] =
    "GetHealth -- PASSED or FAILED per device, with the reasons\n"
    "  A device FAILS when it does not answer, is Failed or Offline, has a SMART value past its\n"
    "  threshold or flagged, or failed its last diagnostic. Without a target: every single device.\n"
    "  Exit code 0 when every device PASSED, 3 when one FAILED.\n"
    "Synopsis:\n"
    "  qomcmd GetHealth [target=<DeviceReference>]\n"
    "Parameters:\n"
    "  target=<DeviceReference>   The device to access, example: gen4sas:drive0\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of GetHealth operation.\n"
    "  target=<DeviceReference>   The device the verdict is for (a turbo device: each member)\n"
    "  health=<string>            PASSED or FAILED\n"
    "  reasons=<string[,...]>     Why the device FAILED\n"
    "  devicesPassed=<int>        Devices that PASSED\n"
    "  devicesFailed=<int>        Devices that FAILED";

constexpr char kHelpMetrics[] =
    "Metrics -- Device metrics in the Prometheus text format\n"
    "  Identity, capacity, temperature, SMART values and thresholds, health and privilege of every\n"
    "  device, and the run's duration, devices and errors; for node_exporter's textfile collector.\n"
    "Synopsis:\n"
    "  qomcmd Metrics [filename=<file>]\n"
    "Parameters:\n"
    "  filename=<file>            The file to write (a new file renamed into place)\n"
    "Outputs:\n"
    "  operationResult=<OperationResult>\n"
    "                             Overall outcome of Metrics operation.\n"
    "  qomcmd_device_*, qomcmd_run_*\n"
    "                             The metrics, on standard output without filename";

// Help, Run, then the privileged records in their stored order.
constexpr int kHelpIndex = 0;
constexpr int kAlwaysListedBegin = 1;
constexpr int kPrivilegedBegin = 2;

const SubcommandRecord kSubcommands[] = {
    {"Help", cmdHelp, alwaysAvailable, "Shows help information. Please see: qomcmd help help.", kHelpHelp},
    {"Run", cmdRun, alwaysAvailable, "Run a script file", kHelpRun},
    {"ScanLocal", cmdScanLocal, alwaysAvailable, "Look for local devices", kHelpScanLocal},
    {"GetInfo", cmdGetInfo, availableWhen<&QomCapabilities::capaGetInfo>,
     "Retrieve seldom changed information about the device", kHelpGetInfo},
    {"GetState", cmdGetState, availableWhen<&QomCapabilities::capaGetState>,
     "Retrieve dynamic information about the device", kHelpGetState},
    {"FirmwareUpgrade", cmdFirmwareUpgrade, availableWhen<&QomCapabilities::capaFirmwareUpgrade>,
     "Update some or all firmware on the device", kHelpFirmwareUpgrade},
    {"Format", cmdFormat, availableWhen<&QomCapabilities::capaFormat>,
     "Format / Erase all data on the device", kHelpFormat},
    {"Sanitize", cmdSanitize, availableWhen<&QomCapabilities::capaSanitize>,
     "Sanitize / Really Erase all data on the device", kHelpSanitize},
    {"GetStatistics", cmdGetStatistics, availableWhen<&QomCapabilities::capaGetStatistics>,
     "Performance Statistics for read/write blocks/commands and cache hits", kHelpGetStatistics},
    {"CaptureFieldData", cmdCaptureFieldData, availableWhen<&QomCapabilities::capaCaptureFieldData>,
     "Drive state, SMART statistics, model, serial number, all relevant information", kHelpCaptureFieldData},
    {"RunDiagnostic", cmdRunDiagnostic, availableWhen<&QomCapabilities::capaRunDiagnostic>,
     "Run Built in Diagnostics", kHelpRunDiagnostic},
    {"SetFactoryDefaults", cmdSetFactoryDefaults, availableWhen<&QomCapabilities::capaSetFactoryDefaults>,
     "Undoes changes to user changeable knobs", kHelpSetFactoryDefaults},
    {"SetSmartThresholds", cmdSetSmartThresholds, availableWhen<&QomCapabilities::capaSetSmartThresholds>,
     "Set Smart Thresholds for Alert generation", kHelpSetSmartThresholds},
    {"Resize", cmdResize, availableWhen<&QomCapabilities::capaResize>,
     "Change the total block capacity of device", kHelpResize},
    {"GetLog", cmdGetLog, availableWhen<&QomCapabilities::capaGetLog>, "Get device internal log",
     kHelpGetLog},
    {"GetDefects", cmdGetDefects, availableWhen<&QomCapabilities::capaGetDefects>, "Get device defect list",
     kHelpGetDefects},
    {"StartTrace", cmdStartTrace, availableWhen<&QomCapabilities::capaStartTrace>,
     "Clear device trace buffer and start detailed logging", kHelpStartTrace},
    {"FinishTrace", cmdFinishTrace, availableWhen<&QomCapabilities::capaFinishTrace>,
     "Capture detailed logging after StartTrace", kHelpFinishTrace},
    {"WriteConfig", cmdWriteConfig, availableWhen<&QomCapabilities::capaWriteConfig>,
     "Write the 512 byte Config File to the device to change model number, etc.", kHelpWriteConfig},
    {"SetSerial", cmdSetSerial, availableWhen<&QomCapabilities::capaSetSerial>,
     "Change the device Serial Number", kHelpSetSerial},
    {"SetWwnn", cmdSetWwnn, availableWhen<&QomCapabilities::capaSetWwnn>,
     "Change the device Wwnn, World Wide Node Name", kHelpSetWwnn},
    {"SetModel", cmdSetModel, availableWhen<&QomCapabilities::capaSetModel>, "Change the device Model Number",
     kHelpSetModel},
    {"GetDriveSize", cmdGetDriveSize, availableWhen<&QomCapabilities::capaGetDriveSize>,
     "Get the current size of this drive.", kHelpGetDriveSize},
    {"ResizeGb", cmdResizeGb, availableWhen<&QomCapabilities::capaResizeGb>,
     "Change the total block capacity of device", kHelpResizeGb},
    {"TestUnit", cmdTestUnit, availableWhen<&QomCapabilities::capaTestUnit>,
     "Retrieve dynamic information about the device", kHelpTestUnit},
    {"SetCacheLineFlushSize", cmdSetCacheLineFlushSize,
     availableWhen<&QomCapabilities::capaSetCacheLineFlushSize>,
     "Set Cache Line Flush Size to control device latency", kHelpSetCacheLineFlushSize},
    {"ClearSmartAlerts", cmdClearSmartAlerts, availableWhen<&QomCapabilities::capaClearSmartAlerts>,
     "Clear all device SMART Alerts", kHelpClearSmartAlerts},
    {"SetMsid", cmdSetMsid, availableWhen<&QomCapabilities::capaSetMsid>,
     "Change the device MSID for drive encryption", kHelpSetMsid},
    {"CreateSmartCsv", cmdCreateSmartCsv, availableWhen<&QomCapabilities::capaCreateSmartCsv>,
     "Create .csv file for SMART data", kHelpCreateSmartCsv},
    {"GetDrivePrivilege", cmdGetDrivePrivilege, availableWhen<&QomCapabilities::capaGetDrivePrivilege>,
     "Get the privilege level for this drive.", kHelpGetDrivePrivilege},
    {"GetHostPrivilege", cmdGetHostPrivilege, alwaysAvailable, "Get the privilege level for this host.",
     kHelpGetHostPrivilege},
    {"LogMessage", cmdLogMessage, alwaysAvailable, "Add a message to the log (used by Java)",
     kHelpLogMessage},
    {"SetPrivPath", cmdSetPrivPath, alwaysAvailable,
     "The path to the privilege file to read rather than the default path", kHelpSetPrivPath},
    {"GetPrivPath", cmdGetPrivPath, alwaysAvailable,
     "The path to the privilege file to read rather than the default path", kHelpGetPrivPath},
    {"GetDefaultPath", cmdGetDefaultPath, alwaysAvailable,
     "The path name of the default path where vrklogfile.txt goes", kHelpGetDefaultPath},
    {"GenerateClearPrivilegeFile", cmdGenerateClearPrivilegeFile, alwaysAvailable,
     "File listing all supported drives seen in the system", kHelpGenerateClearPrivilegeFile},
    {"GenerateFaeClearPrivilegeFile", cmdGenerateFaeClearPrivilegeFile, alwaysAvailable,
     "File listing the system host name", kHelpGenerateFaeClearPrivilegeFile},
    {"OpenLog", cmdOpenLog, alwaysAvailable, "Enable logging and append messages to specified file",
     kHelpOpenLog},
    {"CloseLog", cmdCloseLog, alwaysAvailable, "Disable logging, close the file", kHelpCloseLog},
    {"GetVersion", cmdGetVersion, alwaysAvailable, "Get the current version of the QOM API", kHelpGetVersion},
    {"GetBuildInfo", cmdGetBuildInfo, alwaysAvailable, "Get the VRK build information", kHelpGetBuildInfo},
    {"GetChecksum", cmdGetChecksum, alwaysAvailable, "Get the current checksum of the QOM API, qomapi.h",
     kHelpGetChecksum},
    {"Delay", cmdDelay, alwaysAvailable, "Delay for a specified number of seconds", kHelpDelay},
    {"GetSystemName", cmdGetSystemName, alwaysAvailable, "Get the name and information about the host system",
     kHelpGetSystemName},
    {"GetDeviceCapabilities", cmdGetDeviceCapabilities,
     availableWhen<&QomCapabilities::capaGetDeviceCapabilities>,
     "Get the per-interface capabilities for the device", kHelpGetDeviceCapabilities},
    {"SetBeaconState", cmdSetBeaconState, alwaysAvailable, "Change the device beacon state",
     kHelpSetBeaconState},
    {"SetPerformanceMode", cmdSetPerformanceMode, alwaysAvailable, "Change the device performance mode",
     kHelpSetPerformanceMode},
    {"ListDevices", cmdListDevices, alwaysAvailable,
     "List every device with its identity, capacity, paths and type", kHelpListDevices},
    {"GetHealth", cmdGetHealth, alwaysAvailable, "PASSED or FAILED per device, with the reasons",
     kHelpGetHealth},
    {"Metrics", cmdMetrics, alwaysAvailable, "Device metrics in the Prometheus text format", kHelpMetrics},
};

const HelpTopic kTopics[] = {
    {"OperationResult", "Outcome of a VRK API call", qomOperationResultEnumStrTable},
    {"DeviceState", "The basic readiness of the device", qomDeviceStateEnumStrTable},
    {"DifLevel", "The level of Data Integrity Format protection", qomDifLevelEnumStrTable},
    {"SanitizeType", "The type of Sanitize to clean the device", qomSanitizeTypeEnumStrTable},
    {"StatisticsLevel", "The level of statistics to retrieve in GetStatistics",
     qomStatisticsLevelEnumStrTable},
    {"Privilege", "Privilege levels that control interface availability", qomPrivilegeEnumStrTable},
    {"Capability", "Per-interface capabilities based on devops and privilege", qomCapabilityEnumStrTable},
    {"DiagnosticType", "Built In Diagnostics supported", qomDiagnosticTypeEnumStrTable},
    {"DriveType", "Types Of Drives supported", qomDriveTypeEnumStrTable},
    {"ConnectType", "The connection type for this device", qomConnectTypeEnumStrTable},
};

constexpr HelpTopicLink kTopicLinks[] = {
    {"GetInfo", "DriveType"},
    {"GetInfo", "ConnectType"},
    {"GetInfo", "DifLevel"},
    {"GetInfo", "DiagnosticType"},
    {"GetInfo", "SanitizeType"},
    {"GetState", "DeviceState"},
    {"Format", "DifLevel"},
    {"Sanitize", "SanitizeType"},
    {"GetStatistics", "StatisticsLevel"},
    {"RunDiagnostic", "DiagnosticType"},
    {"GetDrivePrivilege", "Privilege"},
    {"GetHostPrivilege", "Privilege"},
    {"GetDeviceCapabilities", "Capability"},
    {"ListDevices", "DriveType"},
};

} // namespace

const SubcommandRecord& helpRecord() {
    return kSubcommands[kHelpIndex];
}

std::span<const SubcommandRecord> alwaysListedRecords() {
    return std::span(kSubcommands).subspan(kAlwaysListedBegin, kPrivilegedBegin - kAlwaysListedBegin);
}

std::span<const SubcommandRecord> privilegedRecords() {
    return std::span(kSubcommands).subspan(kPrivilegedBegin);
}

std::span<const HelpTopic> helpTopics() {
    return kTopics;
}

std::span<const HelpTopicLink> helpTopicLinks() {
    return kTopicLinks;
}
