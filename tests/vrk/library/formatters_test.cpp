// Field formatters and per-operation formatters, on records with a different value in every field so that a
// wrong offset shows.

#include "TestHome.h"
#include "vrk/vrk.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Takes the vector and frees it.
Pairs pairsOf(NameValueVector* vector) {
    Pairs pairs;
    // A null vector gives an empty list, the same as a vector without pairs, so a test that cares
    // about the difference has to look at the pointer itself.
    if (vector) {
        for (uint32_t i = 0; i < vector->count; ++i) {
            // Name and value are copied into strings, which is why the list can outlive the vector
            // freed below.
            pairs.emplace_back(vector->pairs[i].name, vector->pairs[i].value);
        }
    }
    // Also reached with null, which nvvDestruct has to accept.
    nvvDestruct(vector);
    return pairs;
}

// The first pair with the name wins, so a repeated name goes unnoticed here. The marker for a
// missing pair differs from an empty value, which is a valid result for fields such as productId.
std::string valueOf(const Pairs& pairs, const std::string& name) {
    for (const auto& [key, value] : pairs) {
        if (key == name) {
            return value;
        }
    }
    return "<absent>";
}

// Every call appends to the same vector, and the single comparison at the end checks names, values
// and order together. A new call needs its pair at the same place in the expected list.
TEST(FieldFormatters, AppendOnePairEach) {
    NameValueVector* vector = nvvNew();
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->count, 0u);
    // No zero ends this array, so the formatter must stop at the length it is given: 3 gives abc.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    const uint32_t sizes[6] = {512, 4096, 520, 528, 7, 9};
    const uint32_t levels[4] = {0, 3, 99, 1};
    // Entries 1 and 2 stay empty and must be skipped, leaving one separator between the entries 0
    // and 3.
    QomDriveMappingStr mapping{};
    std::strcpy(mapping.mapping[0], "C: -> disk0");
    std::strcpy(mapping.mapping[3], "E: -> disk2");
    // The largest values of both widths would come out negative if they were printed as signed,
    // and the 64-bit one would be cut if it passed through 32 bits.
    EXPECT_NE(qomFmtU32(vector, "u32", 4294967295u), 0);
    EXPECT_NE(qomFmtU64(vector, "u64", 18446744073709551615ull), 0);
    // Any value other than zero counts as true, not just 1.
    EXPECT_NE(qomFmtBool(vector, "yes", 7), 0);
    EXPECT_NE(qomFmtBool(vector, "no", 0), 0);
    EXPECT_NE(qomFmtString(vector, "text", unterminated, 3), 0);
    // The length 4 takes in the terminating zero, which must end the text and not become part of
    // it.
    EXPECT_NE(qomFmtString(vector, "short", "N/A", 4), 0);
    EXPECT_NE(qomFmtDeviceReference(vector, "target", "gen4sas:drive0"), 0);
    EXPECT_NE(qomFmtDifLevel(vector, "difLevel", 3), 0);
    // A code without a name is printed as its number, as is the level 99 in the array below.
    EXPECT_NE(qomFmtDriveType(vector, "unknownType", 77), 0);
    EXPECT_NE(qomFmtOperationResult(vector, "operationResult", 1), 0);
    // The last two numbers are the array's capacity and the count in use. Six and 3 print three
    // entries; in the next call a capacity of 2 limits a count of 40, so nothing beyond the second
    // entry is read.
    EXPECT_NE(qomFmtU32Array(vector, "sizes", sizes, 6, 3), 0);
    EXPECT_NE(qomFmtU32Array(vector, "clamped", sizes, 2, 40), 0);
    EXPECT_NE(qomFmtDifLevelArray(vector, "levels", levels, 4, 4), 0);
    // A count of zero still appends the pair, with an empty value.
    EXPECT_NE(qomFmtU32Array(vector, "none", sizes, 6, 0), 0);
    EXPECT_NE(
        qomFmtDriveMappingStr(vector, "drives", reinterpret_cast<const char*>(&mapping), sizeof mapping), 0);
    const Pairs expected = {
        {"u32", "4294967295"},
        {"u64", "18446744073709551615"},
        {"yes", "true"},
        {"no", "false"},
        {"text", "abc"},
        {"short", "N/A"},
        {"target", "gen4sas:drive0"},
        {"difLevel", "dif3"},
        {"unknownType", "77"},
        {"operationResult", "Success"},
        {"sizes", "512,4096,520"},
        {"clamped", "512,4096"},
        {"levels", "dif0,dif3,99,dif1"},
        {"none", ""},
        {"drives", "C: -> disk0, E: -> disk2"},
    };
    // pairsOf frees the vector, so it must not be used after this line.
    EXPECT_EQ(pairsOf(vector), expected);
}

