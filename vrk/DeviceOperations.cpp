// The device operations: each one's own step on the simulated device's state.

#include "DeviceOperation.h"
#include "DeviceRecords.h"
#include "FirmwareImage.h"
#include "grant/Grant.h"
#include "Log.h"
#include "NamedValues.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vrk {

// Carries out the device operations of the C interface on devices kept as JSON in the inventory.
// Each exported function passes its name and a step to runDeviceOperation, which finds the target
// and has runStep wrap the step in checks, injected failures, rollback and trace. A step that
// edits the JSON must also see to it that changed() is called, directly or through a helper such
// as setKnob. Steps may run twice, so effects outside the JSON must bear repeating. Text leaves
// the fixed-size fields through fieldText, which stops at the first NUL or at the field's end, so
// an unterminated field is fine.
std::string fieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// Clears the whole field first, so no old bytes remain and the text always ends in NUL: 20
// characters into a 16-byte field keep 15. The size must be at least 1, or size - 1 would wrap.
void copyText(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The order counts: capability first, then the injected delay and failure, then the step, and the
// trace last. A refusal or an injected failure returns early, so it neither runs the step nor
// appears in the trace.
uint32_t runStep(const char* operation, Device& device, const std::function<uint32_t()>& step) {
    const OperationRule* rule = operationRule(operation);
    // An operation without a rule is open to every privilege and family.
    if (rule) {
        uint32_t capability = capabilityOf(*rule, device.privilege, &device.json, device.inventory);
        if (capability == QOM_CAPABILITY_NOT_PRIVILEGED) {
            return QOM_RESULT_PRIVILEGE_DENIED;
        }
        if (capability != QOM_CAPABILITY_AVAILABLE) {
            return QOM_RESULT_NOT_SUPPORTED;
        }
    }
    InjectedFailure failure = injectedFailure(device.json, operation);
    // A delay also applies when no failure code is injected. One kind is left with the session for
    // its rename, the other is spent here, before the step.
    if (failure.delayMilliseconds && failure.delayBeforeRename) {
        device.inventory.pauseBeforeRename(failure.delayMilliseconds);
    } else if (failure.delayMilliseconds) {
        device.inventory.pause(failure.delayMilliseconds);
    }
    // Zero means that no failure is injected. With both a delay and a code, the pause comes first
    // and the code is returned after it.
    if (failure.result) {
        return failure.result;
    }
    // A step that fails leaves the device as it was.
    Json before = device.json;
    uint32_t code = step();
    if (code != QOM_RESULT_SUCCESS) {
        // Steps may edit before they refuse: WriteConfig stores the image and the new identity
        // before it checks their combined length, and relies on this to undo them.
        device.json = before;
    }
    // The trace records every command the device receives, but not the trace commands themselves nor the
    // question of the drive's privilege, which qomcmd asks before every command (a dry run included) and
    // which would otherwise make every run, even one that changes nothing, rewrite the inventory.
    bool traced = std::strcmp(operation, "StartTrace") != 0 && std::strcmp(operation, "FinishTrace") != 0 &&
                  std::strcmp(operation, "GetDrivePrivilege") != 0;
    if (traced && device.json.value("tracing", false)) {
        // This comes after the rollback, which would otherwise wipe the new line. Failed steps are
        // therefore traced too, each line giving the operation, the device reference and the name
        // of the result.
        device.json["trace"] = device.json.value("trace", std::string()) + operation + " " +
                               referenceOf(device.json) + " " + qomOperationResultToString(code) + "\n";
        // Marked apart from changed(), since commands that only read, such as GetInfo, also add a
        // line to a running trace.
        device.inventory.markTraced();
    }
    return code;
}

namespace {

// Returns a section that can be written to, creating it when absent and replacing it when it is
// not an object. It does not mark the inventory as changed; that is left to the caller.
Json& sectionForChange(Device& device, const char* name) {
    Json& values = device.json[name];
    if (!values.is_object()) {
        values = Json::object();
    }
    return values;
}

// Sets a user-changeable knob, remembering its first value so SetFactoryDefaults can restore it.
void setKnob(Device& device, const char* sectionName, const char* key, const Json& value) {
    // The path is "state.beaconState" for a knob in a section and the bare key, such as
    // "cacheLineFlushSize", at the top level. SetFactoryDefaults splits it at the dot again.
    std::string path = sectionName ? std::string(sectionName) + "." + key : key;
    Json& saved = device.json["factoryDefaults"];
    if (!saved.is_object()) {
        saved = Json::object();
    }
    const Json& holder = sectionName ? section(device.json, sectionName) : device.json;
    // Only the first change saves a value: switching a beacon from off to on saves off, and a
    // later change leaves that alone. A key that did not exist is saved as null, which
    // SetFactoryDefaults takes as an order to erase it.
    if (!saved.contains(path)) {
        saved[path] = holder.contains(key) ? holder[key] : Json();
    }
    (sectionName ? sectionForChange(device, sectionName) : device.json)[key] = value;
    device.changed();
}

// Reads a list from the info section, looking its elements up in the table when one is given. An
// absent list comes back empty, which the callers take as no restriction stated. The order is
// kept, because RunDiagnostic uses the first entry as its default.
std::vector<uint32_t> infoArray(const Json& device, const char* key, const NamedValue* table) {
    std::vector<uint32_t> values;
    const Json& info = section(device, "info");
    if (info.contains(key)) {
        for (const Json& element : info[key]) {
            int64_t value = 0;
            namedJsonValue(element, table, value);
            values.push_back(uint32_t(value));
        }
    }
    return values;
}

bool contains(const std::vector<uint32_t>& values, uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

std::string textOf(const Json& device, const char* key) {
    return device.value(key, std::string());
}

// Subtracting 1 flips the lowest set bit and those below it, so 64 & 63 is 0 while 96 & 95 leaves
// 64. Zero needs its own test, as it would pass the second one.
bool isPowerOfTwo(uint32_t value) {
    return value && !(value & (value - 1));
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word like any other. Runs of spaces give no empty words.
    for (char c : text + " ") {
        if (c == ' ') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// Copies device data into a result's data field; DataTooLarge when it does not fit.
template <typename Result> uint32_t putData(Result& result, const std::string& data) {
    // Data that fills the field exactly still fits. No terminator is added, so readers have to go
    // by dataLength; when the data is too large, nothing is copied.
    if (data.size() > sizeof result.data) {
        return QOM_RESULT_DATA_TOO_LARGE;
    }
    std::memcpy(result.data, data.data(), data.size());
    result.dataLength = int32_t(data.size());
    return QOM_RESULT_SUCCESS;
}

// Walks the field tables that describe the state record and reads each field by its offset. Any
// Bool field that is set counts as an alert, so a new Bool in either table becomes one as well.
bool anyExceeded(const QomGetStateResult& state, Family family) {
    FieldTable tables[] = {stateFields(), sataStateFields()};
    for (FieldTable table : tables) {
        // The second table applies to SATA drives only; it is recognised by the address of its
        // data.
        if (family != Family::Sata && table.data() == sataStateFields().data()) {
            continue;
        }
        for (const Field& field : table) {
            uint32_t value;
            std::memcpy(&value, reinterpret_cast<const char*>(&state) + field.offset, sizeof value);
            if (field.kind == FieldKind::Bool && value) {
                return true;
            }
        }
    }
    return false;
}

// Only flags already present are cleared, so a device without them gets no new section and no
// change. A flag that is already false still marks the inventory as changed.
void resetExceeded(Device& device, const char* sectionName, FieldTable fields) {
    const Json& values = section(device.json, sectionName);
    for (const Field& field : fields) {
        if (field.kind == FieldKind::Bool && values.contains(field.name)) {
            sectionForChange(device, sectionName)[field.name] = false;
            device.changed();
        }
    }
}

// Sets the user capacity in sectors, and the capacity in GB that follows from it.
void setCapacity(Device& device, uint64_t sectors) {
    Json& info = sectionForChange(device, "info");
    info["usableCapacityInSectors"] = sectors;
    // The sector size is read from the device, so a caller that changes it must do so before
    // coming here. For example, 1953125000 sectors of 512 bytes are 1000 GB. The limit keeps the
    // cast from wrapping.
    info["capacityInGB"] = uint32_t(std::min<uint64_t>(
        scaled(sectors, sectionNumber(device.json, "info", "sectorSize", 512), 1000000000u), UINT32_MAX));
    device.changed();
}

// Sets either the default capacity, in which case sectors is ignored, or a size within the
// device's limits.
uint32_t resizeTo(Device& device, uint64_t sectors, bool toDefault) {
    uint64_t defaultCapacity = sectionNumber(device.json, "info", "defaultCapacityInSectors", 0);
    if (toDefault) {
        // The device can state whether it supports this; if it does not, every family but SATA
        // does.
        if (!device.json.value("resizeDefaultSupported", familyOf(device.json) != Family::Sata)) {
            return QOM_RESULT_NOT_SUPPORTED;
        }
        setCapacity(device, defaultCapacity);
        return QOM_RESULT_SUCCESS;
    }
    // Missing limits fall back to 1 and the default capacity: with a default of 1000 sectors, 1 to
    // 1000 are accepted and 1001 is refused. Zero is refused even if userMin is 0.
    uint64_t minimum = sectionNumber(device.json, "info", "userMin", 1);
    uint64_t maximum = sectionNumber(device.json, "info", "userMax", defaultCapacity);
    if (sectors == 0 || sectors < minimum || sectors > maximum) {
        return QOM_RESULT_INVALID_ARGUMENT;
    }
    setCapacity(device, sectors);
    return QOM_RESULT_SUCCESS;
}

// Config images: text lines "key=value" that change identity settings. Anything else is kept but not applied.
const char* const kConfigKeys[] = {"vendorId", "productId", "serialNumber", "wwnn"};

// Succeeds only when every non-empty line is a valid setting and there is at least one. After a
// failure settings may hold the lines read so far, so the caller must not apply them.
bool parseConfig(const std::string& text, std::vector<std::pair<std::string, std::string>>& settings) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; it then runs to the end of the text.
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            return false;
        }
        std::string key = line.substr(0, equals);
        // The line is split at the first equals sign, so a value may contain others.
        std::string value = line.substr(equals + 1);
        bool known = std::any_of(std::begin(kConfigKeys), std::end(kConfigKeys),
                                 [&](const char* candidate) { return key == candidate; });
        // A value needs room for its NUL. Vendor and product must not contain a space, because in
        // a model number the space is what separates the two, as SetModel shows.
        if (!known || value.empty() || value.size() >= QOM_IDENTITY_TEXT_SIZE ||
            ((key == "vendorId" || key == "productId") && value.find(' ') != std::string::npos)) {
            return false;
        }
        // A repeated key is kept, and since WriteConfig applies the settings in order, the last
        // one wins.
        settings.emplace_back(key, value);
    }
    return !settings.empty();
}

// Installing means recording the version found in a valid image; a rejected image leaves the
// device alone.
uint32_t installFirmware(Device& device, const uint8_t* image, size_t available) {
    std::string version;
    uint32_t code = checkFirmwareImage(image, available, version);
    if (code == QOM_RESULT_SUCCESS) {
        sectionForChange(device, "info")["firmwareVersion"] = version;
        device.changed();
    }
    return code;
}

// Ends a running trace and hands it over: whole to write (when given; the trace ends only when it was
// written), into the record as far as the record goes. A trace that outgrew the record still ends, or it
// would stay on, growing with every command, until StartTrace emptied it.
uint32_t finishTrace(Device& device, QomFinishTraceResult& out, QomTraceWriter write, void* context) {
    if (!device.json.value("tracing", false)) {
        return QOM_RESULT_TRACE_NOT_STARTED;
    }
    const std::string trace = textOf(device.json, "trace");
    // The writer gets the whole trace before anything is cleared, so after a failed write the
    // trace is still running and can be finished again. It may be called twice for one trace if
    // the operation is repeated.
    if (write && !write(context, referenceOf(device.json).c_str(),
                        reinterpret_cast<const uint8_t*>(trace.data()), trace.size())) {
        return QOM_RESULT_FILE_ERROR;
    }
    // If the record held 64 bytes, a trace of 100 would leave its first 64 here and dataLength
    // would be 64.
    const size_t kept = std::min(trace.size(), sizeof out.data);
    std::memcpy(out.data, trace.data(), kept);
    out.dataLength = int32_t(kept);
    // Bytes are lost only when no writer took the whole trace, so only then is it logged.
    if (kept < trace.size() && !write) {
        writeLog("vrk: the trace of " + referenceOf(device.json) + " held " + std::to_string(trace.size()) +
                 " bytes; FinishTrace hands over the first " + std::to_string(kept) + " and ends it");
    }
    device.json["tracing"] = false;
    device.json["trace"] = "";
    device.changed();
    return QOM_RESULT_SUCCESS;
}

// Builds the text from a filled state record and the field table of the drive's family, one line
// per field. If the fields cannot be formatted, the heading line alone is returned, which the
// caller still treats as success.
std::string smartCsv(const Json& device) {
    QomGetStateResult state{};
    fillState(device, state);
    NameValueVector* vector = nvvNew();
    bool sata = familyOf(device) == Family::Sata;
    std::string csv = "attribute,value\n";
    if (vector && formatFields(vector, sata ? sataStateFields() : stateFields(), &state)) {
        for (uint32_t i = 0; i < vector->count; ++i) {
            csv += std::string(vector->pairs[i].name) + "," + vector->pairs[i].value + "\n";
        }
    }
    nvvDestruct(vector);
    return csv;
}

} // namespace

} // namespace vrk

