// The SMART values of GetState's record that the fleet subcommands read, and the health verdict over them: a
// device FAILS when it does not answer GetState, when its state is Failed or Offline, when a value is past
// its threshold (a threshold of 0 is none), when the device flags a value or a fault, or when its last
// diagnostic failed. Only what GetState shows of the record counts (a SATA drive's attribute set decides).
#pragma once

#include "fleet/FleetDevices.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Which side of its threshold is bad for a value: Above and Below strictly past it; AtOrBelow for a SATA
// attribute's normalized value, which has failed once it has fallen to its threshold.
enum class BadSide { None, Above, Below, AtOrBelow };
// What a value measures, where it has a unit.
enum class SmartUnit { None, Celsius, Hours, Count };

constexpr std::size_t kNoField = static_cast<std::size_t>(-1);

struct SmartValue {
    const char* name; // GetState's output name
    std::size_t offset;
    bool wide;                   // 64 bits, else 32
    std::size_t thresholdOffset; // kNoField: none
    BadSide bad;
    const char* flag; // the device's own flag for it, or null
    std::size_t flagOffset;
    SmartUnit unit = SmartUnit::None;
};

struct SmartFlag {
    const char* name;
    std::size_t offset;
};

// The values and the fault flags of a device's layout (SATA or SAS-style).
std::span<const SmartValue> smartValues(bool sata);
std::span<const SmartFlag> smartFaults(bool sata);

std::uint64_t readValue(const QomGetStateResult& state, std::size_t offset, bool wide);

// Whether GetState shows the field at the offset of the device's record (kNoField: never), for a host of this
// privilege.
bool shownByGetState(const FleetDevice& device, int hostPrivilege, std::size_t offset);

// A value of the device's layout as GetState shows it, taken once from the record (what is not shown reads
// 0).
struct SmartReading {
    std::uint64_t value = 0;
    std::uint32_t threshold = 0;
    bool valueShown = false;
    bool thresholdShown = false; // the value and its threshold
    bool flagShown = false;      // the device's own flag for the value
    bool flagSet = false;
};

// A fault flag of the layout as GetState shows it.
struct FaultReading {
    bool shown = false;
    bool set = false;
};

// What GetState shows of a single device's values and fault flags, by smartValues and smartFaults; none when
// the device did not answer GetState.
struct SmartReadings {
    std::vector<SmartReading> values;
    std::vector<FaultReading> faults;
};

SmartReadings readSmart(const FleetDevice& device, int hostPrivilege);

struct HealthVerdict {
    bool passed = true;
    std::vector<std::string> reasons;
};

HealthVerdict judgeHealth(const FleetDevice& device, int hostPrivilege);
// The same, from what readSmart gave of the device for the host.
HealthVerdict judgeHealth(const FleetDevice& device, const SmartReadings& readings);