TEST(FieldFormatters, RefuseANullVector) {
    // Without a vector the formatters return 0, the same value the checks above treat as failure.
    EXPECT_EQ(qomFmtU32(nullptr, "x", 1), 0);
    EXPECT_EQ(qomFmtString(nullptr, "x", "y", 2), 0);
    nvvDestruct(nullptr);
}

TEST(RecordFormatters, GetInfoSplitsTheModelTextAndReadsEveryOffset) {
    auto info = std::make_unique<QomGetInfoResult>();
    info->operationResult = 1;
    vrktest::setField(info->target, "gen4sas:drive0");
    // The text is split at runs of blanks: the first word becomes vendorId, the second productId,
    // and the third appears in neither.
    vrktest::setField(info->modelNumber, "MOVRA   MV4000S extra");
    vrktest::setField(info->firmwareVersion, "4.2.1");
    // Both capacities are above 4294967295, so a field read as 32 bits would show a different
    // number.
    info->usableCapacityInSectors = 1111111111111ull;
    info->defaultCapacityInSectors = 2222222222222ull;
    info->capacityInGB = 333;
    info->sectorSize = 4096;
    info->driveType = 22;
    info->connectType = 3;
    vrktest::setField(info->serialNumber, "SERIAL-1");
    info->difLevel = 2;
    info->supportedSectorSizes[0] = 512;
    info->supportedSectorSizes[1] = 4096;
    // The count decides how many array entries are printed, here the two that were set; the
    // sanitize types work the same way with one.
    info->supportedSectorSizesCount = 2;
    info->supportedSanitizeTypes[0] = 5;
    info->supportedSanitizeTypesCount = 1;
    info->userMin = 44;
    info->userMax = 55;
    info->pciDeviceId = 66;
    info->pciSubsystemVendorId = 77;
    info->encryptionMode = 2;
    vrktest::setField(info->mountPoint, "/mnt/data");
    Pairs pairs = pairsOf(qomFmtGetInfoResult(info.get()));
    // Fatal, because the next lines index the first four pairs directly. Those are checked by
    // position and the rest by name.
    ASSERT_GE(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"operationResult", "Success"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"target", "gen4sas:drive0"}));
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"vendorId", "MOVRA"}));
    EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"productId", "MV4000S"}));
    EXPECT_EQ(valueOf(pairs, "firmwareVersion"), "4.2.1");
    EXPECT_EQ(valueOf(pairs, "usableCapacityInSectors"), "1111111111111");
    EXPECT_EQ(valueOf(pairs, "defaultCapacityInSectors"), "2222222222222");
    EXPECT_EQ(valueOf(pairs, "capacityInGB"), "333");
    EXPECT_EQ(valueOf(pairs, "sectorSize"), "4096");
    EXPECT_EQ(valueOf(pairs, "driveType"), "nvmeSsd");
    EXPECT_EQ(valueOf(pairs, "connectType"), "pcie");
    EXPECT_EQ(valueOf(pairs, "serialNumber"), "SERIAL-1");
    EXPECT_EQ(valueOf(pairs, "difLevel"), "dif2");
    EXPECT_EQ(valueOf(pairs, "supportedSectorSizes"), "512,4096");
    EXPECT_EQ(valueOf(pairs, "supportedSanitizeTypes"), "overwrite");
    EXPECT_EQ(valueOf(pairs, "userMin"), "44");
    EXPECT_EQ(valueOf(pairs, "userMax"), "55");
    EXPECT_EQ(valueOf(pairs, "pciDeviceId"), "66");
    EXPECT_EQ(valueOf(pairs, "pciSubsystemVendorId"), "77");
    EXPECT_EQ(valueOf(pairs, "encryptionMode"), "opal");
    EXPECT_EQ(valueOf(pairs, "mountPoint"), "/mnt/data");
}

