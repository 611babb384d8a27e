// The health verdict over GetState's record: which values, flags and states make a device FAIL, and the
// reasons given, for both layouts.
#include "fleet/HealthVerdict.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Table rows drive one parameterised test: each setter fills a fresh GetState record, the
// reference decides whether judgeHealth reads it as SAS or SATA, and reasons holds the exact texts
// expected. A device must pass exactly when that list is empty. Failing rows built on a healthy
// setter change just the fields their reasons name. The last test covers what a row cannot
// express: a device with no record, and the result of its last diagnostic.
struct HealthCase {
    const char* name;
    const char* reference;
    void (*set)(QomGetStateResult& state);
    std::vector<std::string> reasons; // none: PASSED
};

// A healthy SAS-style drive: values well inside their thresholds.
void healthySas(QomGetStateResult& state) {
    state.deviceState = 1;
    state.smartTemperature = 41;
    state.smartTemperatureThreshold = 70;
    state.smartFreeBlocksPercentage = 92;
    state.smartLowFreepagesThreshold = 10;
    state.estimatedRemainingLifePercentage = 97;
    state.estimatedRemainingLifeThreshold = 10;
}

// A healthy SATA drive of the second attribute set (its marker word is not all ones).
void healthySata(QomGetStateResult& state) {
    state.deviceState = 1;
    state.sataRawReadErrorRate.value = 100;
    state.sataRawReadErrorRate.threshold = 6;
    state.sataReallocatedBlockCount.value = 100;
    state.sataReallocatedBlockCount.threshold = 10;
    state.sataLinkErrorEvents.id = 0xC7;
}

// The same drive of the first attribute set, which shows the throughput performance and its threshold.
void healthyFirstSetSata(QomGetStateResult& state) {
    healthySata(state);
    state.sataLinkErrorEvents.id = 0xFFFFFFFF;
    state.sataThroughputPerformance.value = 100;
    state.sataThroughputPerformance.threshold = 27;
}

constexpr int kUserHost = 1;

