// The SMART value tables and the health verdict (see HealthVerdict.h).
#include "fleet/HealthVerdict.h"

#include "output/Printers.h"

#include <cstddef>
#include <cstring>

namespace {

using S = QomGetStateResult;

// The tables hold byte offsets, not member pointers, so that fields of different widths and nested
// structures fit one row type, and the same offset serves readValue and the test whether GetState
// shows the field.
#define AT(field) offsetof(S, field)
#define SATA_VALUE(attribute) (offsetof(S, attribute) + offsetof(QomSataAttribute, value))
#define SATA_FLAGGED(attribute, part) (offsetof(S, attribute) + offsetof(QomSataFlaggedAttribute, part))

// Each row gives the name, the value's offset, whether it is 64 bits wide, its threshold's offset,
// the bad side, the flag's name and offset, and sometimes a unit. The wide mark must match the
// field: readValue would otherwise take half of it or run into the next one. Rows with kNoField
// and no flag are read but cannot fail a device. The order of the rows is the order of the
// reasons.
constexpr SmartValue kSasValues[] = {
    {"smartReadErrorsRate", AT(smartReadErrorsRate), false, AT(smartReadErrorRateThreshold), BadSide::Above,
     "smartReadErrorsExceeded", AT(smartReadErrorsExceeded)},
    {"smartWriteErrorsRate", AT(smartWriteErrorsRate), false, AT(smartWriteErrorRateThreshold),
     BadSide::Above, "smartWriteErrorsExceeded", AT(smartWriteErrorsExceeded)},
    {"smartEccCorrectionRate", AT(smartEccCorrectionRate), false, AT(smartEccCorrectionThreshold),
     BadSide::Above, "smartEccCorrectionExceeded", AT(smartEccCorrectionExceeded)},
    {"smartEraseErrorRate", AT(smartEraseErrorRate), false, AT(smartEraseErrorRateThreshold), BadSide::Above,
     "smartEraseErrorExceeded", AT(smartEraseErrorExceeded)},
    {"smartTemperature", AT(smartTemperature), false, AT(smartTemperatureThreshold), BadSide::Above,
     "smartTemperatureExceeded", AT(smartTemperatureExceeded), SmartUnit::Celsius},
    {"smartFreeBlocksPercentage", AT(smartFreeBlocksPercentage), false, AT(smartLowFreepagesThreshold),
     BadSide::Below, "smartFreeBlocksPercentageExceeded", AT(smartFreeBlocksPercentageExceeded)},
    {"estimatedRemainingLifePercentage", AT(estimatedRemainingLifePercentage), false,
     AT(estimatedRemainingLifeThreshold), BadSide::Below, "estimatedRemainingLifeExceeded",
     AT(estimatedRemainingLifeExceeded)},
    {"smartPowerOnHours", AT(smartPowerOnHours), false, kNoField, BadSide::None, nullptr, kNoField,
     SmartUnit::Hours},
    {"smartPowerCycleCount", AT(smartPowerCycleCount), false, kNoField, BadSide::None, nullptr, kNoField,
     SmartUnit::Count},
    {"smartTranslationTableRebuildCount", AT(smartTranslationTableRebuildCount), false, kNoField,
     BadSide::None, nullptr, kNoField},
    {"highestEraseCount", AT(highestEraseCount), true, kNoField, BadSide::None, nullptr, kNoField},
};

// Faults that stand alone, with no value or threshold: any reading but 0 fails the device.
constexpr SmartFlag kSasFaults[] = {
    {"smartPowerBackupConditionFault", AT(smartPowerBackupConditionFault)},
    {"smartTranslationTableRebuildRequired", AT(smartTranslationTableRebuildRequired)},
    {"smartRomCheckFault", AT(smartRomCheckFault)},
    {"smartWrongFirmwareFault", AT(smartWrongFirmwareFault)},
    {"smartFlashDieMoreThanHalfBadFault", AT(smartFlashDieMoreThanHalfBadFault)},
};

// A row for an attribute that is only read: with no threshold and no flag it never adds a reason
// to the verdict.
#define SATA_PLAIN(name, attribute)                                                                          \
    { name, SATA_VALUE(attribute), false, kNoField, BadSide::None, nullptr, kNoField }

// A SATA attribute's normalized value falls as it wears: at or below its threshold it has failed.
constexpr SmartValue kSataValues[] = {
    {"smartRawReadErrorRateValue", SATA_FLAGGED(sataRawReadErrorRate, value), false,
     SATA_FLAGGED(sataRawReadErrorRate, threshold), BadSide::AtOrBelow, "smartRawReadErrorRateExceeded",
     SATA_FLAGGED(sataRawReadErrorRate, exceeded)},
    {"smartThroughputPerformanceValue", SATA_FLAGGED(sataThroughputPerformance, value), false,
     SATA_FLAGGED(sataThroughputPerformance, threshold), BadSide::AtOrBelow,
     "smartThroughputPerformanceExceeded", SATA_FLAGGED(sataThroughputPerformance, exceeded)},
    {"smartReallocatedBlockCountValue", SATA_FLAGGED(sataReallocatedBlockCount, value), false,
     SATA_FLAGGED(sataReallocatedBlockCount, threshold), BadSide::AtOrBelow,
     "smartReallocatedBlockCountExceeded", SATA_FLAGGED(sataReallocatedBlockCount, exceeded)},
    {"smartVolatileMemoryBackupSourceFailureValue", AT(sataVolatileMemoryBackupSourceFailureValue), false,
     kNoField, BadSide::None, "smartVolatileMemoryBackupSourceFailureExceeded",
     AT(sataVolatileMemoryBackupSourceFailureExceeded)},
    {"smartPowerOnHoursPercentage", AT(sataPowerOnHoursPercentage), false, kNoField, BadSide::None, nullptr,
     kNoField},
    {"smartPowerOnHours", AT(sataPowerOnHours), true, kNoField, BadSide::None, nullptr, kNoField,
     SmartUnit::Hours},
    {"smartPowerCycleCount", AT(sataPowerCycleCount), true, kNoField, BadSide::None, nullptr, kNoField,
     SmartUnit::Count},
    SATA_PLAIN("smartSoftReadErrorRateValue", sataSoftReadErrorRate),
    SATA_PLAIN("smartEraseCountValue", sataEraseCount),
    SATA_PLAIN("smartRecoveryEventCountValue", sataRecoveryEventCount),
    SATA_PLAIN("smartFirmwareLogicTrapCountValue", sataFirmwareLogicTrapCount),
    SATA_PLAIN("smartWearLevelingCountValue", sataWearLevelingCount),
    SATA_PLAIN("smartUnexpectedPowerLossValue", sataUnexpectedPowerLoss),
    SATA_PLAIN("smartReservedBlockCountValue", sataReservedBlockCount),
    SATA_PLAIN("smartProgramFailCountValue", sataProgramFailCount),
    SATA_PLAIN("smartEraseFailCountValue", sataEraseFailCount),
    SATA_PLAIN("smartRuntimeBadBlockValue", sataRuntimeBadBlock),
    SATA_PLAIN("smartEndotendErrorDetectionValue", sataEndotendErrorDetection),
    SATA_PLAIN("smartUncorrectableErrorCountValue", sataUncorrectableErrorCount),
    SATA_PLAIN("smartReportedUncorrectableErrorsValue", sataReportedUncorrectableErrors),
    SATA_PLAIN("smartCommandTimeoutValue", sataCommandTimeout),
    {"smartCurrentTemperatureValue", SATA_VALUE(sataCurrentTemperature), false, kNoField, BadSide::None,
     nullptr, kNoField, SmartUnit::Celsius},
    SATA_PLAIN("smartCorrectableErrorCountValue", sataCorrectableErrorCount),
    SATA_PLAIN("smartReadRetryRateValue", sataReadRetryRate),
    SATA_PLAIN("smartOfflineSurfaceScanValue", sataOfflineSurfaceScan),
    SATA_PLAIN("smartUDMACRCErrorCountValue", sataUDMACRCErrorCount),
    SATA_PLAIN("smartWriteCountValue", sataWriteCount),
    SATA_PLAIN("smartSsdLifeRemainingValue", sataSsdLifeRemaining),
    SATA_PLAIN("smartLinkErrorEventsValue", sataLinkErrorEvents),
    SATA_PLAIN("smartHostBlocksWrittenValue", sataHostBlocksWritten),
    SATA_PLAIN("smartHostBlocksReadValue", sataHostBlocksRead),
    {"estimatedRemainingLifePercentage", AT(estimatedRemainingLifePercentage), false, kNoField, BadSide::None,
     nullptr, kNoField},
};

#undef SATA_PLAIN
#undef SATA_FLAGGED
#undef SATA_VALUE
#undef AT

// DeviceState values of a device that has failed or is gone: Failed and Offline.
constexpr std::uint32_t kBadDeviceStates[] = {5, 6};

// A threshold of 0 counts as none set, so nothing is past it. Against a threshold of 10, Above
// fails from 11, Below fails from 9 down, and AtOrBelow fails at 10 already. BadSide::None fails
// at no reading.
bool pastThreshold(const SmartValue& value, std::uint64_t reading, std::uint64_t threshold) {
    return threshold != 0 && ((value.bad == BadSide::Above && reading > threshold) ||
                              (value.bad == BadSide::Below && reading < threshold) ||
                              (value.bad == BadSide::AtOrBelow && reading <= threshold));
}

// How a value stands past its threshold, for the reason.
const char* standing(BadSide side, std::uint64_t reading, std::uint64_t threshold) {
    // Meant for a reading pastThreshold has accepted, so the side alone settles "is above".
    // Equality can then come only from AtOrBelow: 10 against 10 "is at", 9 "is below".
    if (side == BadSide::Above) {
        return "is above";
    }
    return reading == threshold ? "is at" : "is below";
}

} // namespace

