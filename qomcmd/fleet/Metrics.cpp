// Metrics: every device in the Prometheus text exposition format (version 0.0.4), for node_exporter's
// textfile collector or any scraper: one table of metric families, each written whole (its samples together),
// then the metrics of the run itself. Labels hold only what names a device (its reference, identity and
// paths) or an entry of a fixed table (a SMART attribute); measured values are never labels.
#include "base/Arguments.h"
#include "base/HostPrivilege.h"
#include "base/InventoryDiagnosis.h"
#include "fleet/FleetCommands.h"
#include "fleet/FleetDevices.h"
#include "fleet/HealthVerdict.h"
#include "output/Output.h"
#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr const char* kOperation = "Metrics";
constexpr std::uint64_t kSecondsPerHour = 3600;
// The result of a query the listing should have answered and did not.
constexpr std::uint32_t kNotAsked = QOM_RESULT_NOT_SET;

// A label's name and its value.
using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The exposition's text, handed to write piece by piece as it grows (a listing of many devices is written
// as it is made, not held whole).
class Exposition {
public:
    explicit Exposition(std::function<void(std::string_view)> write) : m_write(std::move(write)) {}

    void sample(std::string_view family, Labels labels, std::string_view value) {
        char* at = labelled(family, labels, value.size());
        at = put(at, value);
        *at++ = '\n';
        m_size = static_cast<std::size_t>(at - m_buffer.data());
    }
    // A count, or a product of device values, written exactly: the format's values are floats, which take
    // any decimal.
    void sample(std::string_view family, Labels labels, unsigned __int128 value) {
        char* at = labelled(family, labels, kMostDecimalDigits);
        at = putDecimal(at, value);
        *at++ = '\n';
        m_size = static_cast<std::size_t>(at - m_buffer.data());
    }
    void heading(const char* family, const char* type, const char* help) {
        const std::string text =
            std::string("# HELP ") + family + ' ' + help + "\n# TYPE " + family + ' ' + type + '\n';
        m_size = static_cast<std::size_t>(put(room(text.size()), text) - m_buffer.data());
    }
    // Hands what is made so far to write.
    void flush() {
        if (m_size != 0) {
            m_write(std::string_view(m_buffer.data(), m_size));
            m_size = 0;
        }
    }

private:
    // Writes the family and its labels, and the space before the value, with room after them for a value of
    // valueSize bytes and the line end; returns where the value goes.
    char* labelled(std::string_view family, Labels labels, std::size_t valueSize) {
        // At most: the family, each label's name, quotes, separator and its value escaped whole, the value.
        std::size_t most = family.size() + 2 + valueSize + 2;
        for (const auto& [name, text] : labels) {
            most += name.size() + 4 + 2 * text.size();
        }
        char* at = room(most);
        at = put(at, family);
        char separator = '{';
        for (const auto& [name, text] : labels) {
            *at++ = separator;
            at = put(at, name);
            *at++ = '=';
            *at++ = '"';
            at = putEscaped(at, text);
            *at++ = '"';
            separator = ',';
        }
        if (labels.size() != 0) {
            *at++ = '}';
        }
        *at++ = ' ';
        return at;
    }
    // Where the next size bytes at most go: after what is made, once a full piece is handed on.
    char* room(std::size_t size) {
        if (m_size + size > m_buffer.size()) {
            flush();
            if (size > m_buffer.size()) {
                m_buffer.resize(size);
            }
        }
        return m_buffer.data() + m_size;
    }
    static char* put(char* at, std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    // Whether one of eight bytes is a backslash, a double quote or a line feed.
    static bool needsEscape(std::uint64_t bytes) {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highs = 0x8080808080808080u;
        const auto hasZero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
        return hasZero(bytes ^ (ones * '\\')) || hasZero(bytes ^ (ones * '"')) ||
               hasZero(bytes ^ (ones * '\n'));
    }
    // A label value as the format writes it: backslash, double quote and line feed escaped. Copied eight
    // bytes at a time up to the first that needs an escape.
    static char* putEscaped(char* at, std::string_view value) {
        const char* from = value.data();
        const char* const end = from + value.size();
        for (std::uint64_t bytes = 0; end - from >= 8; from += 8, at += 8) {
            std::memcpy(&bytes, from, sizeof bytes);
            if (needsEscape(bytes)) {
                break;
            }
            std::memcpy(at, &bytes, sizeof bytes);
        }
        for (; from != end; ++from) {
            const char c = *from;
            if (c == '\\' || c == '"' || c == '\n') {
                *at++ = '\\';
                *at++ = c == '\n' ? 'n' : c;
            } else {
                *at++ = c;
            }
        }
        return at;
    }

    static constexpr std::size_t kPiece = 1 << 18;
    std::function<void(std::string_view)> m_write;
    std::vector<char> m_buffer = std::vector<char>(kPiece);
    std::size_t m_size = 0;
};

// The GetStatistics counters the run writes.
constexpr std::uint64_t QomGetStatisticsResult::*kCounters[] = {
    &QomGetStatisticsResult::readCommands, &QomGetStatisticsResult::writeCommands,
    &QomGetStatisticsResult::readBlocks, &QomGetStatisticsResult::writeBlocks};
enum Counter : std::size_t { ReadCommands, WriteCommands, ReadBlocks, WriteBlocks };

// Items of one kind in blocks of a fixed size that never move, each device's together in one block and the
// devices in the listing's order: the families' passes over every device read them in turn, not scattered
// over the heap, and the blocks grow without copying what they hold.
template <typename Item> class Blocks {
public:
    // Where one device's items lie.
    struct Slice {
        std::size_t block = 0;
        std::size_t begin = 0;
        std::size_t size = 0;
    };

    template <typename Items> Slice append(const Items& items) {
        if (m_blocks.empty() || m_blocks.back().size() + items.size() > m_blocks.back().capacity()) {
            m_blocks.emplace_back().reserve(std::max(kBlockItems, items.size()));
        }
        std::vector<Item>& block = m_blocks.back();
        const Slice slice{m_blocks.size() - 1, block.size(), items.size()};
        block.insert(block.end(), items.data(), items.data() + items.size());
        return slice;
    }
    std::span<const Item> items(const Slice& slice) const {
        return {m_blocks[slice.block].data() + slice.begin, slice.size};
    }

private:
    static constexpr std::size_t kBlockItems = 4096;
    std::vector<std::vector<Item>> m_blocks;
};

// The devices' references and readings.
struct Arena {
    Blocks<char> references;
    Blocks<SmartReading> values;
    Blocks<FaultReading> faults;
};

// What one run knows of a device: its identity, and the few values of its state and statistics records the
// families write, taken once as the device is listed (the records are dropped then).
struct Judged {
    const FleetDevice* device = nullptr; // set once the listing is whole
    const Arena* arena = nullptr;
    Blocks<char>::Slice referenceAt;
    Blocks<SmartReading>::Slice valuesAt; // by smartValues(sata), when GetState answered
    Blocks<FaultReading>::Slice faultsAt; // by smartFaults(sata), likewise
    bool passed = true;                   // the health verdict of a single device
    std::size_t reasons = 0;
    bool answered = false; // GetState answered (single devices)
    std::uint32_t stateResult = kNotAsked;
    bool statisticsAsked = false;
    std::uint32_t statisticsResult = kNotAsked;
    std::uint64_t counters[std::size(kCounters)] = {};

