// Device operations on inventories in a private default path: their effect on the stored state, the refusals,
// a missing or malformed inventory, failures asked for by the inventory, and persistence across processes.

#include "ChildProcess.h"
#include "TestHome.h"
#include "vrk/vrk.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using nlohmann::json;
using vrktest::setField;

// Runs the library's device operations against a small inventory and checks both the records they
// return and what is stored afterwards. Most tests share a fixture that writes privilege 3 and
// four drives; where a test needs special data it reads that inventory, edits the JSON and writes
// it back before calling. Effects are then read through a different call than the one that made
// them, or from the file itself. The last two tests set up their own home, one for broken
// inventories and one for changes that cross between processes.
std::unique_ptr<QomGetInfoResult> getInfo(const std::string& target, uint32_t& code) {
    QomGetInfoArgs args{};
    setField(args.target, target);
    auto result = std::make_unique<QomGetInfoResult>();
    code = qomApiGetInfo(&args, result.get());
    return result;
}

// For the cases where the read has to succeed. It also checks that the code in the record agrees
// with the one returned.
std::unique_ptr<QomGetInfoResult> getInfo(const std::string& target) {
    uint32_t code = 0;
    auto result = getInfo(target, code);
    EXPECT_EQ(code, QOM_RESULT_SUCCESS) << target;
    EXPECT_EQ(result->operationResult, code);
    return result;
}

// Demands success, so a test that expects a refused state has to call the library directly.
QomGetStateResult getState(const std::string& target) {
    QomGetStateArgs args{};
    setField(args.target, target);
    QomGetStateResult result{};
    EXPECT_EQ(qomApiGetState(&args, &result), QOM_RESULT_SUCCESS);
    return result;
}

// The code in the record and the echoed target are checked on every call, refused ones included.
// Whichever result a test expects, the record must name the device it was asked about.
uint32_t setSerial(const std::string& target, const std::string& serial) {
    QomSetSerialArgs args{};
    setField(args.target, target);
    setField(args.serialNumber, serial);
    QomSetSerialResult result{};
    uint32_t code = qomApiSetSerial(&args, &result);
    EXPECT_EQ(result.operationResult, code);
    EXPECT_STREQ(result.target, target.c_str());
    return code;
}

// UINT64_MAX as the number of blocks asks for the default capacity; any other number is taken as
// it is.
uint32_t resize(const std::string& target, uint64_t blocks) {
    QomResizeArgs args{};
    setField(args.target, target);
    args.logicalBlocks = blocks;
    QomResizeResult result{};
    return qomApiResize(&args, &result);
}

// The other fields of the arguments stay zero; the tests vary just the sector size and the DIF
// level.
uint32_t format(const std::string& target, uint32_t sectorSize, uint32_t difLevel) {
    QomFormatArgs args{};
    setField(args.target, target);
    args.sectorSize = sectorSize;
    args.difLevel = difLevel;
    QomFormatResult result{};
    return qomApiFormat(&args, &result);
}

class Operations : public testing::Test {
protected:
    // The order counts: tests reach into the file by index, with 0 for drive0, 1 for drive1, 2 for
    // the SATA drive and 3 for the ZULN drive.
    void SetUp() override {
        home.writePrivilege(3);
        home.writeInventory(
            vrktest::inventoryOf({vrktest::sasDevice("drive0"), vrktest::sasDevice("drive1"),
                                  vrktest::sataDevice("drive2"), vrktest::zulnDevice("nvme0")}));
    }
    vrktest::TestHome home;
};

TEST_F(Operations, SetSerialIsSeenByGetInfoAndStoredInTheInventory) {
    EXPECT_EQ(setSerial("gen4sas:drive0", "NEW-SERIAL"), QOM_RESULT_SUCCESS);
    EXPECT_STREQ(getInfo("gen4sas:drive0")->serialNumber, "NEW-SERIAL");
    // The neighbour has to keep its own serial number, which shows that the change reached one
    // device only.
    EXPECT_STREQ(getInfo("gen4sas:drive1")->serialNumber, "S-drive1");
    EXPECT_EQ(home.readInventory()["devices"][0]["info"]["serialNumber"], "NEW-SERIAL");
    EXPECT_FALSE(home.hasNewInventory());
}

TEST_F(Operations, GetInfoFillsTheRecordFromTheInventory) {
    auto info = getInfo("gen4sas:drive0");
    EXPECT_STREQ(info->target, "gen4sas:drive0");
    EXPECT_STREQ(info->modelNumber, "MOVRA MV4000S");
    EXPECT_STREQ(info->firmwareVersion, "4.2.1");
    EXPECT_EQ(info->usableCapacityInSectors, 2000000u);
    EXPECT_EQ(info->capacityInGB, 1u); // 2000000 sectors of 512 bytes, in units of 10^9 bytes
    EXPECT_EQ(info->driveType, 3u);
    EXPECT_EQ(info->supportedSectorSizesCount, 2u);
    EXPECT_EQ(info->supportedSectorSizes[1], 4096u);
    EXPECT_EQ(info->supportedDifLevelsCount, 2u);
}