TEST(RecordFormatters, GetInfoWithOneWordGivesAnEmptyProductId) {
    auto info = std::make_unique<QomGetInfoResult>();
    // Blanks before and after the only word must not produce an empty vendorId or a blank
    // productId.
    vrktest::setField(info->modelNumber, "  ATA ");
    Pairs pairs = pairsOf(qomFmtGetInfoResult(info.get()));
    EXPECT_EQ(valueOf(pairs, "vendorId"), "ATA");
    EXPECT_EQ(valueOf(pairs, "productId"), "");
}

// One row of the table below: the level and raw counter put into the record, and the text expected
// for eraseCommands.
struct StatisticsCase {
    uint32_t level;
    uint64_t eraseCommands;
    const char* expected;
};

TEST(RecordFormatters, StatisticsEraseCommandsIsNotAvailableBelowLevelFive) {
    // N/A needs both conditions. At level 2 the value 17 is still printed, and at level 5 the
    // largest value is printed as a plain number, so neither the level nor the value is enough
    // alone.
    const StatisticsCase cases[] = {
        {2, UINT64_MAX, "N/A"},
        {5, UINT64_MAX, "18446744073709551615"},
        {2, 17, "17"},
        {5, 0, "0"},
    };
    for (const StatisticsCase& test : cases) {
        QomGetStatisticsResult statistics{};
        statistics.level = test.level;
        statistics.eraseCommands = test.eraseCommands;
        // The other counters must print unchanged in every row, whatever happens to eraseCommands.
        statistics.readCommands = 101;
        statistics.nandWriteBlocks = 202;
        statistics.nandReadBefWrite = 303;
        Pairs pairs = pairsOf(qomFmtGetStatisticsResult(&statistics));
        EXPECT_EQ(valueOf(pairs, "eraseCommands"), test.expected) << test.level;
        EXPECT_EQ(valueOf(pairs, "readCommands"), "101");
        EXPECT_EQ(valueOf(pairs, "nandWriteBlocks"), "202");
        EXPECT_EQ(valueOf(pairs, "nandReadBefWrite"), "303");
    }
}

TEST(RecordFormatters, StateOmitsUnreportedBeaconAndPerformanceMode) {
    QomGetStateResult state{};
    // The value -1 stands for not reported and leaves the pair out altogether.
    state.beaconState = -1;
    state.performanceMode = -1;
    state.smartTemperature = 41;
    state.smartTemperatureExceeded = 1;
    // Two to the power 40 does not fit in 32 bits, so a shortened read would give 0.
    state.highestEraseCount = 1ull << 40;
    Pairs pairs = pairsOf(qomFmtGetStateResult(&state));
    EXPECT_EQ(valueOf(pairs, "beaconState"), "<absent>");
    EXPECT_EQ(valueOf(pairs, "performanceMode"), "<absent>");
    EXPECT_EQ(valueOf(pairs, "smartTemperature"), "41");
    EXPECT_EQ(valueOf(pairs, "smartTemperatureExceeded"), "true");
    EXPECT_EQ(valueOf(pairs, "highestEraseCount"), "1099511627776");
    // Zero is a real setting for both fields, named on and maxcap, so a formatter that left out
    // every zero would fail here.
    state.beaconState = 0;
    state.performanceMode = 0;
    pairs = pairsOf(qomFmtGetStateResult(&state));
    EXPECT_EQ(valueOf(pairs, "beaconState"), "on");
    EXPECT_EQ(valueOf(pairs, "performanceMode"), "maxcap");
}

