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
#include <vector>

namespace {

// One field of a listed device: its name (the JSON field), its column in the text form (null: JSON only) and
// how it is formatted.
struct ListedField {
    const char* name;
    const char* column;
    int (*format)(NameValueVector* vector, const char* name, const FleetDevice& device);
};

int formatText(NameValueVector* vector, const char* name, const std::string& text) {
    return qomFmtString(vector, name, text.c_str(), static_cast<std::uint32_t>(text.size()));
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
}

constexpr const char* kTurboType = "turbo";

constexpr ListedField kFields[] = {
    {"reference", "Reference",
     [](NameValueVector* v, const char* n, const FleetDevice& d) { return formatText(v, n, d.reference); }},
    {"operationResult", nullptr,
     [](NameValueVector* v, const char* n, const FleetDevice& d) {
         return qomFmtOperationResult(v, n, d.infoResult);
     }},
    {"vendorId", "Vendor",
     [](NameValueVector* v, const char* n, const FleetDevice& d) { return formatText(v, n, d.vendorId); }},
    {"productId", "Product",
     [](NameValueVector* v, const char* n, const FleetDevice& d) { return formatText(v, n, d.productId); }},
    {"serialNumber", "Serial number",
     [](NameValueVector* v, const char* n, const FleetDevice& d) {
         return formatText(v, n, d.serialNumber);
     }},
    {"firmwareVersion", "Firmware",
     [](NameValueVector* v, const char* n, const FleetDevice& d) {
         return formatText(v, n, d.firmwareVersion);
     }},
    {"capacityInGB", "GB",
     [](NameValueVector* v, const char* n, const FleetDevice& d) { return qomFmtU32(v, n, d.capacityInGB); }},
    {"capacityBytes", nullptr,
     [](NameValueVector* v, const char* n, const FleetDevice& d) {
         return qomFmtU64(v, n, d.capacityBytes());
     }},
    {"usableCapacityInSectors", nullptr,
     [](NameValueVector* v, const char* n, const FleetDevice& d) {
         return qomFmtU64(v, n, d.usableCapacityInSectors);
     }},
    {"sectorSize", nullptr,
     [](NameValueVector* v, const char* n, const FleetDevice& d) { return qomFmtU32(v, n, d.sectorSize); }},
    {"devicePath", "Device path",
     [](NameValueVector* v, const char* n, const FleetDevice& d) { return formatText(v, n, d.devicePath); }},
    {"logicalPath", "Logical path",
     [](NameValueVector* v, const char* n, const FleetDevice& d) { return formatText(v, n, d.logicalPath); }},
    {"type", "Type",
     [](NameValueVector* v, const char* n, const FleetDevice& d) {
         return d.turbo() ? formatText(v, n, kTurboType) : qomFmtDriveType(v, n, d.driveType);
     }},
    {"connectType", nullptr,
     [](NameValueVector* v, const char* n, const FleetDevice& d) {
         return qomFmtConnectType(v, n, d.connectType);
     }},
    {"drivePrivilege", nullptr,
     [](NameValueVector* v, const char* n, const FleetDevice& d) {
         return qomFmtPrivilege(v, n, d.drivePrivilege);
     }},
    {"members", "Members",
     [](NameValueVector* v, const char* n, const FleetDevice& d) {
         return formatText(v, n, joined(d.members));
     }},
};

// A filter: the argument, the field it compares and whether case matters.
struct ListFilter {
    const char* argument;
    const char* field;
    bool ignoreCase;
};

constexpr ListFilter kFilters[] = {
    {"serialNumber", "serialNumber", false},
    {"product", "productId", true},
    {"firmwareVersion", "firmwareVersion", false},
    {"type", "type", true},
};

const char* valueOf(const NameValueVector* vector, const char* name) {
    for (std::uint32_t i = 0; i < vector->count; ++i) {
        if (std::strcmp(vector->pairs[i].name, name) == 0) {
            return vector->pairs[i].value;
        }
    }
    return "";
}

NameValueVector* fieldsOf(const FleetDevice& device) {
    NameValueVector* vector = nvvNew();
    for (const ListedField& field : kFields) {
        if (vector == nullptr || field.format(vector, field.name, device) == 0) {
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

bool passes(const NameValueVector* fields, const std::vector<GivenFilter>& filters) {
    return std::all_of(filters.begin(), filters.end(), [&](const GivenFilter& given) {
        const char* value = valueOf(fields, given.filter->field);
        return given.filter->ignoreCase ? equalsIgnoringCase(value, given.value)
                                        : std::strcmp(value, given.value) == 0;
    });
}

// The filters given; false (with the message) when type= names no type.
bool readFilters(CommandContext* context, std::vector<GivenFilter>& filters) {
    for (const ListFilter& filter : kFilters) {
        if (const char* value = getArg(context, filter.argument)) {
            filters.push_back({&filter, value});
        }
    }
    for (const GivenFilter& given : filters) {
        if (std::strcmp(given.filter->argument, "type") != 0 || equalsIgnoringCase(given.value, kTurboType)) {
            continue;
        }
        bool known = false;
        for (const NamedValue* entry = qomDriveTypeEnumStrTable; entry->name != nullptr; ++entry) {
            known = known || equalsIgnoringCase(entry->name, given.value);
        }
        if (!known) {
            std::printf("ERROR: type=%s is neither a DriveType (qomcmd help DriveType) nor turbo\n",
                        given.value);
            return false;
        }
    }
    return true;
}

// The text form: a heading and one line per device, columns two spaces apart, "-" for an empty value.
void printTable(const std::vector<NameValueVector*>& rows) {
    std::vector<const ListedField*> columns;
    std::vector<std::size_t> widths;
    for (const ListedField& field : kFields) {
        if (field.column != nullptr) {
            columns.push_back(&field);
            widths.push_back(std::strlen(field.column));
        }
    }
    auto cell = [](const NameValueVector* row, const ListedField* field) {
        const char* value = valueOf(row, field->name);
        return *value == '\0' ? "-" : value;
    };
    for (const NameValueVector* row : rows) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            widths[c] = std::max(widths[c], std::strlen(cell(row, columns[c])));
        }
    }
    auto printLine = [&](auto text) {
        std::string line;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string value = text(c);
            line += value;
            if (c + 1 < columns.size()) {
                line.append(widths[c] - value.size() + 2, ' ');
            }
        }
        std::printf("%s\n", line.c_str());
    };
    printLine([&](std::size_t c) { return std::string(columns[c]->column); });
    for (const NameValueVector* row : rows) {
        printLine([&](std::size_t c) { return std::string(cell(row, columns[c])); });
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
    if (!readFilters(context, filters)) {
        return 2;
    }
    if (context->dryRun) {
        printDryRunPlan(context, "ListDevices", "", {});
        return 0;
    }
    const FleetListing listing = listFleet(QOM_LIST_INFO);
    if (listing.result != QOM_RESULT_SUCCESS) {
        printResultVector(context, "ListDevices", summary(listing.result, 0));
        return 1;
    }
    if (listing.cut) {
        printDiagnostic(context,
                        "the library has no listing of its own: ScanLocal's first %d devices are listed",
                        QOM_SCAN_MAX_DEVICES);
    }
    std::vector<NameValueVector*> rows;
    for (const FleetDevice& device : listing.devices) {
        NameValueVector* fields = fieldsOf(device);
        if (fields != nullptr && passes(fields, filters)) {
            rows.push_back(fields);
        } else {
            nvvDestruct(fields);
        }
    }
    OutputForm& form = outputForm(context);
    if (form.printsText()) {
        printTable(rows);
        std::printf("%zu device%s\n", rows.size(), rows.size() == 1 ? "" : "s");
        for (NameValueVector* row : rows) {
            nvvDestruct(row);
        }
    } else {
        form.results("ListDevices", summary(listing.result, rows.size()));
        for (NameValueVector* row : rows) {
            form.results("ListDevices", row);
        }
    }
    return 0;
}
