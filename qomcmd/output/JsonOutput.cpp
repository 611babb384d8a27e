// The JSON form of the output (see JsonOutput.h).
#include "output/JsonOutput.h"

#include "base/Versions.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h> // dup, dup2, close: POSIX, and MinGW's io.h under the same names
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <random>
#include <sys/stat.h>
#endif

namespace {

using Json = nlohmann::ordered_json;

constexpr int kFormatMajor = 1;
constexpr int kFormatMinor = 0;

enum class FieldKind {
    Text,    // a string whatever it holds
    List,    // values joined with ","
    Devices, // device references joined with ",": objects with family, turbo and members
    Measure, // a decimal of any size (a product of two 64-bit values): a number, beyond 64 bits a double
};

struct JsonField {
    const char* name;
    FieldKind kind;
};

// Fields whose values are not typed by their look. Every other field is.
constexpr JsonField kJsonFields[] = {
    {"target", FieldKind::Text},
    {"vendorId", FieldKind::Text},
    {"productId", FieldKind::Text},
    {"modelNumber", FieldKind::Text},
    {"serialNumber", FieldKind::Text},
    {"wwnn", FieldKind::Text},
    {"msid", FieldKind::Text},
    {"pattern", FieldKind::Text},
    {"firmwareVersion", FieldKind::Text},
    {"bootLoaderVersion", FieldKind::Text},
    {"hardwareConfigVersion", FieldKind::Text},
    {"xRomVersion", FieldKind::Text},
    {"driverVersion", FieldKind::Text},
    {"version", FieldKind::Text},
    {"storelib", FieldKind::Text},
    {"storelibVersion", FieldKind::Text},
    {"checksum", FieldKind::Text},
    {"ref", FieldKind::Text},
    {"commit", FieldKind::Text},
    {"host", FieldKind::Text},
    {"hostName", FieldKind::Text},
    {"config", FieldKind::Text},
    {"devicePath", FieldKind::Text},
    {"logicalPath", FieldKind::Text},
    {"pcieLinkSpeed", FieldKind::Text},
    {"pcieLinkLanes", FieldKind::Text},
    {"mountPoint", FieldKind::Text},
    {"volumeName", FieldKind::Text},
    {"fileSystemType", FieldKind::Text},
    {"logicalDriveList", FieldKind::Text},
    {"driverFileSystemList", FieldKind::Text},
    {"filename", FieldKind::Text},
    {"firmwareFile", FieldKind::Text},
    {"path", FieldKind::Text},
    {"filter", FieldKind::Text},
    {"message", FieldKind::Text},
    {"supportedSectorSizes", FieldKind::List},
    {"supportedDifLevels", FieldKind::List},
    {"supportedDiagnostics", FieldKind::List},
    {"supportedSanitizeTypes", FieldKind::List},
    {"members", FieldKind::List},
    {"reasons", FieldKind::List},
    {"devices", FieldKind::Devices},
    {"capacityBytes", FieldKind::Measure},
};

const JsonField* findField(std::string_view name) {
    for (const JsonField& field : kJsonFields) {
        if (name == field.name) {
            return &field;
        }
    }
    return nullptr;
}

// A decimal number as the formatters print one: an optional "-", then 0 or digits without a leading zero.
bool isDecimal(std::string_view text) {
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) {
        return false;
    }
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

template <class Number> bool readNumber(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc{} && end == text.data() + text.size();
}

Json typedValue(std::string_view text) {
    if (text == "N/A") {
        return nullptr;
    }
    if (text == "true" || text == "false") {
        return text == "true";
    }
    std::uint64_t unsignedNumber = 0;
    std::int64_t signedNumber = 0;
    if (isDecimal(text)) {
        if (readNumber(text, unsignedNumber)) {
            return unsignedNumber;
        }
        if (readNumber(text, signedNumber)) {
            return signedNumber;
        }
    }
    return std::string(text);
}

template <class Visit> void forEachListed(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        visit(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
}

Json deviceObject(std::string_view reference) {
    const std::string text(reference);
    char opsName[QOM_OPS_NAME_SIZE] = {};
    char members[QOM_MAX_TURBO_MEMBERS][QOM_DEVICE_REFERENCE_SIZE] = {};
    TurboQuery query{};
    std::snprintf(query.target, sizeof query.target, "%s", text.c_str());
    for (int i = 0; i < QOM_MAX_TURBO_MEMBERS; ++i) {
        query.members[i] = members[i];
    }
    const bool turbo = qomApiGetPcieFromTurbo(&query) == 0;
    Json memberList = Json::array();
    for (std::uint32_t i = 0; turbo && i < query.memberCount && i < QOM_MAX_TURBO_MEMBERS; ++i) {
        members[i][QOM_DEVICE_REFERENCE_SIZE - 1] = '\0';
        memberList.push_back(members[i]);
    }
    Json device = Json::object();
    device["reference"] = text;
    device["family"] = qomDevRefExtractOpsName(query.target, opsName) != 0 ? Json(opsName) : Json(nullptr);
    device["turbo"] = turbo;
    device["members"] = memberList;
    return device;
}

// A result that is not Success reports nothing beyond its result and target: its other values are the
// record's zeros, not the device's, so they are unknown (null); lists stay lists, empty.
void markUnknownValues(Json& fields) {
    const auto result = fields.find("operationResult");
    if (result == fields.end() || !result->is_string() ||
        *result == qomOperationResultToString(QOM_RESULT_SUCCESS)) {
        return;
    }
    for (auto& [name, value] : fields.items()) {
        if (name != "operationResult" && name != "target" && !value.is_array()) {
            value = nullptr;
        }
    }
}

// The fields of a vector, each name once (its first value); null when the formatter could not build one.
Json fieldsOf(NameValueVector* vector) {
    if (vector == nullptr) {
        return nullptr;
    }
    Json fields = Json::object();
    for (std::uint32_t i = 0; i < vector->count; ++i) {
        const char* name = vector->pairs[i].name;
        if (!fields.contains(name)) {
            fields[name] = jsonFieldValue(name, vector->pairs[i].value);
        }
    }
    nvvDestruct(vector);
    return fields;
}

// The fields of a result record.
Json resultFieldsOf(NameValueVector* vector) {
    Json fields = fieldsOf(vector);
    if (fields.is_object()) {
        markUnknownValues(fields);
    }
    return fields;
}

// A temporary file only this run uses, gone when it is closed. The C library's tmpfile makes one safely on
// Linux; the Windows C runtime's (Wine's) picks a name and then opens it, and fails now and then when many
// programs start at once, so there the file is created here, exclusively, under a random name.
std::FILE* privateTemporaryFile() {
#ifdef _WIN32
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        return nullptr;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The wide name as the system gave it: a narrow form of a folder with letters beyond ASCII (a user
        // name) would name another folder.
        const std::wstring name =
            (folder / (L"qomcmd-" + std::to_wstring(random()) + std::to_wstring(random()) + L".tmp"))
                .wstring();
        const int fd = ::_wopen(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY,
                                _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            std::FILE* file = ::_fdopen(fd, "w+b");
            if (file == nullptr) {
                ::_close(fd);
            }
            return file;
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}

// Standard output redirected into a temporary file while the run prints, so that what the handlers print
// becomes the document's messages and standard output holds the document alone.
class StandardOutputCapture {
public:
    StandardOutputCapture() {
        std::fflush(stdout);
        m_file = privateTemporaryFile();
        m_saved = m_file != nullptr ? dup(fileno(stdout)) : -1;
        if (m_saved >= 0 && dup2(fileno(m_file), fileno(stdout)) < 0) {
            close(m_saved);
            m_saved = -1;
        }
    }
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;
    ~StandardOutputCapture() { release(); }

    // Gives standard output back and returns what was printed meanwhile.
    std::string release() {
        std::string text;
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, fileno(stdout));
            close(m_saved);
            m_saved = -1;
        }
        if (m_file != nullptr) {
            std::rewind(m_file);
            char buffer[4096];
            for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;) {
                text.append(buffer, read);
            }
            std::fclose(m_file);
            m_file = nullptr;
        }
        return text;
    }

private:
    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

// The non-empty lines of a text, without their line ends.
Json linesOf(const std::string& text) {
    Json lines = Json::array();
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

class JsonOutput final : public OutputForm {
public:
    explicit JsonOutput(CommandContext* context) : m_context(context) {}

    void invocation(const char* operation, NameValueVector* arguments) override {
        m_invocations.push_back(Json{{"operation", operation}, {"arguments", fieldsOf(arguments)}});
    }

    void results(const char* operation, NameValueVector* results) override {
        m_results.push_back(Json{{"operation", operation}, {"values", resultFieldsOf(results)}});
    }

    void knownResults(const char* operation, NameValueVector* results) override {
        m_results.push_back(Json{{"operation", operation}, {"values", fieldsOf(results)}});
    }

    void resultPair(const char* operation, NameValueVector* first, NameValueVector* second) override {
        Json members = Json::array({resultFieldsOf(first), resultFieldsOf(second)});
        m_results.push_back(Json{{"operation", operation}, {"values", members[0]}, {"members", members}});
    }

    void memberResults(const MemberResults& results) override {
        Json members = Json::array();
        for (std::uint32_t i = 0; i < results.memberCount; ++i) {
            members.push_back(resultFieldsOf(results.member(i)));
        }
        m_results.push_back(Json{{"operation", results.operation},
                                 {"values", resultFieldsOf(results.combined())},
                                 {"members", members}});
    }

    void status(const char* label, std::uint32_t operationResult) override {
        m_results.push_back(
            Json{{"operation", label},
                 {"values", Json{{"operationResult", qomOperationResultToString(operationResult)}}}});
    }

    void target(const char* target) override {
        if (m_results.empty() || !m_results.back()["values"].is_object()) {
            m_results.push_back(Json{{"operation", nullptr}, {"values", Json::object()}});
        }
        m_results.back()["values"]["target"] = target;
    }

    void memberStatuses(const std::vector<MemberStatus>& members) override {
        if (m_results.empty()) {
            return;
        }
        Json list = Json::array();
        for (const MemberStatus& member : members) {
            list.push_back(Json{{"operationResult", qomOperationResultToString(member.operationResult)},
                                {"target", member.target}});
        }
        m_results.back()["members"] = list;
    }

    void fileWritten(const char* path) override {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(path), error);
        m_files.push_back(Json{{"path", path}, {"size", error ? Json(nullptr) : Json(size)}});
    }

    void plan(const char* operation, const std::vector<std::string>& devices) override {
        m_plan = Json{{"operation", operation}, {"devices", devices}};
    }

    void listingTotal(std::uint32_t total, std::uint32_t leftOut) override {
        m_scan = Json{{"devicesTotal", total}, {"devicesLeftOut", leftOut}};
    }

    void diagnostic(const std::string& text) override { m_diagnostics.push_back(text); }

    int finish(int exitCode) override {
        const std::string printed = m_capture.release();
        const int index = m_context->subcommandIndex;
        Json arguments = Json::array();
        for (int i = index + 1; i < m_context->wordCount; ++i) {
            arguments.push_back(m_context->words[i]);
        }
        Json document = Json::object();
        document["formatVersion"] = Json::array({kFormatMajor, kFormatMinor});
        document["program"] = Json{{"name", "qomcmd"}, {"version", programVersion()}};
        document["library"] = Json{{"version", qomGetVersion()}, {"interface", interfaceVersion()}};
        document["subcommand"] = index < m_context->wordCount ? Json(m_context->words[index]) : Json(nullptr);
        document["arguments"] = arguments;
        document["dryRun"] = m_context->dryRun;
        document["exitCode"] = exitCode;
        document["invocations"] = m_invocations;
        document["results"] = m_results;
        document["files"] = m_files;
        document["messages"] = linesOf(printed);
        document["diagnostics"] = m_diagnostics;
        if (!m_plan.is_null()) {
            document["dryRunPlan"] = m_plan;
        }
        if (!m_scan.is_null()) {
            document["scan"] = m_scan;
        }
        const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
        return finishOutput(exitCode);
    }

private:
    CommandContext* m_context;
    StandardOutputCapture m_capture;
    Json m_invocations = Json::array();
    Json m_results = Json::array();
    Json m_files = Json::array();
    Json m_diagnostics = Json::array();
    Json m_plan;
    Json m_scan;
};

} // namespace

std::unique_ptr<OutputForm> makeJsonOutput(CommandContext* context) {
    return std::make_unique<JsonOutput>(context);
}

Json jsonFieldValue(const char* name, const char* text) {
    const JsonField* field = findField(name);
    const std::string_view value(text);
    if (field == nullptr) {
        return typedValue(value);
    }
    Json list = Json::array();
    switch (field->kind) {
    case FieldKind::Text:
        return std::string(value);
    case FieldKind::List:
        forEachListed(value, [&](std::string_view item) { list.push_back(typedValue(item)); });
        return list;
    case FieldKind::Devices:
        forEachListed(value, [&](std::string_view item) { list.push_back(deviceObject(item)); });
        return list;
    case FieldKind::Measure: {
        const Json typed = typedValue(value);
        return typed.is_string() && isDecimal(value) ? Json(std::stod(std::string(value))) : typed;
    }
    }
    return std::string(value);
}
