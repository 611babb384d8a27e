// ListDevices: every device with its identity, capacity, paths and type, one line each (or one JSON block
// each), from one table of fields that both forms read; filtered by serial number, product, firmware and
// type.
#include "base/Arguments.h"
#include "base/AsciiCase.h"
#include "fleet/FleetCommands.h"
#include "fleet/FleetDevices.h"
#include "output/Output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One field of a listed device: its name (the JSON field), its column in the text form (null: JSON only) and
// its value, appended as the library's formatter of its kind writes it (a name of its table, else the
// number).
struct ListedField {
    const char* name;
    const char* column;
    void (*value)(const FleetDevice& device, std::string& out);
};

void appendNamed(std::string& out, const NamedValue* table, std::uint32_t value) {
    const char* name = nameIn(table, value, nullptr);
    out += name != nullptr ? std::string_view(name) : std::string_view(std::to_string(value));
}

constexpr const char* kTurboType = "turbo";

// Not constexpr: the named-value tables are the library's (a DLL's data on Windows).
const ListedField kFields[] = {
    {"reference", "Reference", [](const FleetDevice& d, std::string& out) { out += d.reference; }},
    {"operationResult", nullptr,
     [](const FleetDevice& d, std::string& out) {
         appendNamed(out, qomOperationResultEnumStrTable, d.infoResult);
     }},
    {"vendorId", "Vendor", [](const FleetDevice& d, std::string& out) { out += d.vendorId; }},
    {"productId", "Product", [](const FleetDevice& d, std::string& out) { out += d.productId; }},
    {"serialNumber", "Serial number", [](const FleetDevice& d, std::string& out) { out += d.serialNumber; }},
    {"firmwareVersion", "Firmware", [](const FleetDevice& d, std::string& out) { out += d.firmwareVersion; }},
    {"capacityInGB", "GB",
     [](const FleetDevice& d, std::string& out) { out += std::to_string(d.capacityInGB); }},
    {"capacityBytes", nullptr, [](const FleetDevice& d, std::string& out) { out += d.capacityBytes(); }},
    {"usableCapacityInSectors", nullptr,
     [](const FleetDevice& d, std::string& out) { out += std::to_string(d.usableCapacityInSectors); }},
    {"sectorSize", nullptr,
     [](const FleetDevice& d, std::string& out) { out += std::to_string(d.sectorSize); }},
    {"devicePath", "Device path", [](const FleetDevice& d, std::string& out) { out += d.devicePath; }},
    {"logicalPath", "Logical path", [](const FleetDevice& d, std::string& out) { out += d.logicalPath; }},
    {"type", "Type",
     [](const FleetDevice& d, std::string& out) {
         if (d.turbo()) {
             out += kTurboType;
         } else {
             appendNamed(out, qomDriveTypeEnumStrTable, d.driveType);
         }
     }},
    {"connectType", nullptr,
     [](const FleetDevice& d, std::string& out) {
         appendNamed(out, qomConnectTypeEnumStrTable, d.connectType);
     }},
    {"drivePrivilege", nullptr,
     [](const FleetDevice& d, std::string& out) {
         appendNamed(out, qomPrivilegeEnumStrTable, d.drivePrivilege);
     }},
    {"members", "Members",
     [](const FleetDevice& d, std::string& out) {
         for (std::size_t i = 0; i < d.members.size(); ++i) {
             out += i == 0 ? "" : ",";
             out += d.members[i];
         }
     }},
};

std::string typeOf(const FleetDevice& device) {
    if (device.turbo()) {
        return kTurboType;
    }
    return device.infoResult == QOM_RESULT_SUCCESS ? nameIn(qomDriveTypeEnumStrTable, device.driveType, "")
                                                   : "";
}

// GetState's deviceState, "" when the device has none (a turbo device) or did not answer.
std::string stateOf(const FleetDevice& device) {
    const bool answered = device.state != nullptr && device.state->operationResult == QOM_RESULT_SUCCESS;
    return answered ? nameIn(qomDeviceStateEnumStrTable, device.state->deviceState, "") : "";
}

// A filter: the argument, what it compares, whether case matters, the names a value must be one of (null:
// any text; its topic in help; a name it takes beyond them) and the listing section it needs.
struct ListFilter {
    const char* argument;
    std::string (*value)(const FleetDevice& device);
    bool ignoreCase;
    const NamedValue* names = nullptr;
    const char* topic = nullptr;
    const char* alsoNamed = nullptr;
    std::uint32_t section = QOM_LIST_INFO;
};

// Not constexpr: the named-value tables are the library's (a DLL's data on Windows).
const ListFilter kFilters[] = {
    {"serialNumber", [](const FleetDevice& d) { return d.serialNumber; }, false},
    {"vendor", [](const FleetDevice& d) { return d.vendorId; }, true},
    {"product", [](const FleetDevice& d) { return d.productId; }, true},
    {"firmwareVersion", [](const FleetDevice& d) { return d.firmwareVersion; }, false},
    {"type", typeOf, true, qomDriveTypeEnumStrTable, "DriveType", kTurboType},
    {"state", stateOf, true, qomDeviceStateEnumStrTable, "DeviceState", nullptr, QOM_LIST_STATE},
};