const HealthCase kCases[] = {
    {"healthy_sas", "gen4sas:d", healthySas, {}},
    {"healthy_sata", "orca:d", healthySata, {}},
    {"at_threshold_passes",
     "gen4sas:d",
     [](QomGetStateResult& s) {
         healthySas(s);
         // Both limits are inclusive: 70 is not above 70 and 10 is not below 10, so neither gives
         // a reason.
         s.smartTemperature = 70;
         s.smartFreeBlocksPercentage = 10;
     },
     {}},
    {"no_threshold_is_none",
     "ZULN:d",
     [](QomGetStateResult& s) {
         // healthySas is not called, so the temperature threshold stays 0, which stands for no
         // threshold. Compared as a plain number, 90 above 0 would fail the device.
         s.deviceState = 1;
         s.smartTemperature = 90;
     },
     {}},
    {"hot",
     "gen4sas:d",
     [](QomGetStateResult& s) {
         healthySas(s);
         s.smartTemperature = 71;
     },
     {"smartTemperature 71 is above its threshold 70"}},
    {"worn_out",
     "gen4sas:d",
     [](QomGetStateResult& s) {
         healthySas(s);
         // One record can give several reasons. The vectors are compared whole, so the value's
         // reason must come before the flag's.
         s.estimatedRemainingLifePercentage = 9;
         s.estimatedRemainingLifeExceeded = 1;
     },
     {"estimatedRemainingLifePercentage 9 is below its threshold 10",
      "estimatedRemainingLifeExceeded is set"}},
    {"fault",
     "gen4sas:d",
     [](QomGetStateResult& s) {
         healthySas(s);
         s.smartRomCheckFault = 1;
     },
     {"smartRomCheckFault is set"}},
    {"failed_state",
     "gen4sas:d",
     [](QomGetStateResult& s) {
         healthySas(s);
         s.deviceState = 5;
     },
     {"deviceState is Failed"}},
    {"offline_state",
     "gen4sas:d",
     [](QomGetStateResult& s) {
         healthySas(s);
         s.deviceState = 6;
     },
     {"deviceState is Offline"}},
    {"sata_attribute_below_threshold",
     "orca:d",
     [](QomGetStateResult& s) {
         healthySata(s);
         // The reason uses the printed name, smartReallocatedBlockCountValue, and not the member's
         // name.
         s.sataReallocatedBlockCount.value = 9;
     },
     {"smartReallocatedBlockCountValue 9 is below its threshold 10"}},
    {"sata_flag",
     "hbxsata:d",
     [](QomGetStateResult& s) {
         healthySata(s);
         s.sataVolatileMemoryBackupSourceFailureExceeded = 1;
     },
     {"smartVolatileMemoryBackupSourceFailureExceeded is set"}},
    // SAS-style fields mean nothing on a SATA drive: its record holds the SATA layout there.
    {"sata_ignores_sas_fields",
     "orca:d",
     [](QomGetStateResult& s) {
         healthySata(s);
         // On a SAS reference these writes would give two reasons, the fault flag and 99 above 70.
         s.smartRomCheckFault = 1;
         s.smartTemperature = 99;
         s.smartTemperatureThreshold = 70;
     },
     {}},
    // A normalized SATA value that has fallen to its threshold has failed; SAS-style values stay strict.
    {"sata_at_threshold_fails",
     "orca:d",
     [](QomGetStateResult& s) {
         healthySata(s);
         s.sataReallocatedBlockCount.value = 10;
     },
     {"smartReallocatedBlockCountValue 10 is at its threshold 10"}},
    {"sata_first_set_at_threshold_fails",
     "v417:d",
     [](QomGetStateResult& s) {
         healthyFirstSetSata(s);
         s.sataThroughputPerformance.value = 27;
         s.sataThroughputPerformance.exceeded = 1;
     },
     {"smartThroughputPerformanceValue 27 is at its threshold 27",
      "smartThroughputPerformanceExceeded is set"}},
    // What GetState does not show of a drive's attribute set does not count: the second set has no
    // throughput or raw read error threshold and flag, the first no volatile memory flag.
    {"sata_second_set_ignores_first_set_fields",
     "orca:d",
     [](QomGetStateResult& s) {
         healthySata(s);
         s.sataThroughputPerformance.value = 26;
         s.sataThroughputPerformance.threshold = 27;
         s.sataThroughputPerformance.exceeded = 1;
         s.sataRawReadErrorRate.value = 2;
         s.sataRawReadErrorRate.exceeded = 1;
     },
     {}},
    {"sata_first_set_ignores_second_set_fields",
     "hbxsata:d",
     [](QomGetStateResult& s) {
         healthyFirstSetSata(s);
         s.sataVolatileMemoryBackupSourceFailureExceeded = 1;
     },
     {}},
    // New firmware waiting for a power cycle: the drive itself is sound (only Failed and Offline fail).
    {"power_cycle_required_passes",
     "gen4sas:d",
     [](QomGetStateResult& s) {
         healthySas(s);
         s.deviceState = 7;
     },
     {}},
    {"not_answering",
     "gen4sas:d",
     [](QomGetStateResult& s) { s.operationResult = 2; },
     {"does not answer: GetState gives Failure"}},
};

class Health : public ::testing::TestWithParam<HealthCase> {};

TEST_P(Health, JudgesTheRecord) {
    const HealthCase& c = GetParam();
    auto state = std::make_shared<QomGetStateResult>();
    state->operationResult = QOM_RESULT_SUCCESS;
    c.set(*state);
    FleetDevice device;
    device.reference = c.reference;
    device.state = state;
    const HealthVerdict verdict = judgeHealth(device, kUserHost);
    EXPECT_EQ(verdict.passed, c.reasons.empty());
    EXPECT_EQ(verdict.reasons, c.reasons);
}

INSTANTIATE_TEST_SUITE_P(Cases, Health, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HealthCase>& info) { return info.param.name; });

TEST(HealthVerdict, AFailedLastDiagnosticFailsAndNoStateIsNoAnswer) {
    FleetDevice device;
    device.reference = "gen4sas:d";
    EXPECT_EQ(judgeHealth(device, kUserHost).reasons,
              std::vector<std::string>{"does not answer: GetState gives NotSet"});
    auto state = std::make_shared<QomGetStateResult>();
    state->operationResult = QOM_RESULT_SUCCESS;
    state->deviceState = 1;
    device.state = state;
    device.lastDiagnostic = QOM_DIAGNOSTIC_FAILED;
    EXPECT_EQ(judgeHealth(device, kUserHost).reasons, std::vector<std::string>{"the last diagnostic failed"});
    device.lastDiagnostic = QOM_DIAGNOSTIC_PASSED;
    EXPECT_TRUE(judgeHealth(device, kUserHost).passed);
}

} // namespace