// The spans view constant tables that live as long as the program. Readings are matched to rows by
// index, so a reader must ask with the same sata value the readings were made with.
std::span<const SmartValue> smartValues(bool sata) {
    return sata ? std::span<const SmartValue>(kSataValues) : std::span<const SmartValue>(kSasValues);
}

std::span<const SmartFlag> smartFaults(bool sata) {
    // SATA drives have no separate fault fields here, so their span is empty and the loops over it
    // do nothing.
    return sata ? std::span<const SmartFlag>() : std::span<const SmartFlag>(kSasFaults);
}

// The bytes are copied, not read through a cast pointer, which keeps clear of alignment and
// aliasing rules. A narrow field is read as 32 bits and widened with zeros. The offset is not
// checked: callers pass only one that shownByGetState has accepted, which rules out kNoField.
std::uint64_t readValue(const QomGetStateResult& state, std::size_t offset, bool wide) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&state) + offset;
    if (wide) {
        std::uint64_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The tests run in this order so that stateShowsField gets neither a null record nor kNoField.
bool shownByGetState(const FleetDevice& device, int hostPrivilege, std::size_t offset) {
    return device.state != nullptr && offset != kNoField &&
           stateShowsField(device.state.get(), device.sata(), hostPrivilege, offset);
}

// Gives one reading per row of smartValues and one per smartFaults, in their order, including
// those not shown; judgeHealth pairs them by index. Without a successful GetState both lists stay
// empty.
SmartReadings readSmart(const FleetDevice& device, int hostPrivilege) {
    SmartReadings readings;
    if (device.state == nullptr || device.state->operationResult != QOM_RESULT_SUCCESS) {
        return readings;
    }
    const QomGetStateResult& state = *device.state;
    const auto shown = [&](std::size_t offset) { return shownByGetState(device, hostPrivilege, offset); };
    readings.values.reserve(smartValues(device.sata()).size());
    readings.faults.reserve(smartFaults(device.sata()).size());
    for (const SmartValue& value : smartValues(device.sata())) {
        SmartReading& reading = readings.values.emplace_back();
        reading.valueShown = shown(value.offset);
        // A threshold counts as shown only together with its value, so judgeHealth can test
        // thresholdShown alone and be sure that both numbers were read.
        reading.thresholdShown = reading.valueShown && shown(value.thresholdOffset);
        // The flag does not depend on the value being shown. A row without a flag name never has
        // its flag shown, which keeps judgeHealth from building a text out of a null name.
        reading.flagShown = value.flag != nullptr && shown(value.flagOffset);
        if (reading.valueShown) {
            reading.value = readValue(state, value.offset, value.wide);
        }
        if (reading.thresholdShown) {
            // Read as a narrow field, the threshold always fits 32 bits and the cast loses
            // nothing.
            reading.threshold = static_cast<std::uint32_t>(readValue(state, value.thresholdOffset, false));
        }
        reading.flagSet = reading.flagShown && readValue(state, value.flagOffset, false) != 0;
    }
    for (const SmartFlag& fault : smartFaults(device.sata())) {
        const bool isShown = shown(fault.offset);
        // A fault that is not shown is still added, as not set; skipping it would shift the later
        // ones onto wrong names.
        readings.faults.push_back({isShown, isShown && readValue(state, fault.offset, false) != 0});
    }
    return readings;
}

HealthVerdict judgeHealth(const FleetDevice& device, int hostPrivilege) {
    return judgeHealth(device, readSmart(device, hostPrivilege));
}

// The judgement itself, for a caller that already holds the readings; they must come from
// readSmart on this same device. The checks do not stop at the first failure, so the reasons list
// all that was found, in a fixed order: device state, values with their flags, faults, last
// diagnostic.
HealthVerdict judgeHealth(const FleetDevice& device, const SmartReadings& readings) {
    HealthVerdict verdict;
    auto fail = [&](std::string reason) {
        verdict.passed = false;
        verdict.reasons.push_back(std::move(reason));
    };
    // Without an answer there is nothing further to judge, so this is the one reason given and the
    // last diagnostic is not looked at. A missing record is reported as QOM_RESULT_NOT_SET.
    if (device.state == nullptr || device.state->operationResult != QOM_RESULT_SUCCESS) {
        const std::uint32_t code =
            device.state != nullptr ? device.state->operationResult : std::uint32_t(QOM_RESULT_NOT_SET);
        fail(std::string("does not answer: GetState gives ") + qomOperationResultToString(code));
        return verdict;
    }
    for (const std::uint32_t bad : kBadDeviceStates) {
        if (device.state->deviceState == bad) {
            fail(std::string("deviceState is ") + nameIn(qomDeviceStateEnumStrTable, bad, "?"));
        }
    }
    const bool sata = device.sata();
    const std::span<const SmartValue> values = smartValues(sata);
    // Bounded by both lists: readings that are empty or shorter than the table are judged as far
    // as they go.
    for (std::size_t i = 0; i < values.size() && i < readings.values.size(); ++i) {
        const SmartValue& value = values[i];
        const SmartReading& reading = readings.values[i];
        // A temperature of 72 with a threshold of 70 gives "smartTemperature 72 is above its
        // threshold 70".
        if (reading.thresholdShown && pastThreshold(value, reading.value, reading.threshold)) {
            fail(std::string(value.name) + " " + std::to_string(reading.value) + " " +
                 standing(value.bad, reading.value, reading.threshold) + " its threshold " +
                 std::to_string(reading.threshold));
        }
        // Tested apart from the threshold: the drive may set its flag where the numbers look good
        // or are not shown, and one value can give two reasons.
        if (reading.flagSet) {
            fail(std::string(value.flag) + " is set");
        }
    }
    const std::span<const SmartFlag> faults = smartFaults(sata);
    for (std::size_t i = 0; i < faults.size() && i < readings.faults.size(); ++i) {
        if (readings.faults[i].set) {
            fail(std::string(faults[i].name) + " is set");
        }
    }
    // Where the library does not report the last diagnostic, the field keeps QOM_DIAGNOSTIC_NONE
    // and this adds nothing.
    if (device.lastDiagnostic == QOM_DIAGNOSTIC_FAILED) {
        fail("the last diagnostic failed");
    }
    return verdict;
}