// A device whose GetInfo failed shows what is known without it (its reference, type when turbo, privilege
// and members) and GetInfo's result; its identity is not a record's zeros.
bool knownWithoutInfo(const ListedField& field, const FleetDevice& device) {
    const std::string_view name = field.name;
    return name == "reference" || name == "operationResult" || name == "drivePrivilege" ||
           name == "members" || (name == "type" && device.turbo());
}

// The fields of a device for the JSON form; a device whose GetInfo failed has those known without it.
NameValueVector* fieldsOf(const FleetDevice& device) {
    NameValueVector* vector = nvvNew();
    for (const ListedField& field : kFields) {
        if (device.infoResult != QOM_RESULT_SUCCESS && !knownWithoutInfo(field, device)) {
            continue;
        }
        std::string value;
        field.value(device, value);
        if (vector == nullptr ||
            qomFmtString(vector, field.name, value.c_str(), static_cast<std::uint32_t>(value.size())) == 0) {
            nvvDestruct(vector);
            return nullptr;
        }
    }
    return vector;
}

struct GivenFilter {
    const ListFilter* filter;
    const char* value;
};

bool passes(const FleetDevice& device, const std::vector<GivenFilter>& filters) {
    return std::all_of(filters.begin(), filters.end(), [&](const GivenFilter& given) {
        const std::string value = given.filter->value(device);
        return given.filter->ignoreCase ? equalsIgnoringCase(value.c_str(), given.value)
                                        : value == given.value;
    });
}

bool isNamed(const ListFilter& filter, const char* value) {
    if (filter.alsoNamed != nullptr && equalsIgnoringCase(value, filter.alsoNamed)) {
        return true;
    }
    for (const NamedValue* entry = filter.names; entry->name != nullptr; ++entry) {
        if (equalsIgnoringCase(entry->name, value)) {
            return true;
        }
    }
    return false;
}

// A name=value word after the subcommand that names no filter: the listing would ignore it and show every
// device, so it is refused (the hint line names the closest filter).
const char* unknownFilter(const CommandContext* context) {
    for (int i = context->subcommandIndex + 1; i < context->wordCount; ++i) {
        const char* word = context->words[i];
        const char* equals = word != nullptr ? std::strchr(word, '=') : nullptr;
        if (equals == nullptr || equals == word) {
            continue;
        }
        const std::string name(word, static_cast<std::size_t>(equals - word));
        if (std::none_of(std::begin(kFilters), std::end(kFilters), [&](const ListFilter& filter) {
                return equalsIgnoringCase(filter.argument, name.c_str());
            })) {
            return word;
        }
    }
    return nullptr;
}

// The filters given and the sections they need; false (with the message) when one is unknown or names no
// value of its table.
bool readFilters(CommandContext* context, std::vector<GivenFilter>& filters, std::uint32_t& sections) {
    for (const ListFilter& filter : kFilters) {
        if (const char* value = getArg(context, filter.argument)) {
            filters.push_back({&filter, value});
            sections |= filter.section;
        }
    }
    if (const char* word = unknownFilter(context)) {
        const std::string name(word, static_cast<std::size_t>(std::strchr(word, '=') - word));
        std::printf("ERROR: %s= is not a filter of ListDevices (serialNumber=, vendor=, product=, "
                    "firmwareVersion=, type=, state=)\n",
                    name.c_str());
        return false;
    }
    for (const GivenFilter& given : filters) {
        const ListFilter& filter = *given.filter;
        if (filter.names == nullptr || isNamed(filter, given.value)) {
            continue;
        }
        if (filter.alsoNamed != nullptr) {
            std::printf("ERROR: %s=%s is neither a %s (qomcmd help %s) nor %s\n", filter.argument,
                        given.value, filter.topic, filter.topic, filter.alsoNamed);
        } else {
            std::printf("ERROR: %s=%s is not a %s (qomcmd help %s)\n", filter.argument, given.value,
                        filter.topic, filter.topic);
        }
        return false;
    }
    return true;
}

// The columns of the text form, in the table's order.
std::vector<const ListedField*> textColumns() {
    std::vector<const ListedField*> columns;
    for (const ListedField& field : kFields) {
        if (field.column != nullptr) {
            columns.push_back(&field);
        }
    }
    return columns;
}

// The lines of the text form: their cells as shown ("-" for an empty value, device text escaped; a device
// whose GetInfo failed shows the result in place of its identity, its other cells empty), all in one text,
// line after line and cell after cell.
class TextLines {
public:
    // Room for the cells of at most lines lines, so that their ends are not copied as they grow.
    TextLines(std::size_t columns, std::size_t lines) : m_columns(columns) {
        m_ends.reserve(columns * lines);
        m_infoFailed.reserve(lines);
    }