TEST(RecordFormatters, OutputNamesOfTheSmallResults) {
    QomTestUnitResult testUnit{};
    testUnit.operationResult = 1;
    testUnit.deviceState = 1;
    testUnit.hasAlert = 1;
    // Compares the whole list, so an extra, missing or reordered pair fails too. The target was
    // never set and still appears, with an empty value.
    EXPECT_EQ(
        pairsOf(qomFmtTestUnitResult(&testUnit)),
        (Pairs{
            {"operationResult", "Success"}, {"target", ""}, {"deviceState", "Ready"}, {"hasAlert", "true"}}));
    QomGetDriveSizeResult size{};
    size.operationResult = 3;
    size.hostBlocks = 11;
    size.userBlocks = 22;
    EXPECT_EQ(pairsOf(qomFmtGetDriveSizeResult(&size)), (Pairs{{"operationResult", "DeviceNotFound"},
                                                               {"target", ""},
                                                               {"hostBlocks", "11"},
                                                               {"userBlocks", "22"}}));
    QomSetCacheLineFlushSizeResult flush{};
    flush.resultCacheLineFlushSize = 128;
    EXPECT_EQ(valueOf(pairsOf(qomFmtSetCacheLineFlushSizeResult(&flush)), "resultCacheLineFlushSize"), "128");
    // Filled by position: 1 is the operation result and 3 the privilege, printed as fae.
    QomGetHostPrivilegeResult host{1, 3};
    EXPECT_EQ(pairsOf(qomFmtGetHostPrivilegeResult(&host)),
              (Pairs{{"operationResult", "Success"}, {"hostPrivilege", "fae"}}));
    QomCapabilities capabilities{};
    capabilities.capaGetInfo = 3;
    capabilities.capaGetDeviceCapabilities = 2;
    Pairs capabilityPairs = pairsOf(qomFmtGetDeviceCapabilitiesResult(&capabilities));
    // The total of 31 catches a pair that is dropped or added, though only two capabilities are
    // looked up by name.
    EXPECT_EQ(capabilityPairs.size(), 2u + 1u + 28u);
    EXPECT_EQ(valueOf(capabilityPairs, "capaGetInfo"), "available");
    EXPECT_EQ(valueOf(capabilityPairs, "capaGetDeviceCapabilities"), "notPrivileged");
    QomEmptyArgs empty{};
    EXPECT_TRUE(pairsOf(qomFmtGetVersionArgs(&empty)).empty());
    // Compared as a pointer, because pairsOf would turn null into the same empty list as the line
    // above.
    EXPECT_EQ(qomFmtGetVersionArgs(nullptr), nullptr);
}

TEST(RecordFormatters, ArgumentRecords) {
    QomFormatArgs format{};
    vrktest::setField(format.target, "gen4sas:drive0");
    format.sectorSize = 4096;
    format.difLevel = 1;
    EXPECT_EQ(pairsOf(qomFmtFormatArgs(&format)),
              (Pairs{{"target", "gen4sas:drive0"}, {"sectorSize", "4096"}, {"difLevel", "dif1"}}));
    QomRunDiagnosticArgs diagnostic{};
    // Here -1 is printed as the word default, whereas the state record leaves such a field out.
    diagnostic.diagnosticType = -1;
    EXPECT_EQ(valueOf(pairsOf(qomFmtRunDiagnosticArgs(&diagnostic)), "diagnosticType"), "default");
    QomResizeArgs resize{};
    // The largest value is printed as a number, with no special text as eraseCommands has at a low
    // level.
    resize.logicalBlocks = UINT64_MAX;
    EXPECT_EQ(valueOf(pairsOf(qomFmtResizeArgs(&resize)), "logicalBlocks"), "18446744073709551615");
    QomWriteConfigArgs config{};
    // Only the size of the image is shown, not its bytes, so the count can be set without filling
    // any in.
    config.configImageCount = 300;
    EXPECT_EQ(valueOf(pairsOf(qomFmtWriteConfigArgs(&config)), "configImage"), "300 bytes");
    QomCaptureFieldDataArgs capture{};
    // The record holds only a pointer, so the text has to live until the formatter has run; a
    // literal does.
    capture.fileName = "cap.bin";
    EXPECT_EQ(valueOf(pairsOf(qomFmtCaptureFieldDataArgs(&capture)), "filename"), "cap.bin");
}

TEST(RecordFormatters, FinishTraceShowsTheTraceText) {
    auto trace = std::make_unique<QomFinishTraceResult>();
    // Copies exactly the 14 characters, two lines of 7, without a terminating zero, so dataLength
    // sets the end of the text.
    std::memcpy(trace->data, "line 1\nline 2\n", 14);
    trace->dataLength = 14;
    EXPECT_EQ(valueOf(pairsOf(qomFmtFinishTraceResult(trace.get())), "traceLogData"), "line 1\nline 2\n");
    // A negative length must give an empty text, even though the data is still there, and must not
    // be taken as a huge unsigned size.
    trace->dataLength = -5;
    EXPECT_EQ(valueOf(pairsOf(qomFmtFinishTraceResult(trace.get())), "traceLogData"), "");
}

} // namespace