    std::string_view reference() const {
        const std::span<const char> text = arena->references.items(referenceAt);
        return std::string_view(text.data(), text.size());
    }
    std::span<const SmartReading> values() const { return arena->values.items(valuesAt); }
    std::span<const FaultReading> faults() const { return arena->faults.items(faultsAt); }
};

Judged judge(const FleetDevice& device, int hostPrivilege, Arena& arena) {
    Judged judged;
    judged.arena = &arena;
    const SmartReadings readings = readSmart(device, hostPrivilege);
    if (!device.turbo()) {
        const HealthVerdict verdict = judgeHealth(device, readings);
        judged.passed = verdict.passed;
        judged.reasons = verdict.reasons.size();
    }
    judged.referenceAt = arena.references.append(device.reference);
    judged.valuesAt = arena.values.append(readings.values);
    judged.faultsAt = arena.faults.append(readings.faults);
    judged.answered = device.state != nullptr && device.state->operationResult == QOM_RESULT_SUCCESS;
    judged.stateResult = device.state != nullptr ? device.state->operationResult : kNotAsked;
    if (device.statistics != nullptr) {
        judged.statisticsAsked = true;
        judged.statisticsResult = device.statistics->operationResult;
        for (std::size_t i = 0; i < std::size(kCounters); ++i) {
            judged.counters[i] = (*device.statistics).*kCounters[i];
        }
    }
    return judged;
}

// A family of per-device samples: its name, type, help and what it writes for one device.
struct DeviceFamily {
    const char* name;
    const char* type;
    const char* help;
    void (*write)(Exposition& out, std::string_view name, const Judged& judged);
};

void writeSmart(Exposition& out, std::string_view name, const Judged& judged, bool thresholds) {
    const std::span<const SmartValue> values = smartValues(judged.device->sata());
    for (std::size_t i = 0; i < judged.values().size(); ++i) {
        const SmartReading& reading = judged.values()[i];
        if (thresholds ? reading.thresholdShown : reading.valueShown) {
            out.sample(name, {{"device", judged.reference()}, {"attribute", values[i].name}},
                       thresholds ? reading.threshold : reading.value);
        }
    }
}

// The first value of the layout that has the unit and that GetState shows, when the device answered.
void writeUnit(Exposition& out, std::string_view name, const Judged& judged, SmartUnit unit,
               std::uint64_t scale) {
    const std::span<const SmartValue> values = smartValues(judged.device->sata());
    for (std::size_t i = 0; i < judged.values().size(); ++i) {
        if (values[i].unit == unit && judged.values()[i].valueShown) {
            const unsigned __int128 reading = judged.values()[i].value;
            out.sample(name, {{"device", judged.reference()}}, reading * scale);
            return;
        }
    }
}

// The family of one GetStatistics counter: a sample for each device whose statistics were read.
template <Counter counter> void writeStatistic(Exposition& out, std::string_view name, const Judged& judged) {
    if (judged.statisticsAsked && judged.statisticsResult == QOM_RESULT_SUCCESS) {
        out.sample(name, {{"device", judged.reference()}}, judged.counters[counter]);
    }
}

// The queries a device was asked and what each gave: GetInfo of every device, GetState and GetStatistics of
// a single one (null when it was not asked).
struct Query {
    const char* name;
    const std::uint32_t* (*result)(const Judged& judged);
};

constexpr Query kQueries[] = {
    {"GetInfo", [](const Judged& j) -> const std::uint32_t* { return &j.device->infoResult; }},
    {"GetState",
     [](const Judged& j) -> const std::uint32_t* { return j.device->turbo() ? nullptr : &j.stateResult; }},
    {"GetStatistics",
     [](const Judged& j) -> const std::uint32_t* {
         return j.statisticsAsked ? &j.statisticsResult : nullptr;
     }},
};

// Whether a query of the device failed.
bool anyQueryFailed(const Judged& judged) {
    for (const Query& query : kQueries) {
        const std::uint32_t* result = query.result(judged);
        if (result != nullptr && *result != QOM_RESULT_SUCCESS) {
            return true;
        }
    }
    return false;
}

constexpr DeviceFamily kDeviceFamilies[] = {
    {"qomcmd_device_info", "gauge", "Identity of a device (always 1).",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         const FleetDevice& d = *judged.device;
         out.sample(name,
                    {{"device", judged.reference()},
                     {"vendor", d.vendorId},
                     {"product", d.productId},
                     {"serial", d.serialNumber},
                     {"type", d.turbo() ? "turbo" : nameIn(qomDriveTypeEnumStrTable, d.driveType, "unknown")},
                     {"connect", nameIn(qomConnectTypeEnumStrTable, d.connectType, "unknown")},
                     {"device_path", d.devicePath},
                     {"logical_path", d.logicalPath}},
                    1);
     }},
    {"qomcmd_device_firmware_info", "gauge", "Firmware version of a device (always 1).",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         out.sample(
             name, {{"device", judged.reference()}, {"firmware_version", judged.device->firmwareVersion}}, 1);
     }},
    {"qomcmd_device_turbo_member_info", "gauge", "A member of a turbo device (always 1).",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         for (const std::string& member : judged.device->members) {
             out.sample(name, {{"device", judged.reference()}, {"member", member}}, 1);
         }
     }},
    {"qomcmd_device_capacity_bytes", "gauge", "Usable capacity of a device in bytes.",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         if (judged.device->infoResult == QOM_RESULT_SUCCESS) {
             out.sample(name, {{"device", judged.reference()}}, judged.device->capacityBytes());
         }
     }},
    {"qomcmd_device_sector_size_bytes", "gauge", "Sector size of a device in bytes.",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         if (judged.device->infoResult == QOM_RESULT_SUCCESS) {
             out.sample(name, {{"device", judged.reference()}}, judged.device->sectorSize);
         }
     }},
    {"qomcmd_device_drive_privilege", "gauge",
     "Privilege level of a device of its own (1 user to 4 factory; 0: the host's applies).",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         out.sample(name, {{"device", judged.reference()}}, judged.device->drivePrivilege);
     }},
    {"qomcmd_device_up", "gauge", "Whether a single device answered GetState (1) or not (0).",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         if (!judged.device->turbo()) {
             out.sample(name, {{"device", judged.reference()}}, judged.answered ? 1 : 0);
         }
     }},
    {"qomcmd_device_health_passed", "gauge",
     "Health verdict of a single device: 1 PASSED, 0 FAILED (qomcmd GetHealth says why).",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         if (!judged.device->turbo()) {
             out.sample(name, {{"device", judged.reference()}}, judged.passed ? 1 : 0);
         }
     }},
    {"qomcmd_device_health_reasons", "gauge", "Number of reasons a single device FAILED its health verdict.",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         if (!judged.device->turbo()) {
             out.sample(name, {{"device", judged.reference()}}, judged.reasons);
         }
     }},
    {"qomcmd_device_temperature_celsius", "gauge", "Temperature of a device in degrees Celsius.",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         writeUnit(out, name, judged, SmartUnit::Celsius, 1);
     }},
    {"qomcmd_device_power_on_seconds_total", "counter", "Time a device has been powered on, in seconds.",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         writeUnit(out, name, judged, SmartUnit::Hours, kSecondsPerHour);
     }},
    {"qomcmd_device_power_cycles_total", "counter", "Power cycles of a device.",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         writeUnit(out, name, judged, SmartUnit::Count, 1);
     }},
    {"qomcmd_device_smart_value", "gauge", "SMART value of a device, by GetState's attribute name.",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         writeSmart(out, name, judged, false);
     }},
    {"qomcmd_device_smart_threshold", "gauge",
     "Threshold of a SMART value of a device, by GetState's attribute name (0: none).",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         writeSmart(out, name, judged, true);
     }},
    {"qomcmd_device_smart_flag", "gauge",
     "A SMART flag of a device (a value past its threshold, a fault): 1 set, 0 clear.",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         const FleetDevice& device = *judged.device;
         const std::span<const SmartValue> values = smartValues(device.sata());
         for (std::size_t i = 0; i < judged.values().size(); ++i) {
             if (judged.values()[i].flagShown) {
                 out.sample(name, {{"device", judged.reference()}, {"flag", values[i].flag}},
                            judged.values()[i].flagSet ? 1 : 0);
             }
         }
         const std::span<const SmartFlag> faults = smartFaults(device.sata());
         for (std::size_t i = 0; i < judged.faults().size(); ++i) {
             if (judged.faults()[i].shown) {
                 out.sample(name, {{"device", judged.reference()}, {"flag", faults[i].name}},
                            judged.faults()[i].set ? 1 : 0);
             }
         }
     }},
    {"qomcmd_device_read_commands_total", "counter", "Read commands of a single device (GetStatistics).",
     writeStatistic<ReadCommands>},
    {"qomcmd_device_write_commands_total", "counter", "Write commands of a single device (GetStatistics).",
     writeStatistic<WriteCommands>},
    {"qomcmd_device_read_blocks_total", "counter", "Blocks read from a single device (GetStatistics).",
     writeStatistic<ReadBlocks>},
    {"qomcmd_device_write_blocks_total", "counter", "Blocks written to a single device (GetStatistics).",
     writeStatistic<WriteBlocks>},
    {"qomcmd_device_query_failed", "gauge",
     "A query of a device that failed, with its result (always 1; absent when the query answered).",
     [](Exposition& out, std::string_view name, const Judged& judged) {
         for (const Query& query : kQueries) {
             const std::uint32_t* result = query.result(judged);
             if (result != nullptr && *result != QOM_RESULT_SUCCESS) {
                 out.sample(name,
                            {{"device", judged.reference()},
                             {"query", query.name},
                             {"result", qomOperationResultToString(*result)}},
                            1);
             }
         }
     }},
};

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// The devices, then the run: its outcome, duration, devices and errors (devices that did not answer, or the
// listing itself when the library could not read its inventory).
void expose(Exposition& out, const FleetListing& listing, const std::deque<Judged>& judged,
            std::chrono::steady_clock::time_point start) {
    for (const DeviceFamily& family : kDeviceFamilies) {
        const std::string_view name = family.name;
        out.heading(family.name, family.type, family.help);
        for (const Judged& device : judged) {
            family.write(out, name, device);
        }
    }
    std::size_t errors = listing.result == QOM_RESULT_SUCCESS ? 0 : 1;
    for (const Judged& device : judged) {
        errors += anyQueryFailed(device) ? 1 : 0;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.heading("qomcmd_run_success", "gauge", "Whether the library could list the devices (1) or not (0).");
    out.sample("qomcmd_run_success", {}, listing.result == QOM_RESULT_SUCCESS ? 1 : 0);
    out.heading("qomcmd_run_duration_seconds", "gauge",
                "Time the run took to gather the metrics, in seconds.");
    out.sample("qomcmd_run_duration_seconds", {}, seconds(elapsed));
    out.heading("qomcmd_run_devices", "gauge", "Devices the run listed, turbo devices included.");
    out.sample("qomcmd_run_devices", {}, judged.size());
    out.heading("qomcmd_run_errors", "gauge",
                "Devices that did not answer, and a listing that failed, in the run.");
    out.sample("qomcmd_run_errors", {}, errors);
    out.heading("qomcmd_run_timestamp_seconds", "gauge", "When the run ended, in seconds since the epoch.");
    out.sample("qomcmd_run_timestamp_seconds", {}, static_cast<std::uint64_t>(std::time(nullptr)));
    out.flush();
}

// Writes what expose makes to the named file (a new file renamed into place, once it is whole), or to
// standard output.
int writeExposition(CommandContext* context, const char* filename,
                    const std::function<void(Exposition&)>& expose) {
    if (filename == nullptr) {
        // The format's lines end in LF on every system: no CR LF from a Windows C runtime's text mode.
        std::fflush(stdout);
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        Exposition out([](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
        expose(out);
        return 0;
    }
    vrk::platform::OutputFile file;
    bool written = file.open(filename);
    if (written) {
        Exposition out([&](std::string_view piece) { written = written && file.write(piece); });
        expose(out);
    }
    written = written && file.commit();
    if (!written) {
        std::printf("ERROR cannot write metrics file '%s'\n", filename);
        printDiagnostic(context, "cannot write metrics file '%s': %s", filename,
                        file.reason().empty() ? "the file could not be written whole"
                                              : file.reason().c_str());
        printStatusLine(context, kOperation, QOM_RESULT_FILE_ERROR);
        return 1;
    }
    std::printf("Created metrics file '%s'\n", filename);
    reportFileWritten(context, filename);
    printStatusLine(context, kOperation, QOM_RESULT_SUCCESS);
    return 0;
}

} // namespace

int cmdMetrics(int, char**, CommandContext* context) {
    const auto start = std::chrono::steady_clock::now();
    const char* filename = getArg(context, "filename");
    if (filename != nullptr && *filename == '\0') {
        std::printf("ERROR filename= names no file\n");
        return 2;
    }
    if (context->dryRun) {
        printDryRunPlan(context, kOperation, "", {});
        return 0;
    }
    // Each device is judged as it is listed, and its state and statistics records dropped then.
    const int privilege = hostPrivilege();
    std::deque<Judged> judged;
    Arena arena;
    const FleetListing listing =
        listFleet(QOM_LIST_INFO | QOM_LIST_STATE | QOM_LIST_STATISTICS, [&](FleetDevice& device) {
            judged.push_back(judge(device, privilege, arena));
            device.state.reset();
            device.statistics.reset();
        });
    for (std::size_t i = 0; i < judged.size(); ++i) {
        judged[i].device = &listing.devices[i];
    }
    if (listing.result != QOM_RESULT_SUCCESS) {
        const std::string reason = diagnoseInventory(listing.result);
        printDiagnostic(context, "no device is measured: the listing gives %s%s%s",
                        qomOperationResultToString(listing.result), reason.empty() ? "" : "; ",
                        reason.c_str());
    }
    if (listing.cut) {
        printDiagnostic(context,
                        "the library has no listing of its own: ScanLocal's first %d devices are measured",
                        QOM_SCAN_MAX_DEVICES);
    }
    const int written =
        writeExposition(context, filename, [&](Exposition& out) { expose(out, listing, judged, start); });
    return written != 0 ? written : (listing.result == QOM_RESULT_SUCCESS ? 0 : 1);
}