    // One device's line.
    void add(const FleetDevice& device, const std::vector<const ListedField*>& columns) {
        const bool infoFailed = device.infoResult != QOM_RESULT_SUCCESS;
        m_infoFailed.push_back(infoFailed);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            m_value.clear();
            if (infoFailed && c == 1) {
                m_text += "GetInfo gives ";
                appendNamed(m_value, qomOperationResultEnumStrTable, device.infoResult);
                appendPrintable(m_text, m_value.c_str());
            } else if (!infoFailed || c == 0 || std::strcmp(columns[c]->name, "members") == 0) {
                columns[c]->value(device, m_value);
                // Text ends at its first NUL, as the library's formatters end it; an empty value shows "-".
                if (m_value.c_str()[0] == '\0') {
                    m_text += '-';
                } else {
                    appendPrintable(m_text, m_value.c_str());
                }
            }
            m_ends.push_back(m_text.size());
        }
    }

    std::size_t size() const { return m_infoFailed.size(); }
    bool infoFailed(std::size_t line) const { return m_infoFailed[line]; }
    std::string_view cell(std::size_t line, std::size_t column) const {
        const std::size_t index = line * m_columns + column;
        const std::size_t begin = index == 0 ? 0 : m_ends[index - 1];
        return std::string_view(m_text).substr(begin, m_ends[index] - begin);
    }

private:
    std::size_t m_columns;
    std::string m_text;
    std::vector<std::size_t> m_ends;
    std::vector<bool> m_infoFailed;
    std::string m_value; // the value of the cell being added
};

// The text form: a heading and one line per device, columns two spaces apart (as wide as a terminal shows
// their text).
void printTable(const TextLines& lines, const std::vector<const ListedField*>& columns) {
    std::vector<std::size_t> widths;
    for (const ListedField* column : columns) {
        widths.push_back(std::strlen(column->column));
    }
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (!lines.infoFailed(l) || c == 0) {
                widths[c] = std::max(widths[c], displayWidth(lines.cell(l, c)));
            }
        }
    }
    // An empty cell (a failed device's identity) leaves its column to a cell before it that is wider than its
    // own (the result), which keeps two spaces before the next cell.
    std::string line;
    auto printLine = [&](auto text) {
        line.clear();
        std::size_t at = 0;
        std::size_t column = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string_view value = text(c);
            if (!value.empty()) {
                column = at > 0 && at + 2 > column ? at + 2 : column;
                line.append(column - at, ' ');
                line += value;
                at = column + displayWidth(value);
            }
            column += widths[c] + 2;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    };
    printLine([&](std::size_t c) { return std::string_view(columns[c]->column); });
    for (std::size_t l = 0; l < lines.size(); ++l) {
        printLine([&](std::size_t c) { return lines.cell(l, c); });
    }
}

NameValueVector* summary(std::uint32_t result, std::size_t count) {
    NameValueVector* vector = nvvNew();
    if (vector != nullptr) {
        qomFmtOperationResult(vector, "operationResult", result);
        if (result == QOM_RESULT_SUCCESS) {
            qomFmtU64(vector, "deviceCount", count);
        }
    }
    return vector;
}

} // namespace

int cmdListDevices(int, char**, CommandContext* context) {
    std::vector<GivenFilter> filters;
    std::uint32_t sections = QOM_LIST_INFO;
    if (!readFilters(context, filters, sections)) {
        return 2;
    }
    if (context->dryRun) {
        printDryRunPlan(context, "ListDevices", "", {});
        return 0;
    }
    const FleetListing listing = listFleet(sections);
    if (listing.result != QOM_RESULT_SUCCESS) {
        printResultVector(context, "ListDevices", summary(listing.result, 0));
        return 1;
    }
    if (listing.cut) {
        printDiagnostic(context,
                        "the library has no listing of its own: ScanLocal's first %d devices are listed",
                        QOM_SCAN_MAX_DEVICES);
    }
    OutputForm& form = outputForm(context);
    std::vector<NameValueVector*> rows;
    const std::vector<const ListedField*> columns = textColumns();
    TextLines lines(columns.size(), form.printsText() ? listing.devices.size() : 0);
    for (const FleetDevice& device : listing.devices) {
        if (!passes(device, filters)) {
            continue;
        }
        if (form.printsText()) {
            lines.add(device, columns);
        } else if (NameValueVector* fields = fieldsOf(device)) {
            rows.push_back(fields);
        }
    }
    if (form.printsText()) {
        printTable(lines, columns);
        std::printf("%zu device%s\n", lines.size(), lines.size() == 1 ? "" : "s");
    } else {
        form.results("ListDevices", summary(listing.result, rows.size()));
        for (NameValueVector* row : rows) {
            form.knownResults("ListDevices", row);
        }
    }
    return 0;
}