TEST_F(Operations, ResizeChangesTheCapacityWithinTheUserRange) {
    // The capacity is moved off its default first, so that the refused sizes can be seen to leave
    // it alone and the later return to the default is a real change.
    EXPECT_EQ(resize("gen4sas:drive0", 1500000), QOM_RESULT_SUCCESS);
    EXPECT_EQ(getInfo("gen4sas:drive0")->usableCapacityInSectors, 1500000u);
    // One below and one above what is allowed: 999 is too small and 2000001 exceeds the drive's
    // 2000000 sectors.
    EXPECT_EQ(resize("gen4sas:drive0", 999), QOM_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(resize("gen4sas:drive0", 2000001), QOM_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(resize("gen4sas:drive0", 0), QOM_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(getInfo("gen4sas:drive0")->usableCapacityInSectors, 1500000u);
    // The largest number is no overflow here but the request for the default, which brings back
    // 2000000 sectors.
    EXPECT_EQ(resize("gen4sas:drive0", UINT64_MAX), QOM_RESULT_SUCCESS);
    EXPECT_EQ(getInfo("gen4sas:drive0")->usableCapacityInSectors, 2000000u);

    QomResizeGbArgs args{};
    setField(args.target, "gen4sas:drive0");
    args.gigaBytes = 1;
    QomResizeGbResult result{};
    EXPECT_EQ(qomApiResizeGb(&args, &result), QOM_RESULT_SUCCESS);
    // One gigabyte is 10^9 bytes, and 1000000000 / 512 is 1953125 with nothing left over.
    EXPECT_EQ(getInfo("gen4sas:drive0")->usableCapacityInSectors, 1953125u);
}

TEST_F(Operations, ResizeToTheDefaultFollowsTheFamily) {
    // The answer is yes or no as zero or not zero, so it is not compared with 1.
    EXPECT_NE(checkResizePercentageSupported("gen4sas:drive0"), 0);
    EXPECT_EQ(checkResizePercentageSupported("orca:drive2"), 0);
    // An unknown device is left to the operation, which names the fault.
    EXPECT_NE(checkResizePercentageSupported("gen4sas:nosuch"), 0);
    // The same request that gen4sas accepts is refused for this family, in line with the answer 0
    // above.
    EXPECT_EQ(resize("orca:drive2", UINT64_MAX), QOM_RESULT_NOT_SUPPORTED);
    EXPECT_EQ(resize("gen4sas:nosuch", UINT64_MAX), QOM_RESULT_DEVICE_NOT_FOUND);
}

TEST_F(Operations, FormatChangesTheSectorSizeAndKeepsTheBytes) {
    EXPECT_EQ(format("gen4sas:drive0", 4096, 1), QOM_RESULT_SUCCESS);
    auto info = getInfo("gen4sas:drive0");
    EXPECT_EQ(info->sectorSize, 4096u);
    EXPECT_EQ(info->difLevel, 1u);
    // The size in bytes stays the same: 2000000 * 512 = 1024000000, and divided by 4096 that is
    // 250000 sectors. The upper limit for the user is converted as well; left at 2000000 it would
    // allow eight times the drive's size.
    EXPECT_EQ(info->usableCapacityInSectors, 250000u);
    EXPECT_EQ(info->userMax, 250000u);
    // Each of the next three calls has one wrong value: a sector size the drive does not offer, a
    // DIF level it does not offer, and no sector size at all.
    EXPECT_EQ(format("gen4sas:drive0", 520, 0), QOM_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(format("gen4sas:drive0", 512, 3), QOM_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(format("gen4sas:drive0", 0, 0), QOM_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(getInfo("gen4sas:drive0")->sectorSize, 4096u);
    // A ZULN drive takes no sector size and keeps its own.
    EXPECT_EQ(format("ZULN:nvme0", 0, 0), QOM_RESULT_SUCCESS);
    EXPECT_EQ(getInfo("ZULN:nvme0")->sectorSize, 4096u);
}

// The text has to consist of exactly two words, vendor and model. One word, three words or a
// vendor of 17 letters is refused.
TEST_F(Operations, SetModelTakesVendorAndModel) {
    QomSetModelArgs args{};
    setField(args.target, "gen4sas:drive1");
    QomSetModelResult result{};
    const std::pair<const char*, uint32_t> cases[] = {
        {"ACME  X100", QOM_RESULT_SUCCESS},
        {"ACME", QOM_RESULT_INVALID_ARGUMENT},
        {"A B C", QOM_RESULT_INVALID_ARGUMENT},
        {"VENDORNAMETOOLONG X", QOM_RESULT_INVALID_ARGUMENT},
    };
    for (const auto& [model, expected] : cases) {
        setField(args.modelNumber, model);
        EXPECT_EQ(qomApiSetModel(&args, &result), expected) << model;
    }
    // The two blanks of the accepted text have become one, so the parts are stored and joined
    // again. The refused texts came after it in the loop and must not have replaced it.
    EXPECT_STREQ(getInfo("gen4sas:drive1")->modelNumber, "ACME X100");
}

TEST_F(Operations, KnobsComeBackWithSetFactoryDefaults) {
    QomSetBeaconStateArgs beacon{};
    setField(beacon.target, "gen4sas:drive0");
    beacon.beaconState = QOM_BEACON_ON;
    QomSetBeaconStateResult beaconResult{};
    // -1 stands for a beacon that was never set; 0 cannot, because it is the value for on.
    EXPECT_EQ(getState("gen4sas:drive0").beaconState, -1);
    EXPECT_EQ(qomApiSetBeaconState(&beacon, &beaconResult), QOM_RESULT_SUCCESS);
    beacon.beaconState = 7;
    EXPECT_EQ(qomApiSetBeaconState(&beacon, &beaconResult), QOM_RESULT_INVALID_ARGUMENT);
    // Still on: the refused 7 left the earlier setting in place.
    EXPECT_EQ(getState("gen4sas:drive0").beaconState, 0);

    QomSetSmartThresholdsArgs thresholds{};
    setField(thresholds.target, "gen4sas:drive0");
    // Assigning the whole record in the order of its fields also empties the target, so the target
    // has to be set again afterwards.
    thresholds = {{}, 10, 20, 30, 40, 70, 50};
    setField(thresholds.target, "gen4sas:drive0");
    QomSetSmartThresholdsResult thresholdResult{};
    EXPECT_EQ(qomApiSetSmartThresholds(&thresholds, &thresholdResult), QOM_RESULT_SUCCESS);
    QomGetStateResult state = getState("gen4sas:drive0");
    EXPECT_EQ(state.smartTemperatureThreshold, 70u);
    EXPECT_EQ(state.smartEccCorrectionThreshold, 50u);
    EXPECT_EQ(state.smartLowFreepagesThreshold, 10u);

    QomSetCacheLineFlushSizeArgs flush{};
    setField(flush.target, "gen4sas:drive0");
    flush.cacheLineFlushSize = 256;
    QomSetCacheLineFlushSizeResult flushResult{};
    EXPECT_EQ(qomApiSetCacheLineFlushSize(&flush, &flushResult), QOM_RESULT_SUCCESS);
    // The operation hands the size back in its own record, so no second call is needed to see it.
    EXPECT_EQ(flushResult.resultCacheLineFlushSize, 256u);

    QomSetFactoryDefaultsArgs defaults{};
    setField(defaults.target, "gen4sas:drive0");
    QomSetFactoryDefaultsResult defaultsResult{};
    EXPECT_EQ(qomApiSetFactoryDefaults(&defaults, &defaultsResult), QOM_RESULT_SUCCESS);
    state = getState("gen4sas:drive0");
    // The knobs return to the values they had before anything was set, -1 for the beacon and 0 for
    // the thresholds.
    EXPECT_EQ(state.beaconState, -1);
    EXPECT_EQ(state.smartTemperatureThreshold, 0u);
    // The key is gone from the file rather than set to a default number.
    EXPECT_FALSE(home.readInventory()["devices"][0].contains("cacheLineFlushSize"));
}

TEST_F(Operations, SmartThresholdLimitsAreEnforcedByTheLibrary) {
    struct Case {
        uint32_t lowFreePages, write, read, erase, temperature, ecc, expected;
    };
    // The first row sits on the limits: 10 for the free pages and the writes, 100 for the reads,
    // 65 for the temperature, 20 for the corrections. Each row after it goes one step past a
    // single limit, such as 64 or 101 for the temperature, so a failure points to that limit.
    const Case cases[] = {
        {10, 10, 100, 55, 65, 20, QOM_RESULT_SUCCESS},
        {9, 50, 50, 50, 70, 50, QOM_RESULT_INVALID_ARGUMENT},
        {10, 9, 50, 50, 70, 50, QOM_RESULT_INVALID_ARGUMENT},
        {10, 50, 101, 50, 70, 50, QOM_RESULT_INVALID_ARGUMENT},
        {10, 50, 50, 50, 64, 50, QOM_RESULT_INVALID_ARGUMENT},
        {10, 50, 50, 50, 101, 50, QOM_RESULT_INVALID_ARGUMENT},
        {10, 50, 50, 50, 70, 19, QOM_RESULT_INVALID_ARGUMENT},
    };
    for (const Case& test : cases) {
        // Filled by position with the target first, so the order has to follow the fields of the
        // record.
        QomSetSmartThresholdsArgs args{{},         test.lowFreePages, test.write, test.read,
                                       test.erase, test.temperature,  test.ecc};
        setField(args.target, "gen4sas:drive1");
        QomSetSmartThresholdsResult result{};
        EXPECT_EQ(qomApiSetSmartThresholds(&args, &result), test.expected) << test.temperature;
    }
}

TEST_F(Operations, ClearSmartAlertsEndsTheAlert) {
    json inventory = home.readInventory();
    // The alert is put into the stored state directly, as a flag beside the temperature, because
    // no operation used here raises one.
    inventory["devices"][0]["state"] = {{"smartTemperature", 80}, {"smartTemperatureExceeded", true}};
    home.writeInventory(inventory);
    QomTestUnitArgs args{};
    setField(args.target, "gen4sas:drive0");
    QomTestUnitResult unit{};
    EXPECT_EQ(qomApiTestUnit(&args, &unit), QOM_RESULT_SUCCESS);
    EXPECT_EQ(unit.hasAlert, 1u);
    // The device state reads 1 in spite of the alert; the two are reported separately.
    EXPECT_EQ(unit.deviceState, 1u);
    QomClearSmartAlertsResult cleared{};
    EXPECT_EQ(qomApiClearSmartAlerts(&args, &cleared), QOM_RESULT_SUCCESS);
    unit = {};
    EXPECT_EQ(qomApiTestUnit(&args, &unit), QOM_RESULT_SUCCESS);
    EXPECT_EQ(unit.hasAlert, 0u);
    // Clearing ends the flag and keeps the measured temperature.
    EXPECT_EQ(getState("gen4sas:drive0").smartTemperature, 80u);
}

TEST_F(Operations, TraceCollectsTheOperationsBetweenStartAndFinish) {
    QomStartTraceArgs args{};
    setField(args.target, "gen4sas:drive0");
    auto trace = std::make_unique<QomFinishTraceResult>();
    // Finishing without a start has a code of its own and is no empty trace.
    EXPECT_EQ(qomApiFinishTrace(&args, trace.get()), QOM_RESULT_TRACE_NOT_STARTED);
    QomStartTraceResult started{};
    EXPECT_EQ(qomApiStartTrace(&args, &started), QOM_RESULT_SUCCESS);
    // Called for its entry in the trace; the result is of no interest.
    getInfo("gen4sas:drive0");
    QomGetDrivePrivilegeArgs privilegeArgs{};
    setField(privilegeArgs.target, "gen4sas:drive0");
    QomGetDrivePrivilegeResult privilege{};
    EXPECT_EQ(qomApiGetDrivePrivilege(&privilegeArgs, &privilege), QOM_RESULT_SUCCESS);
    // A refused operation has to be traced too, with the name of its result.
    EXPECT_EQ(resize("gen4sas:drive0", 5), QOM_RESULT_INVALID_ARGUMENT);
    trace = std::make_unique<QomFinishTraceResult>();
    EXPECT_EQ(qomApiFinishTrace(&args, trace.get()), QOM_RESULT_SUCCESS);
    // The drive privilege query leaves no line although it succeeded in between, and neither do
    // the start and the finish.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(trace->data), size_t(trace->dataLength)),
              "GetInfo gen4sas:drive0 Success\nResize gen4sas:drive0 InvalidArgument\n");
    trace = std::make_unique<QomFinishTraceResult>();
    // The first finish ended the trace, so a second one has nothing to hand over.
    EXPECT_EQ(qomApiFinishTrace(&args, trace.get()), QOM_RESULT_TRACE_NOT_STARTED);
}

// A trace larger than the record: FinishTrace still ends it and hands over as much as the record takes
// (a trace that outgrew the record would otherwise stay on for ever, growing with every command).
TEST_F(Operations, FinishTraceEndsATraceLargerThanTheRecord) {
    json inventory = home.readInventory();
    std::string trace;
    // Every line ends with the length reached so far, so no two are alike. A part that was shifted
    // or taken from the wrong place would differ from the expected beginning.
    while (trace.size() <= QOM_TRACE_DATA_SIZE + 1000) {
        trace += "GetInfo gen4sas:drive0 Success " + std::to_string(trace.size()) + "\n";
    }
    // Storing a running trace directly spares the many operations it would take to fill one of
    // this size.
    inventory["devices"][0]["tracing"] = true;
    inventory["devices"][0]["trace"] = trace;
    home.writeInventory(inventory);
    QomFinishTraceArgs args{};
    setField(args.target, "gen4sas:drive0");
    auto finished = std::make_unique<QomFinishTraceResult>();
    ASSERT_EQ(qomApiFinishTrace(&args, finished.get()), QOM_RESULT_SUCCESS);
    // The length is that of the part handed over, not that of the stored trace, which is at least
    // 1000 bytes longer.
    ASSERT_EQ(finished->dataLength, int32_t(QOM_TRACE_DATA_SIZE));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(finished->data), QOM_TRACE_DATA_SIZE),
              trace.substr(0, QOM_TRACE_DATA_SIZE));
    EXPECT_EQ(qomApiFinishTrace(&args, finished.get()), QOM_RESULT_TRACE_NOT_STARTED);
    // The flag is checked in the file as well, since that is what later operations go by.
    EXPECT_EQ(home.readInventory()["devices"][0]["tracing"], false);

    // FinishTraceWith hands the whole trace over, and ends it only once it was taken.
    struct Taken {
        // What the writer received, and the answer it is to give: 0 for not taken, 1 for taken.
        std::string trace;
        std::string member;
        int answer = 0;
    } taken;
    // A lambda without captures converts to a plain function pointer; all it needs therefore has
    // to come through the context.
    const QomTraceWriter take = [](void* context, const char* member, const uint8_t* data, uint64_t length) {
        Taken& into = *static_cast<Taken*>(context);
        into.member = member;
        into.trace.assign(reinterpret_cast<const char*>(data), size_t(length));
        return into.answer;
    };
    // The JSON value still holds the running trace, so writing it again undoes the finish above.
    home.writeInventory(inventory);
    // The answer is still 0, so the call must fail although the writer was given everything.
    EXPECT_EQ(qomFinishTraceWith(&args, finished.get(), take, &taken), QOM_RESULT_FILE_ERROR);
    EXPECT_EQ(taken.trace, trace);
    // The trace has to remain stored after the failure, or data that nobody kept would be lost.
    EXPECT_EQ(home.readInventory()["devices"][0]["trace"], trace);
    // Emptied before the second round, so that the texts below must come from a new call of the
    // writer.
    taken = Taken{"", "", 1};
    EXPECT_EQ(qomFinishTraceWith(&args, finished.get(), take, &taken), QOM_RESULT_SUCCESS);
    EXPECT_EQ(taken.trace, trace);
    EXPECT_EQ(taken.member, "gen4sas:drive0");
    // The record itself is still cut to its size; only the writer gets the whole trace.
    EXPECT_EQ(finished->dataLength, int32_t(QOM_TRACE_DATA_SIZE));
    EXPECT_EQ(qomFinishTraceWith(&args, finished.get(), take, &taken), QOM_RESULT_TRACE_NOT_STARTED);
}

TEST_F(Operations, FileDataComesFromTheInventory) {
    QomGetLogArgs args{};
    setField(args.target, "gen4sas:drive1");
    auto log = std::make_unique<QomGetLogResult>();
    EXPECT_EQ(qomApiGetLog(&args, log.get()), QOM_RESULT_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(log->data), size_t(log->dataLength)), "log of drive1\n");
    auto defects = std::make_unique<QomGetDefectsResult>();
    EXPECT_EQ(qomApiGetDefects(&args, defects.get()), QOM_RESULT_SUCCESS);
    // No defects is a success with a length of 0, not an error.
    EXPECT_EQ(defects->dataLength, 0);
    auto csv = std::make_unique<QomCreateSmartCsvResult>();
    EXPECT_EQ(qomApiCreateSmartCsv(&args, csv.get()), QOM_RESULT_SUCCESS);
    std::string text(reinterpret_cast<char*>(csv->data), size_t(csv->dataLength));
    // rfind with position 0 can only match at the start, so it tests what the text begins with and
    // leaves the rows after that open.
    EXPECT_EQ(text.rfind("attribute,value\ndeviceState,Ready\n", 0), 0u) << text;
}

TEST_F(Operations, CaptureFieldDataWrittenByTheDevice) {
    json inventory = home.readInventory();
    inventory["devices"][1]["captureWritesFile"] = true;
    inventory["devices"][1]["fieldData"] = "captured";
    home.writeInventory(inventory);
    std::string path = home.file("capture.bin").string();
    QomCaptureFieldDataArgs args{};
    setField(args.target, "gen4sas:drive1");
    // The record holds just a pointer into the path, so the string has to outlive the call and
    // stay unchanged.
    args.fileName = path.c_str();
    auto result = std::make_unique<QomCaptureFieldDataResult>();
    EXPECT_EQ(qomApiCaptureFieldData(&args, result.get()), QOM_RESULT_SUCCESS);
    // 1 says that the file was written during the call and the caller has nothing left to store.
    EXPECT_EQ(result->captureHandled, 1u);
    EXPECT_EQ(vrktest::readText(path), "captured");
    setField(args.target, "gen4sas:drive0");
    result = std::make_unique<QomCaptureFieldDataResult>();
    EXPECT_EQ(qomApiCaptureFieldData(&args, result.get()), QOM_RESULT_SUCCESS);
    // Without the setting the data comes back in the record instead, and the file is left to the
    // caller.
    EXPECT_EQ(result->captureHandled, 0u);
    EXPECT_GT(result->dataLength, 0);
}

TEST_F(Operations, WriteConfigAppliesItsSettings) {
    QomWriteConfigArgs args{};
    setField(args.target, "gen4sas:drive0");
    const std::string config = "vendorId=ACME\nproductId=Z9\nserialNumber=CFG-1\n";
    // Copied without a closing zero; the count alone tells where the image ends.
    std::memcpy(args.configImage, config.data(), config.size());
    args.configImageCount = uint32_t(config.size());
    QomWriteConfigResult result{};
    EXPECT_EQ(qomApiWriteConfig(&args, &result), QOM_RESULT_SUCCESS);
    auto info = getInfo("gen4sas:drive0");
    // The vendor and the product are two settings but come back as one model number, joined with a
    // blank.
    EXPECT_STREQ(info->modelNumber, "ACME Z9");
    EXPECT_STREQ(info->serialNumber, "CFG-1");
    // Only the count changes; the image behind it is the one that was just accepted.
    args.configImageCount = 513;
    EXPECT_EQ(qomApiWriteConfig(&args, &result), QOM_RESULT_INVALID_ARGUMENT);
}

TEST_F(Operations, StatisticsLevelsAndLogPage) {
    json inventory = home.readInventory();
    inventory["devices"][0]["statistics"] = {{"readCommands", 42}};
    inventory["devices"][0]["logPage19"] = {{"idleTimeIntervals", 9}};
    home.writeInventory(inventory);
    QomGetStatisticsArgs args{};
    setField(args.target, "gen4sas:drive0");
    QomGetStatisticsResult statistics{};
    args.level = 2;
    EXPECT_EQ(qomApiGetStatistics(&args, &statistics), QOM_RESULT_SUCCESS);
    EXPECT_EQ(statistics.readCommands, 42u);
    EXPECT_EQ(statistics.level, 2u);
    // At level 2 the erase count is not part of the answer and is marked with the largest number,
    // so that it cannot be mistaken for a real count.
    EXPECT_EQ(statistics.eraseCommands, UINT64_MAX);
    args.level = 5;
    EXPECT_EQ(qomApiGetStatistics(&args, &statistics), QOM_RESULT_SUCCESS);
    // At level 5 it is part of the answer, and 0 because the inventory gives no number for it.
    EXPECT_EQ(statistics.eraseCommands, 0u);
    args.level = 9;
    EXPECT_EQ(qomApiGetStatistics(&args, &statistics), QOM_RESULT_INVALID_ARGUMENT);

    QomGetLogPageArgs page{};
    setField(page.target, "gen4sas:drive0");
    page.page = 0x19;
    QomGetLogPage19Result pageResult{};
    EXPECT_EQ(qomApiGetLogPage(&page, &pageResult), QOM_RESULT_SUCCESS);
    EXPECT_EQ(pageResult.idleTimeIntervals, 9u);
    EXPECT_EQ(pageResult.page, 0x19u);
    setField(page.target, "orca:drive2");
    // The arguments are the same but for the target, so the refusal comes from the kind of drive.
    EXPECT_EQ(qomApiGetLogPage(&page, &pageResult), QOM_RESULT_NOT_SUPPORTED);
}

TEST_F(Operations, SataDrivesFillTheSataAttributes) {
    json inventory = home.readInventory();
    // The hours are larger than 4294967295, so they would be cut if they passed through 32 bits
    // anywhere.
    inventory["devices"][2]["sataState"] = {{"smartPowerOnHours", 123456789012ull},
                                            {"smartWriteCountValue", 77}};
    home.writeInventory(inventory);
    QomGetStateResult state = getState("orca:drive2");
    EXPECT_EQ(state.sataPowerOnHours, 123456789012ull);
    EXPECT_EQ(state.sataWriteCount.value, 77u);
    // An id of all ones marks an attribute that the drive does not have. It appears once the
    // second attribute set is switched on below.
    EXPECT_EQ(state.sataLinkErrorEvents.id, 0xFFFFFFFFu);
    inventory["devices"][2]["sataState"]["secondAttributeSet"] = true;
    home.writeInventory(inventory);
    EXPECT_NE(getState("orca:drive2").sataLinkErrorEvents.id, 0xFFFFFFFFu);
}

TEST_F(Operations, SanitizeOverwriteNeedsAPatternAndCount) {
    QomSanitizeArgs args{};
    setField(args.target, "gen4sas:drive0");
    args.sanitizeType = QOM_SANITIZE_OVERWRITE;
    QomSanitizeResult result{};
    // Overwriting is a valid type, so this refusal is about the missing pattern and count.
    EXPECT_EQ(qomApiSanitize(&args, &result), QOM_RESULT_INVALID_ARGUMENT);
    setField(args.pattern, "A5A5");
    args.count = 2;
    args.invert = 1;
    EXPECT_EQ(qomApiSanitize(&args, &result), QOM_RESULT_SUCCESS);
    // The file keeps names and types meant for JSON: the type by its name instead of its number,
    // and the 1 for invert as true.
    EXPECT_EQ(home.readInventory()["devices"][0]["lastSanitize"],
              (json{{"sanitizeType", "overwrite"}, {"pattern", "A5A5"}, {"count", 2}, {"invert", true}}));
    args.sanitizeType = 77;
    EXPECT_EQ(qomApiSanitize(&args, &result), QOM_RESULT_INVALID_ARGUMENT);
}

TEST_F(Operations, TextsThatAreNotUtf8AreRefusedAndNothingIsWritten) {
    std::string before = vrktest::readText(home.file("vrkinventory.json"));
    // C4 opens a character of two bytes and must be followed by a continuation byte, which the
    // letter B is not. The literal is split because \x would otherwise take B and C as further hex
    // digits.
    EXPECT_EQ(setSerial("gen4sas:drive0", "\xC4"
                                          "BC"),
              QOM_RESULT_INVALID_ARGUMENT);
    QomSetModelArgs args{};
    setField(args.target, "gen4sas:drive0");
    // The byte FF occurs nowhere in valid UTF-8.
    setField(args.modelNumber, "ACME X\xFF");
    QomSetModelResult result{};
    EXPECT_EQ(qomApiSetModel(&args, &result), QOM_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vrktest::readText(home.file("vrkinventory.json")), before);
    EXPECT_STREQ(getInfo("gen4sas:drive0")->serialNumber, "S-drive0");
    EXPECT_EQ(setSerial("gen4sas:drive0", "\xC3\x84"
                                          "BC"),
              QOM_RESULT_SUCCESS); // the same letter in UTF-8
    EXPECT_STREQ(getInfo("gen4sas:drive0")->serialNumber, "\xC3\x84"
                                                          "BC");
}

TEST_F(Operations, UnknownTargetAndBadRecords) {
    uint32_t code = 0;
    auto info = getInfo("gen4sas:nosuch", code);
    EXPECT_EQ(code, QOM_RESULT_DEVICE_NOT_FOUND);
    // The name asked for comes back even though there is no such device.
    EXPECT_STREQ(info->target, "gen4sas:nosuch");
    // References are compared with regard to case, so capitals make it an unknown device.
    getInfo("GEN4SAS:drive0", code);
    EXPECT_EQ(code, QOM_RESULT_DEVICE_NOT_FOUND);
    EXPECT_EQ(qomApiGetInfo(nullptr, nullptr), QOM_RESULT_INVALID_ARGUMENT);
    QomGetInfoArgs unterminated;
    // Fills the field to its last byte, leaving no closing zero. The call must not read on past
    // the field, and it answers as for any unknown name.
    std::memset(unterminated.target, 'x', sizeof unterminated.target);
    auto result = std::make_unique<QomGetInfoResult>();
    EXPECT_EQ(qomApiGetInfo(&unterminated, result.get()), QOM_RESULT_DEVICE_NOT_FOUND);
    // The echoed name has to be closed within its 128 bytes even though the one passed in was not.
    EXPECT_EQ(result->target[127], '\0');
}

TEST_F(Operations, FailuresAskedForByTheInventory) {
    json inventory = home.readInventory();
    // An entry may hold a result, a delay or both. GetInfo has just the delay, so it has to
    // succeed after it.
    inventory["devices"][0]["failures"] = {{"SetSerial", {{"result", 2}}}, {"GetInfo", {{"delayMs", 50}}}};
    home.writeInventory(inventory);
    EXPECT_EQ(setSerial("gen4sas:drive0", "NOPE"), 2u);
    EXPECT_STREQ(getInfo("gen4sas:drive0")->serialNumber, "S-drive0");
    // The entries belong to drive0, so the same operation on drive1 goes through.
    EXPECT_EQ(setSerial("gen4sas:drive1", "YES"), QOM_RESULT_SUCCESS);
}

// One inventory that must be refused, with a short name for it that is printed when the check
// fails.
struct MalformedCase {
    const char* what;
    std::string inventory;
};

TEST(Inventory, MissingOrMalformedGivesAClearResult) {
    vrktest::TestHome home;
    uint32_t code = 0;
    // Asked before a file is written: a missing inventory has a code of its own, apart from the
    // one for a malformed file.
    getInfo("gen4sas:drive0", code);
    EXPECT_EQ(code, QOM_RESULT_INVENTORY_MISSING);

    json good = vrktest::inventoryOf({vrktest::sasDevice("drive0")});
    // Copies the valid inventory, applies one change and gives the text, so each case differs from
    // a good file in that one point and the cases cannot affect each other.
    auto with = [&](const std::function<void(json&)>& change) {
        json copy = good;
        change(copy);
        return copy.dump();
    };
    // One more than the 32 members a turbo device may have. All name the same existing drive, so
    // none of them is missing.
    std::vector<std::string> members(33, "gen4sas:drive0");
    const MalformedCase cases[] = {
        {"empty file", ""},
        {"not JSON", "{\"devices\": ["},
        {"an array", "[]"},
        {"devices not an array", "{\"devices\": {}}"},
        {"unknown top key", with([](json& j) { j["device"] = 1; })},
        {"no device name", with([](json& j) { j["devices"][0].erase("deviceName"); })},
        {"colon in ops name", with([](json& j) { j["devices"][0]["opsName"] = "a:b"; })},
        {"unknown device key", with([](json& j) { j["devices"][0]["serial"] = "x"; })},
        {"unknown info key", with([](json& j) { j["devices"][0]["info"]["serialnumber"] = "x"; })},
        {"text too long",
         with([](json& j) { j["devices"][0]["info"]["serialNumber"] = std::string(64, 'x'); })},
        {"number as text", with([](json& j) { j["devices"][0]["info"]["sectorSize"] = "512"; })},
        {"negative number", with([](json& j) { j["devices"][0]["info"]["sectorSize"] = -1; })},
        {"32-bit overflow", with([](json& j) { j["devices"][0]["info"]["sectorSize"] = 4294967296ull; })},
        {"unknown name", with([](json& j) { j["devices"][0]["info"]["driveType"] = "floppy"; })},
        {"array too long", with([](json& j) {
             j["devices"][0]["info"]["supportedDifLevels"] = {0, 1, 2, 3, 0};
         })},
        {"vendor of two words", with([](json& j) { j["devices"][0]["info"]["vendorId"] = "A B"; })},
        {"duplicate reference", with([](json& j) { j["devices"].push_back(j["devices"][0]); })},
        {"member missing",
         with([](json& j) { j["devices"].push_back(vrktest::turboDevice("t", {"gen4sas:x"})); })},
        {"no members", with([](json& j) { j["devices"].push_back(vrktest::turboDevice("t", {})); })},
        {"33 members", with([&](json& j) { j["devices"].push_back(vrktest::turboDevice("t", members)); })},
        {"turbo member", with([](json& j) {
             // The first turbo device is valid by itself; the fault lies in the second, which
             // takes the first as its member.
             j["devices"].push_back(vrktest::turboDevice("t", {"gen4sas:drive0"}));
             j["devices"].push_back(vrktest::turboDevice("u", {"turbo:t"}));
         })},
        {"failure code above 255", with([](json& j) {
             // One above the largest code that fits into a byte.
             j["devices"][0]["failures"] = {{"GetInfo", {{"result", 256}}}};
         })},
        {"drive privilege 5", with([](json& j) { j["devices"][0]["drivePrivilege"] = 5; })},
    };
    // All cases run in one home and one process, so each text has to be judged afresh after the
    // one before it.
    for (const MalformedCase& test : cases) {
        home.writeInventoryText(test.inventory);
        getInfo("gen4sas:drive0", code);
        EXPECT_EQ(code, QOM_RESULT_INVENTORY_MALFORMED) << test.what;
        // No privilege was written in this home, and the answer is still that the inventory is
        // malformed. A change must be refused for that reason before anything is written.
        EXPECT_EQ(setSerial("gen4sas:drive0", "X"), QOM_RESULT_INVENTORY_MALFORMED) << test.what;
        EXPECT_EQ(vrktest::readText(home.file("vrkinventory.json")), test.inventory) << test.what;
    }
    // The valid text has to work again at once: an earlier refusal must not stick to the process.
    home.writeInventoryText(good.dump());
    getInfo("gen4sas:drive0", code);
    EXPECT_EQ(code, QOM_RESULT_SUCCESS);
    std::string log = vrktest::readText(home.file("vrklogfile.txt"));
    // Looks for the misspelled key, which differs from serialNumber in one capital letter, so the
    // log has to name what was found in the file.
    EXPECT_NE(log.find("has an unknown key \"serialnumber\""), std::string::npos) << log;
}

TEST(Inventory, ChangesPersistAcrossProcesses) {
    vrktest::TestHome home;
    home.writePrivilege(3);
    home.writeInventory(vrktest::inventoryOf({vrktest::sasDevice("drive0")}));
    // The change is made by a separate program, so this process can learn of it only through the
    // file.
    vrktest::ChildProcess setter(vrktest::programPath("vrk_client"),
                                 {"SetSerial", "gen4sas:drive0", "FROM-CHILD"});
    ASSERT_TRUE(setter.started());
    EXPECT_EQ(setter.wait(), 0);
    // Read after the child has ended with 0, so the change is complete by then.
    EXPECT_STREQ(getInfo("gen4sas:drive0")->serialNumber, "FROM-CHILD");

    // Now the other way round: this process writes and a new child reads.
    EXPECT_EQ(setSerial("gen4sas:drive0", "FROM-PARENT"), QOM_RESULT_SUCCESS);
    std::filesystem::path output = home.file("serial.txt");
    vrktest::ChildProcess getter(vrktest::programPath("vrk_client"), {"GetSerial", "gen4sas:drive0"}, output);
    ASSERT_TRUE(getter.started());
    EXPECT_EQ(getter.wait(), 0);
    std::string printed = vrktest::readText(output);
    // Only the first line counts, cut at a carriage return or a line feed, because the line ending
    // of the output depends on the platform.
    EXPECT_EQ(printed.substr(0, printed.find_first_of("\r\n")), "FROM-PARENT");
}

} // namespace