using vrk::Device;
using vrk::runDeviceOperation;

extern "C" {

uint32_t qomApiTestUnit(const QomTestUnitArgs* args, QomTestUnitResult* result) {
    return runDeviceOperation("TestUnit", args, result, [](Device& device, const auto&, auto& out) {
        QomGetStateResult state{};
        vrk::fillState(device.json, state);
        out.deviceState = state.deviceState;
        // The alert comes from the same field tables that ClearSmartAlerts walks, so clearing
        // there resets what is reported here.
        out.hasAlert = vrk::anyExceeded(state, vrk::familyOf(device.json)) ? 1 : 0;
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiSetCacheLineFlushSize(const QomSetCacheLineFlushSizeArgs* args,
                                     QomSetCacheLineFlushSizeResult* result) {
    return runDeviceOperation(
        "SetCacheLineFlushSize", args, result, [](Device& device, const auto& in, auto& out) {
            // Sizes such as 64 and 4096 pass; 0, 96 and 8192 are refused.
            if (!vrk::isPowerOfTwo(in.cacheLineFlushSize) || in.cacheLineFlushSize > 4096) {
                return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
            }
            // Without a section name the knob lives at the top level of the device.
            vrk::setKnob(device, nullptr, "cacheLineFlushSize", in.cacheLineFlushSize);
            out.resultCacheLineFlushSize = in.cacheLineFlushSize;
            return uint32_t(QOM_RESULT_SUCCESS);
        });
}

uint32_t qomApiClearSmartAlerts(const QomClearSmartAlertsArgs* args, QomClearSmartAlertsResult* result) {
    return runDeviceOperation("ClearSmartAlerts", args, result, [](Device& device, const auto&, auto&) {
        // Both tables are tried whatever the family, which is harmless because absent flags are
        // not created.
        vrk::resetExceeded(device, "state", vrk::stateFields());
        vrk::resetExceeded(device, "sataState", vrk::sataStateFields());
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiSetMsid(const QomSetMsidArgs* args, QomSetMsidResult* result) {
    return runDeviceOperation("SetMsid", args, result, [](Device& device, const auto& in, auto&) {
        std::string msid = vrk::fieldText(in.msid, sizeof in.msid);
        if (msid.empty()) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        device.json["msid"] = msid;
        device.changed();
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiGetDrivePrivilege(const QomGetDrivePrivilegeArgs* args, QomGetDrivePrivilegeResult* result) {
    return runDeviceOperation("GetDrivePrivilege", args, result, [](Device& device, const auto&, auto& out) {
        // This is the drive's own privilege, which is not necessarily the one in device.privilege
        // that decides what may run.
        out.drivePrivilege = vrk::drivePrivilegeOf(device.json);
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiFormat(const QomFormatArgs* args, QomFormatResult* result) {
    return runDeviceOperation("Format", args, result, [](Device& device, const auto& in, auto&) {
        uint64_t oldSize = vrk::sectionNumber(device.json, "info", "sectorSize", 512);
        uint32_t sectorSize = in.sectorSize;
        // A ZULN drive may leave the size at 0 to keep its current one; for other families 0 fails
        // the check below.
        if (sectorSize == 0 && vrk::familyOf(device.json) == vrk::Family::Zuln) {
            sectorSize = uint32_t(oldSize);
        }
        std::vector<uint32_t> sizes = vrk::infoArray(device.json, "supportedSectorSizes", nullptr);
        std::vector<uint32_t> levels =
            vrk::infoArray(device.json, "supportedDifLevels", qomDifLevelEnumStrTable);
        // A device that lists no sizes accepts 512 and 4096; one that does accepts just those
        // listed. Likewise, without a list of DIF levels only level 0 is accepted.
        bool sizeOk = sectorSize != 0 && (sizes.empty() ? (sectorSize == 512 || sectorSize == 4096)
                                                        : vrk::contains(sizes, sectorSize));
        bool levelOk = levels.empty() ? in.difLevel == 0 : vrk::contains(levels, in.difLevel);
        if (!sizeOk || !levelOk) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        // The bytes stay; the counts of sectors follow the new sector size.
        vrk::Json& info = vrk::sectionForChange(device, "info");
        // For example, 8000 sectors of 512 bytes become 1000 of 4096.
        for (const char* key : {"defaultCapacityInSectors", "userMin", "userMax"}) {
            if (info.contains(key)) {
                info[key] = vrk::scaled(info[key].get<uint64_t>(), oldSize, sectorSize);
            }
        }
        // Worked out from the old count before setCapacity overwrites it.
        uint64_t usable = vrk::scaled(vrk::sectionNumber(device.json, "info", "usableCapacityInSectors", 0),
                                      oldSize, sectorSize);
        info["sectorSize"] = sectorSize;
        info["difLevel"] = in.difLevel;
        // Has to follow the new sector size, from which setCapacity derives the capacity in GB.
        vrk::setCapacity(device, usable);
        vrk::sectionForChange(device, "state")["deviceState"] = "Ready";
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiSanitize(const QomSanitizeArgs* args, QomSanitizeResult* result) {
    return runDeviceOperation("Sanitize", args, result, [](Device& device, const auto& in, auto&) {
        uint32_t type = in.sanitizeType;
        bool zuln = vrk::familyOf(device.json) == vrk::Family::Zuln;
        if (type == 0 && zuln) {
            type = 2; // a ZULN drive takes no type and erases its media key
        }
        // The position is the entry's index in the table, and is negative for an unknown type.
        int position = vrk::namedValuePosition(qomSanitizeTypeEnumStrTable, type);
        if (position < 0) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        // Entries from index 8 on need the FAE privilege. The rule hangs on the order of the
        // table, so inserting an entry earlier would move the boundary.
        if (position >= 8 && device.privilege < QOM_PRIVILEGE_FAE) {
            return uint32_t(QOM_RESULT_PRIVILEGE_DENIED);
        }
        std::vector<uint32_t> supported =
            vrk::infoArray(device.json, "supportedSanitizeTypes", qomSanitizeTypeEnumStrTable);
        // The type filled in above for a ZULN drive is exempt from the list, hence the look at
        // in.sanitizeType instead of type. An empty list restricts nothing.
        if (!supported.empty() && !vrk::contains(supported, type) && !(zuln && in.sanitizeType == 0)) {
            return uint32_t(QOM_RESULT_NOT_SUPPORTED);
        }
        vrk::Json record = {{"sanitizeType", vrk::findNamedValue(qomSanitizeTypeEnumStrTable, type)->name}};
        if (type == QOM_SANITIZE_OVERWRITE) {
            std::string pattern = vrk::fieldText(in.pattern, sizeof in.pattern);
            // An overwrite needs both a pattern and a pass count; other types ignore these fields.
            if (pattern.empty() || in.count == 0) {
                return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
            }
            record["pattern"] = pattern;
            record["count"] = in.count;
            record["invert"] = in.invert != 0;
        }
        device.json["lastSanitize"] = record;
        // The data is gone, and with it what the counters counted.
        vrk::Json& statistics = vrk::sectionForChange(device, "statistics");
        // The counters stay in place with value 0, so later reads still find them.
        for (auto item = statistics.begin(); item != statistics.end(); ++item) {
            item.value() = 0;
        }
        vrk::sectionForChange(device, "state")["deviceState"] = "Ready";
        device.changed();
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiRunDiagnostic(const QomRunDiagnosticArgs* args, QomRunDiagnosticResult* result) {
    return runDeviceOperation("RunDiagnostic", args, result, [](Device& device, const auto& in, auto&) {
        std::vector<uint32_t> supported =
            vrk::infoArray(device.json, "supportedDiagnostics", qomDiagnosticTypeEnumStrTable);
        int64_t type = in.diagnosticType;
        // A negative type asks for the default: the first supported diagnostic, or 1 when the
        // device lists none.
        if (type < 0) {
            type = supported.empty() ? 1 : supported.front();
        }
        // The entry is looked up before it is used for its name below, and this also catches a
        // default that the table does not know.
        const NamedValue* entry = vrk::findNamedValue(qomDiagnosticTypeEnumStrTable, type);
        if (!entry) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        if (!supported.empty() && !vrk::contains(supported, uint32_t(type))) {
            return uint32_t(QOM_RESULT_NOT_SUPPORTED);
        }
        // The run is complete at once: the result is stored as passed and the progress as 100. A
        // failing run has to come from an injected failure, which stops before this step.
        device.json["lastDiagnostic"] = {{"diagnosticType", entry->name}, {"result", "passed"}};
        vrk::sectionForChange(device, "state")["percentDone"] = 100;
        device.changed();
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiSetFactoryDefaults(const QomSetFactoryDefaultsArgs* args,
                                  QomSetFactoryDefaultsResult* result) {
    return runDeviceOperation("SetFactoryDefaults", args, result, [](Device& device, const auto&, auto&) {
        // Works on a copy, as the loop writes to the same device. Only values changed through
        // setKnob are in it, so a serial number, a model or a capacity set since then stays.
        vrk::Json saved = device.json.value("factoryDefaults", vrk::Json::object());
        for (auto item = saved.begin(); item != saved.end(); ++item) {
            // "state.beaconState" gives the section state and the key beaconState; a path without
            // a dot belongs to the top level.
            size_t dot = item.key().find('.');
            vrk::Json& holder = dot == std::string::npos
                                    ? device.json
                                    : vrk::sectionForChange(device, item.key().substr(0, dot).c_str());
            std::string key = dot == std::string::npos ? item.key() : item.key().substr(dot + 1);
            // Null means the key was absent before its first change, so it is removed again.
            if (item.value().is_null()) {
                holder.erase(key);
            } else {
                holder[key] = item.value();
            }
        }
        // With the saved values gone, the next setKnob records a fresh starting point.
        device.json.erase("factoryDefaults");
        device.changed();
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiSetSmartThresholds(const QomSetSmartThresholdsArgs* args,
                                  QomSetSmartThresholdsResult* result) {
    return runDeviceOperation("SetSmartThresholds", args, result, [](Device& device, const auto& in, auto&) {
        auto within = [](uint32_t value, uint32_t low, uint32_t high) {
            return value >= low && value <= high;
        };
        // All six values are checked before the first is stored, so a bad one changes nothing. The
        // ranges include their ends: a temperature of 65 passes and 64 does not. For low free
        // pages, 10 is the one value accepted.
        if (in.lowFreePages != 10 || !within(in.writeErrorRate, 10, 100) ||
            !within(in.readErrorRate, 10, 100) || !within(in.eraseErrorRate, 10, 100) ||
            !within(in.temperatures, 65, 100) || !within(in.eccCorrection, 20, 100)) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        const std::pair<const char*, uint32_t> thresholds[] = {
            {"smartLowFreepagesThreshold", in.lowFreePages},
            {"smartWriteErrorRateThreshold", in.writeErrorRate},
            {"smartReadErrorRateThreshold", in.readErrorRate},
            {"smartEraseErrorRateThreshold", in.eraseErrorRate},
            {"smartTemperatureThreshold", in.temperatures},
            {"smartEccCorrectionThreshold", in.eccCorrection}};
        // Stored as knobs, so SetFactoryDefaults can bring the earlier thresholds back.
        for (const auto& [key, value] : thresholds) {
            vrk::setKnob(device, "state", key, value);
        }
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiStartTrace(const QomStartTraceArgs* args, QomStartTraceResult* result) {
    return runDeviceOperation("StartTrace", args, result, [](Device& device, const auto&, auto&) {
        // Starting again while a trace is running throws away what it had collected.
        device.json["trace"] = "";
        device.json["tracing"] = true;
        device.changed();
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiFinishTrace(const QomFinishTraceArgs* args, QomFinishTraceResult* result) {
    return runDeviceOperation("FinishTrace", args, result, [](Device& device, const auto&, auto& out) {
        return vrk::finishTrace(device, out, nullptr, nullptr);
    });
}

uint32_t qomFinishTraceWith(const QomFinishTraceArgs* args, QomFinishTraceResult* result,
                            QomTraceWriter write, void* context) {
    // Checked here because finishTrace takes a null writer to mean the plain FinishTrace. The
    // result is filled in by hand, since runDeviceOperation is not reached.
    if (!write) {
        if (result) {
            result->operationResult = QOM_RESULT_INVALID_ARGUMENT;
        }
        return QOM_RESULT_INVALID_ARGUMENT;
    }
    return runDeviceOperation("FinishTrace", args, result, [&](Device& device, const auto&, auto& out) {
        return vrk::finishTrace(device, out, write, context);
    });
}

uint32_t qomApiGetDeviceCapabilities(const QomGetDeviceCapabilitiesArgs* args,
                                     QomGetDeviceCapabilitiesResult* result) {
    return runDeviceOperation(
        "GetDeviceCapabilities", args, result, [](Device& device, const auto&, auto& out) {
            std::string reference = vrk::referenceOf(device.json);
            QomCapabilities capabilities{};
            // Asks with the privilege in force for this device, the same one runStep judges by.
            qomGetDeviceCapabilities(int(device.privilege), reference.c_str(), &capabilities);
            out = capabilities;
            return uint32_t(QOM_RESULT_SUCCESS);
        });
}

uint32_t qomApiSetSerial(const QomSetSerialArgs* args, QomSetSerialResult* result) {
    return runDeviceOperation("SetSerial", args, result, [](Device& device, const auto& in, auto&) {
        std::string serial = vrk::fieldText(in.serialNumber, sizeof in.serialNumber);
        if (serial.empty()) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        // Written directly and not as a knob, so SetFactoryDefaults does not restore the old
        // serial number; the same goes for the WWNN and the model.
        vrk::sectionForChange(device, "info")["serialNumber"] = serial;
        device.changed();
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiSetWwnn(const QomSetWwnnArgs* args, QomSetWwnnResult* result) {
    return runDeviceOperation("SetWwnn", args, result, [](Device& device, const auto& in, auto&) {
        std::string wwnn = vrk::fieldText(in.wwnn, sizeof in.wwnn);
        if (wwnn.empty()) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        vrk::sectionForChange(device, "info")["wwnn"] = wwnn;
        device.changed();
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiSetModel(const QomSetModelArgs* args, QomSetModelResult* result) {
    return runDeviceOperation("SetModel", args, result, [](Device& device, const auto& in, auto&) {
        std::vector<std::string> words =
            vrk::splitWords(vrk::fieldText(in.modelNumber, sizeof in.modelNumber));
        // Exactly two words are needed: "AB CD12" gives vendor AB and product CD12, while one word
        // or three are refused. The vendor may have at most 15 characters.
        if (words.size() != 2 || words[0].size() > 15) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        vrk::Json& info = vrk::sectionForChange(device, "info");
        info["vendorId"] = words[0];
        info["productId"] = words[1];
        device.changed();
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiGetDriveSize(const QomGetDriveSizeArgs* args, QomGetDriveSizeResult* result) {
    return runDeviceOperation("GetDriveSize", args, result, [](Device& device, const auto&, auto& out) {
        // Both are counts of sectors in the device's current sector size: first the default
        // capacity, then the one in use after any resize. A missing value reads as 0.
        out.hostBlocks = vrk::sectionNumber(device.json, "info", "defaultCapacityInSectors", 0);
        out.userBlocks = vrk::sectionNumber(device.json, "info", "usableCapacityInSectors", 0);
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiResize(const QomResizeArgs* args, QomResizeResult* result) {
    return runDeviceOperation("Resize", args, result, [](Device& device, const auto& in, auto&) {
        // The largest 64-bit value is no size but the request for the default capacity.
        return vrk::resizeTo(device, in.logicalBlocks, in.logicalBlocks == UINT64_MAX);
    });
}

uint32_t qomApiResizeGb(const QomResizeGbArgs* args, QomResizeGbResult* result) {
    return runDeviceOperation("ResizeGb", args, result, [](Device& device, const auto& in, auto&) {
        uint64_t sectorSize = vrk::sectionNumber(device.json, "info", "sectorSize", 512);
        // Widened first, so even the largest 32-bit value times a billion fits in 64 bits. 100 GB
        // at 512 bytes are 195312500 sectors; a part of a sector is dropped. A stored size of 0
        // counts as 512, which avoids dividing by zero.
        uint64_t sectors = uint64_t(in.gigaBytes) * 1000000000u / (sectorSize ? sectorSize : 512);
        // The largest 32-bit value asks for the default capacity, and the sectors computed above
        // are then ignored.
        return vrk::resizeTo(device, sectors, in.gigaBytes == UINT32_MAX);
    });
}

// A step that only reads and so never calls changed(); a running trace still records the command.
uint32_t qomApiGetInfo(const QomGetInfoArgs* args, QomGetInfoResult* result) {
    return runDeviceOperation("GetInfo", args, result, [](Device& device, const auto&, auto& out) {
        vrk::fillInfo(device.json, out);
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiGetState(const QomGetStateArgs* args, QomGetStateResult* result) {
    return runDeviceOperation("GetState", args, result, [](Device& device, const auto&, auto& out) {
        vrk::fillState(device.json, out);
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiGetStatistics(const QomGetStatisticsArgs* args, QomGetStatisticsResult* result) {
    return runDeviceOperation("GetStatistics", args, result, [](Device& device, const auto& in, auto& out) {
        if (!vrk::findNamedValue(qomStatisticsLevelEnumStrTable, in.level)) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        vrk::fillStatistics(device.json, out);
        out.level = in.level;
        // When the device has no such counter, the full level reports 0 and the others UINT64_MAX,
        // which cannot be mistaken for a real count of zero. A counter that exists is reported at
        // every level.
        if (!vrk::section(device.json, "statistics").contains("eraseCommands")) {
            out.eraseCommands = in.level == QOM_STATISTICS_LEVEL_FULL ? 0 : UINT64_MAX;
        }
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiGetLogPage(const QomGetLogPageArgs* args, QomGetLogPage19Result* result) {
    return runDeviceOperation("GetLogPage", args, result, [](Device& device, const auto& in, auto& out) {
        // The result record has the layout of this one page, so every other page is refused.
        if (in.page != 0x19) {
            return uint32_t(QOM_RESULT_NOT_SUPPORTED);
        }
        vrk::fillLogPage19(device.json, out);
        out.page = in.page;
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiSetBeaconState(const QomSetBeaconStateArgs* args, QomSetBeaconStateResult* result) {
    return runDeviceOperation("SetBeaconState", args, result, [](Device& device, const auto& in, auto&) {
        // Checked before the table lookup below, whose result is used without a null test.
        if (in.beaconState != QOM_BEACON_ON && in.beaconState != QOM_BEACON_OFF) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        // The state is stored by name, so the inventory reads "on" and not a number. As a knob, it
        // returns to its first value with SetFactoryDefaults.
        vrk::setKnob(device, "state", "beaconState",
                     vrk::findNamedValue(qomBeaconStateEnumStrTable, in.beaconState)->name);
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiSetPerformanceMode(const QomSetPerformanceModeArgs* args,
                                  QomSetPerformanceModeResult* result) {
    return runDeviceOperation("SetPerformanceMode", args, result, [](Device& device, const auto& in, auto&) {
        if (in.performanceMode != QOM_PERFORMANCE_MAXCAP && in.performanceMode != QOM_PERFORMANCE_MAXPERF) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        vrk::setKnob(device, "state", "performanceMode",
                     vrk::findNamedValue(qomPerformanceModeEnumStrTable, in.performanceMode)->name);
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

uint32_t qomApiGetLog(const QomGetLogArgs* args, QomGetLogResult* result) {
    return runDeviceOperation("GetLog", args, result, [](Device& device, const auto&, auto& out) {
        // A device without a log gives empty data and success, not an error; GetDefects behaves
        // the same way.
        return vrk::putData(out, vrk::textOf(device.json, "log"));
    });
}

uint32_t qomApiGetDefects(const QomGetDefectsArgs* args, QomGetDefectsResult* result) {
    return runDeviceOperation("GetDefects", args, result, [](Device& device, const auto&, auto& out) {
        return vrk::putData(out, vrk::textOf(device.json, "defects"));
    });
}

uint32_t qomApiCreateSmartCsv(const QomCreateSmartCsvArgs* args, QomCreateSmartCsvResult* result) {
    return runDeviceOperation("CreateSmartCsv", args, result, [](Device& device, const auto&, auto& out) {
        return vrk::putData(out, vrk::smartCsv(device.json));
    });
}

uint32_t qomApiCaptureFieldData(const QomCaptureFieldDataArgs* args, QomCaptureFieldDataResult* result) {
    return runDeviceOperation(
        "CaptureFieldData", args, result, [](Device& device, const auto& in, auto& out) {
            // A device without prepared field data hands over its own JSON, indented by two
            // spaces.
            std::string data = device.json.contains("fieldData") ? vrk::textOf(device.json, "fieldData")
                                                                 : device.json.dump(2) + "\n";
            // By default the data goes into the record and is subject to its size; data written to
            // a file below has no such limit.
            if (!device.json.value("captureWritesFile", false)) {
                return vrk::putData(out, data);
            }
            // This device writes the capture file itself.
            if (!in.fileName || !in.fileName[0]) {
                return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
            }
            const bool ok = vrk::platform::writeOutputFile(in.fileName, data);
            // Set even when the write failed, so the caller learns that the device dealt with the
            // file itself and has to look at the code for the outcome.
            out.captureHandled = 1;
            return uint32_t(ok ? QOM_RESULT_SUCCESS : QOM_RESULT_FILE_ERROR);
        });
}

uint32_t qomApiFirmwareUpgrade(const QomFirmwareUpgradeArgs* args, QomFirmwareUpgradeResult* result) {
    return runDeviceOperation("FirmwareUpgrade", args, result, [](Device& device, const auto& in, auto&) {
        std::string path = vrk::fieldText(in.firmwareFile, sizeof in.firmwareFile);
        bool zuln = vrk::familyOf(device.json) == vrk::Family::Zuln;
        // True when the source does not suit the family: a ZULN drive without a path, or another
        // drive with one. With neither a path nor an image the argument is invalid; otherwise the
        // given source is not supported.
        if (zuln != !path.empty()) {
            // ZULN drives read a firmware file themselves; every other drive takes an image in memory.
            return uint32_t(path.empty() && !in.firmwareImage ? QOM_RESULT_INVALID_ARGUMENT
                                                              : QOM_RESULT_NOT_SUPPORTED);
        }
        if (zuln) {
            std::string image;
            if (!vrk::platform::readFile(path, image)) {
                return uint32_t(QOM_RESULT_FILE_ERROR);
            }
            return vrk::installFirmware(device, reinterpret_cast<const uint8_t*>(image.data()), image.size());
        }
        // Reached by the other families only, and without a path, so the image is the one source
        // left.
        if (!in.firmwareImage) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        // The image block carries the length: no byte beyond it is read.
        return vrk::installFirmware(device, in.firmwareImage,
                                    size_t(qomFirmwareImageLength(in.firmwareImage)));
    });
}

uint32_t qomApiWriteConfig(const QomWriteConfigArgs* args, QomWriteConfigResult* result) {
    return runDeviceOperation("WriteConfig", args, result, [](Device& device, const auto& in, auto&) {
        // The count has to lie within the array, as it bounds the reads below.
        if (in.configImageCount == 0 || in.configImageCount > sizeof in.configImage) {
            return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
        }
        // The raw bytes are kept in full, including what follows a NUL, whether or not they can be
        // read as settings.
        device.json["configImage"] = vrk::grant::toHex(in.configImage, in.configImageCount);
        // Only the part before the first NUL is parsed, so padding after the text does no harm.
        std::string text(reinterpret_cast<const char*>(in.configImage),
                         strnlen(reinterpret_cast<const char*>(in.configImage), in.configImageCount));
        std::vector<std::pair<std::string, std::string>> settings;
        // An image that does not parse is not an error: it is stored, no setting is applied and
        // the call succeeds.
        if (vrk::parseConfig(text, settings)) {
            vrk::Json& info = vrk::sectionForChange(device, "info");
            for (const auto& [key, value] : settings) {
                info[key] = value;
            }
            // Checked once the settings are in place, because the image may bring just one of the
            // two and the device the other. Together they must leave room for a space and a NUL:
            // if the size were 32, 30 characters would pass and 31 would not.
            if (vrk::sectionText(device.json, "info", "vendorId").size() +
                    vrk::sectionText(device.json, "info", "productId").size() >=
                QOM_IDENTITY_TEXT_SIZE - 1) {
                return uint32_t(QOM_RESULT_INVALID_ARGUMENT);
            }
        }
        device.changed();
        return uint32_t(QOM_RESULT_SUCCESS);
    });
}

} // extern "C"
