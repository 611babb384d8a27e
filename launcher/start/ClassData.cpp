#include "start/ClassData.h"

#include "base/DebugTrace.h"
#include "base/StringHelpers.h"
#include "config/JVM.h"
#include "config/Properties.h"
#include "config/Vocabulary.h"
#include "jvm/InstalledJavaFolders.h"
#include "platform/CacheFiles.h"
#include "platform/FileSystem.h"
#include "platform/JavaLayout.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "start/OptionAssembly.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr std::wstring_view kQuietCds[] = {L"-Xlog:cds*=off"};
constexpr std::wstring_view kAutoCreate[] = {L"-Xlog:cds*=off", L"-XX:+AutoCreateSharedArchive"};
constexpr std::wstring_view kQuietAot[] = {L"-Xlog:aot*=off", L"-Xlog:cds*=off"};
// The recording run announces the configuration it wrote on standard output, outside the VM's logging.
constexpr std::wstring_view kRecordConfiguration[] = {L"-XX:+UnlockDiagnosticVMOptions",
                                                      L"-XX:-DisplayVMOutput", L"-XX:AOTMode=record"};
constexpr std::wstring_view kCreateCache[] = {L"-XX:AOTMode=create"};

constexpr std::uint32_t kDynamicArchiveMagic = 0xf00baba8;
constexpr std::uint32_t kStaticArchiveMagic = 0xf00baba2;

// The least a recording takes: Java 24 and later record the configuration of the whole VM (9 MB for a
// program of one class on Java 25), Java 13 to 23 the program's own classes (0.1 MB for one class).
constexpr std::uint64_t kConfigurationRoom = 32ULL << 20;
constexpr std::uint64_t kDynamicArchiveRoom = 8ULL << 20;

// Java 24 records a configuration on the program's run, from which its java creates an ahead-of-time cache
// (Java 25 also logs under "aot"); Java 19 keeps a dynamic archive up to date by itself; Java 13 writes one
// at exit when asked.
constexpr std::array kClassDataForms{
    ClassDataForm{25, L".aot", kQuietAot, L"-XX:AOTCache=", L"-XX:AOTConfiguration=", kRecordConfiguration,
                  kCreateCache, kStaticArchiveMagic, kConfigurationRoom},
    ClassDataForm{24, L".aot", kQuietCds, L"-XX:AOTCache=", L"-XX:AOTConfiguration=", kRecordConfiguration,
                  kCreateCache, kStaticArchiveMagic, kConfigurationRoom},
    ClassDataForm{19,
                  L".jsa",
                  kAutoCreate,
                  L"-XX:SharedArchiveFile=",
                  L"",
                  {},
                  {},
                  kDynamicArchiveMagic,
                  kDynamicArchiveRoom},
    ClassDataForm{13,
                  L".jsa",
                  kQuietCds,
                  L"-XX:SharedArchiveFile=",
                  L"-XX:ArchiveClassesAtExit=",
                  {},
                  {},
                  kDynamicArchiveMagic,
                  kDynamicArchiveRoom},
};

// The java launcher reads this variable, the VM inside this process never does: the create step runs without
// it, so that it sees the options the program's VM saw.
constexpr std::wstring_view kLauncherOptionsVariable = L"JDK_JAVA_OPTIONS";

constexpr std::wstring_view kMaximumHeapOption = L"-Xmx";

// The debug trace's lines on class data; the path or text follows each.
constexpr std::wstring_view kTraceRefused = L"Class data not used: ";
constexpr std::wstring_view kTraceNotRecorded = L"Class data not recorded: ";
constexpr std::wstring_view kTraceFolderOnClassPath =
    L"the class path holds a folder (a recording VM ends the program over one): ";
constexpr std::wstring_view kTraceTooLittleRoom = L"too little room in ";
constexpr std::wstring_view kTraceRecentFailure = L"its creation failed less than a day ago: ";

// Options by which the program manages class data itself.
constexpr std::wstring_view kClassDataOptions[] = {
    L"-Xshare:",
    L"-XX:SharedArchiveFile",
    L"-XX:ArchiveClassesAtExit",
    L"-XX:+AutoCreateSharedArchive",
    L"-XX:SharedClassListFile",
    L"-XX:DumpLoadedClassList",
    L"-XX:AOT",
};

// Options that change which classes the VM loads, from where, or how it lays them out. Heap sizes are left
// out: the launcher may compute them anew on every run.
constexpr std::wstring_view kClassLoadingOptions[] = {
    L"-Djava.class.path", L"-Djdk.module.",   L"--module-path",    L"--upgrade-module-path",
    L"--add-modules",     L"--limit-modules", L"--patch-module",   L"--add-exports",
    L"--add-opens",       L"--add-reads",     L"--enable-preview", L"-Xbootclasspath",
    L"-javaagent",        L"-agentlib",       L"-agentpath",       L"-XX:",
};

template <std::size_t N>
bool beginsWithAny(std::wstring_view option, const std::wstring_view (&prefixes)[N]) {
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](std::wstring_view prefix) { return option.starts_with(prefix); });
}

// The path without its last `levels` elements; empty when it has fewer.
std::wstring folderAbove(const std::wstring& path, int levels) {
    std::wstring folder = path;
    for (int i = 0; i < levels; ++i) {
        const std::size_t cut = folder.find_last_of(platform::kPathSeparators);
        if (cut == std::wstring::npos) {
            return {};
        }
        folder.resize(cut);
    }
    return folder;
}

std::wstring inFolder(const std::wstring& folder, std::wstring_view name) {
    const bool separated =
        !folder.empty() &&
        std::wstring_view(platform::kPathSeparators).find(folder.back()) != std::wstring_view::npos;
    return folder + (separated ? L"" : std::wstring(1, platform::kPathSeparator)) + std::wstring(name);
}

std::wstring stampText(const std::wstring& path) {
    const auto stamp = platform::getFileStamp(path);
    return stamp ? std::to_wstring(stamp->size) + L" " + std::to_wstring(stamp->modified) + L" " +
                       std::to_wstring(stamp->changed) + L" " + std::to_wstring(stamp->identity)
                 : L"missing";
}

void trace(const Properties& properties, std::wstring_view start, const std::wstring& text) {
    if (!properties.getDebugFile().empty()) {
        writeDebugLine(properties.getDebugFile(), std::wstring(start) + text);
    }
}

bool isOwn(const std::wstring& path) {
    return platform::checkOwnership(path).kind == platform::Ownership::Kind::own;
}

// Deletes a file of this run's, or one of the user's own left behind; never another's.
void removeOwnFile(const std::wstring& path) {
    if (isOwn(path)) {
        platform::removeFile(path);
    }
}

// The bytes of a size as -Xmx takes it ("40g", "512m", "1048576"); 0 when unreadable, the largest value when
// too large.
std::uint64_t sizeBytes(std::wstring_view text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= L'0' && text[digits] <= L'9'; ++digits) {
        value =
            std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[digits] - L'0'), 1ULL << 50);
    }
    if (digits == 0 || digits + 1 < text.size()) {
        return 0;
    }
    if (digits == text.size()) {
        return value;
    }
    const std::size_t power = std::wstring_view(L"kmgt").find(static_cast<wchar_t>(text[digits] | 0x20));
    if (power == std::wstring_view::npos) {
        return 0;
    }
    const unsigned shift = 10 * static_cast<unsigned>(power + 1);
    return value > (UINT64_MAX >> shift) ? UINT64_MAX : value << shift;
}

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

std::wstring hexDigits(std::uint64_t value, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return platform::decodeUtf8(std::string_view(text).substr(0, static_cast<std::size_t>(digits)));
}

// "<program>-<8 hex digits of its path>-": what every archive of one program begins with.
std::wstring programPrefix(const std::wstring& exePath) {
    const std::size_t cut = exePath.find_last_of(platform::kPathSeparators);
    std::wstring program = cut == std::wstring::npos ? exePath : exePath.substr(cut + 1);
    if (lowerCaseAsciiLetters(program).ends_with(L".exe")) {
        program.resize(program.size() - 4);
    }
    const std::string pathBytes = platform::encodeUtf8(exePath, '?').value_or("");
    return program + L"-" + hexDigits(fnv1a(pathBytes) >> 32, 8) + L"-";
}

// The chosen VM's Java home as given, then the folder three above its library, which is the home of a VM
// given by its library path.
std::vector<std::wstring> javaHomeCandidates(const JVM& jvm) {
    std::vector<std::wstring> homes;
    for (std::wstring home : {jvm.getJavaHomePath(), folderAbove(jvm.getJvmPath(), 3)}) {
        if (!home.empty()) {
            homes.push_back(std::move(home));
        }
    }
    return homes;
}

// Gives a complete archive of this run's the archive's name, else deletes it; true when it was given.
bool keepIfComplete(const std::wstring& made, const ClassDataPlan& plan) {
    if (isOwn(made) && isCompleteArchive(made, plan.magic) && platform::replaceFile(made, plan.archive)) {
        return true;
    }
    removeOwnFile(made);
    return false;
}

// Whether the entry is the user's own, missing, or another's, which the trace names with the reason.
platform::Ownership::Kind ownershipOf(const Properties& properties, const std::wstring& path) {
    const platform::Ownership found = platform::checkOwnership(path);
    if (found.kind == platform::Ownership::Kind::foreign) {
        trace(properties, kTraceRefused, path + L" " + found.reason);
    }
    return found.kind;
}

// Why this run may not record: a folder on the class path, too little room, or a creation that failed
// recently; empty when it may.
std::wstring reasonNotToRecord(const Properties& properties, const ClassDataForm& form,
                               const std::wstring& folder, const std::wstring& archive) {
    std::uint64_t classPathBytes = 0;
    for (const std::wstring& entry : effectiveClassPath(properties)) {
        const platform::FileStamp stamp = platform::getFileStamp(entry).value_or(platform::FileStamp{});
        if (stamp.folder) {
            return std::wstring(kTraceFolderOnClassPath) + entry;
        }
        classPathBytes += stamp.size;
    }
    const std::uint64_t needed = recordingRoomFor(form, classPathBytes);
    const std::optional<std::uint64_t> free = platform::getFreeSpace(folder);
    if (!free || *free < needed) {
        return std::wstring(kTraceTooLittleRoom) + folder + L" (" +
               (free ? std::to_wstring(*free) : L"unknown") + L" bytes free, " + std::to_wstring(needed) +
               L" needed)";
    }
    const std::wstring marker = failedCreationMarker(archive);
    const auto failed = platform::getFileStamp(marker);
    if (!form.createOptions.empty() && failed) {
        const std::int64_t age = platform::currentFileTime() - failed->modified;
        if (age >= 0 && age < kFailedCreationRetrySeconds * platform::kFileTimeUnitsPerSecond) {
            return std::wstring(kTraceRecentFailure) + marker;
        }
        removeOwnFile(marker);
    }
    return {};
}

} // namespace

const ClassDataForm* classDataFormFor(int majorVersion) {
    const auto found =
        std::find_if(kClassDataForms.begin(), kClassDataForms.end(),
                     [&](const ClassDataForm& form) { return majorVersion >= form.fromMajorVersion; });
    return found == kClassDataForms.end() ? nullptr : &*found;
}

int majorJavaVersion(std::wstring_view version) {
    const auto number = [&](std::size_t& i) {
        int value = 0;
        for (; i < version.size() && version[i] >= L'0' && version[i] <= L'9' && value < 100000; ++i) {
            value = value * 10 + (version[i] - L'0');
        }
        return value;
    };
    std::size_t i = 0;
    const int first = number(i);
    if (first == 1 && i < version.size() && version[i] == L'.') {
        ++i;
        return number(i);
    }
    return first;
}

std::wstring javaVersionOf(const JVM& jvm) {
    for (const std::wstring& home : javaHomeCandidates(jvm)) {
        if (const auto described = describeJavaHome(home)) {
            return described->version;
        }
    }
    return jvm.getVersion();
}

std::wstring javaProgramOf(const JVM& jvm) {
    for (const std::wstring& home : javaHomeCandidates(jvm)) {
        const std::wstring java = inFolder(inFolder(home, L"bin"), platform::kJavaProgramName);
        if (fileExists(java)) {
            return java;
        }
    }
    return {};
}

std::vector<std::wstring> effectiveClassPath(const Properties& properties) {
    const std::wstring list = classPathForVm(properties);
    std::vector<std::wstring> entries;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(platform::kPathListSeparator, start), list.size());
        if (end > start) {
            entries.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return entries;
}

std::vector<std::wstring> classDataCreateCommand(const std::wstring& java, const Properties& properties,
                                                 const ClassDataForm& form, const std::wstring& recording,
                                                 const std::wstring& creation) {
    std::vector<std::wstring> command{java};
    for (const std::wstring& option : properties.getJavaSystemProperties()) {
        if ((changesClassLoading(option) && !isClassPathOption(option)) ||
            option.starts_with(kMaximumHeapOption)) {
            command.push_back(option);
        }
    }
    command.push_back(std::wstring(kClassPathOption) + L"=" + classPathForVm(properties));
    command.insert(command.end(), form.createOptions.begin(), form.createOptions.end());
    command.push_back(std::wstring(form.recordOption) + recording);
    command.push_back(std::wstring(form.useOption) + creation);
    return command;
}

std::optional<std::string> argumentFileText(const std::vector<std::wstring>& arguments) {
    std::string text;
    for (const std::wstring& argument : arguments) {
        const std::optional<std::string> bytes = platform::toJvmBytes(argument);
        if (!bytes) {
            return std::nullopt;
        }
        text += '"';
        for (const char c : *bytes) {
            switch (c) {
            case '\\':
            case '"':
                text += '\\';
                text += c;
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            default:
                text += c;
            }
        }
        text += "\"\n";
    }
    return text;
}

std::uint64_t recordingRoomFor(const ClassDataForm& form, std::uint64_t classPathBytes) {
    return form.recordingRoom + kRecordingRoomPerClassPathByte * classPathBytes;
}

std::uint64_t maximumHeapBytes(const std::vector<std::wstring>& options) {
    std::uint64_t bytes = 0;
    for (const std::wstring& option : options) {
        if (option.starts_with(kMaximumHeapOption)) {
            bytes = sizeBytes(std::wstring_view(option).substr(kMaximumHeapOption.size()));
        }
    }
    return bytes;
}

std::wstring failedCreationMarker(const std::wstring& archive) {
    return archive + L".failed";
}

bool managesClassData(std::wstring_view option) {
    return beginsWithAny(option, kClassDataOptions);
}

bool changesClassLoading(std::wstring_view option) {
    return beginsWithAny(option, kClassLoadingOptions);
}

std::wstring archiveFileName(const std::wstring& exePath, std::string_view digestText,
                             const ClassDataForm& form) {
    return programPrefix(exePath) + hexDigits(fnv1a(digestText), 16) + std::wstring(form.extension);
}

std::string classDataDigestText(const Properties& properties, const JVM& jvm, const std::wstring& version) {
    std::wstring text =
        L"vm " + jvm.getJvmPath() + L" " + stampText(jvm.getJvmPath()) + L"\nversion " + version;
    for (const std::wstring& entry : effectiveClassPath(properties)) {
        text += L"\nclass path " + entry + L" " + stampText(entry);
    }
    for (const std::wstring& option : properties.getJavaSystemProperties()) {
        if (changesClassLoading(option)) {
            text += L"\noption " + option;
        }
    }
    if (maximumHeapBytes(properties.getJavaSystemProperties()) >= kUncompressedPointersHeapBytes) {
        text += L"\nuncompressed object pointers";
    }
    return platform::encodeUtf8(text, '?').value_or("");
}

void pruneArchives(const std::wstring& folder, const std::wstring& prefix, std::size_t keep) {
    struct Kept {
        std::wstring path;
        std::int64_t modified;
    };
    std::vector<Kept> files;
    for (const platform::FoundEntry& entry : platform::findEntries(inFolder(folder, prefix + L"*"))) {
        const std::wstring path = inFolder(folder, entry.name);
        if (const auto stamp = platform::getFileStamp(path); stamp && !entry.isDirectory && isOwn(path)) {
            files.push_back({path, stamp->modified});
        }
    }
    std::sort(files.begin(), files.end(),
              [](const Kept& a, const Kept& b) { return a.modified > b.modified; });
    for (std::size_t i = keep; i < files.size(); ++i) {
        platform::removeFile(files[i].path);
    }
}

bool isCompleteArchive(const std::wstring& path, std::uint32_t magic) {
    std::string bytes;
    if (!platform::readFileStart(path, 4, bytes) || bytes.size() != 4) {
        return false;
    }
    std::uint32_t found = 0;
    for (int i = 3; i >= 0; --i) {
        found = (found << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return found == magic;
}

ClassDataPlan planClassData(const Properties& properties, const JVM& jvm) {
    const auto& options = properties.getJavaSystemProperties();
    if (properties.getClassData() != vocab::kClassDataAuto ||
        std::any_of(options.begin(), options.end(),
                    [](const std::wstring& option) { return managesClassData(option); })) {
        return {};
    }
    const std::wstring version = javaVersionOf(jvm);
    const ClassDataForm* form = classDataFormFor(majorJavaVersion(version));
    const std::wstring folder = properties.getClassDataDir().empty() ? platform::getDefaultClassDataFolder()
                                                                     : properties.getClassDataDir();
    if (form == nullptr || folder.empty()) {
        return {};
    }
    const std::wstring prefix = programPrefix(properties.getFullPathAndNameOfExe());
    ClassDataPlan plan;
    plan.archive = inFolder(folder, archiveFileName(properties.getFullPathAndNameOfExe(),
                                                    classDataDigestText(properties, jvm, version), *form));
    // The archive's path goes into an option, which the VM must be able to read.
    if (!platform::toJvmBytes(plan.archive)) {
        return {};
    }
    plan.magic = form->magic;
    plan.options.assign(form->runOptions.begin(), form->runOptions.end());
    const std::wstring useArchive = std::wstring(form->useOption) + plan.archive;
    // A folder or archive that someone else could have written decides nothing: what the VM maps runs.
    using Kind = platform::Ownership::Kind;
    const Kind folderKind = ownershipOf(properties, folder);
    const Kind archiveKind = folderKind == Kind::own ? ownershipOf(properties, plan.archive) : folderKind;
    if (archiveKind == Kind::own) {
        plan.options.push_back(useArchive);
        return plan;
    }
    if (archiveKind == Kind::foreign) {
        return {};
    }

    // This run makes the archive: room for what the VM writes first (a VM that cannot write its archive
    // ends the process with an error), then a file of its own to show that the folder can be written. A
    // form that creates the archive afterwards needs the Java home's java for it, and is not tried again
    // for a day where it failed: every try costs a recording run and a create step.
    const bool createsAfterwards = !form->createOptions.empty();
    const std::wstring java = createsAfterwards ? javaProgramOf(jvm) : std::wstring();
    if ((createsAfterwards && java.empty()) || !platform::createFolders(folder) ||
        ownershipOf(properties, folder) != Kind::own) {
        return {};
    }
    if (const std::wstring reason = reasonNotToRecord(properties, *form, folder, plan.archive);
        !reason.empty()) {
        trace(properties, kTraceNotRecorded, reason);
        return {};
    }
    pruneArchives(folder, prefix, kArchivesKeptPerProgram - 1);
    const std::wstring temporary = plan.archive + L"." + std::to_wstring(platform::getCurrentProcessId());
    const std::wstring recording = temporary + L".tmp";
    // A file at this run's own temporary name was left by a killed run that had the same process id.
    removeOwnFile(recording);
    if (!platform::createNewFile(recording)) {
        return {};
    }
    if (form->recordOption.empty()) {
        platform::removeFile(recording);
        plan.options.push_back(useArchive);
        return plan;
    }
    plan.options.insert(plan.options.end(), form->recordingOptions.begin(), form->recordingOptions.end());
    plan.options.push_back(std::wstring(form->recordOption) + recording);
    plan.recording = recording;
    if (!java.empty()) {
        plan.creation = temporary + L".new.tmp";
        plan.argumentFile = temporary + L".args.tmp";
        plan.createCommand = classDataCreateCommand(java, properties, *form, recording, plan.creation);
    }
    return plan;
}

void addClassDataOptions(Properties& properties, const ClassDataPlan& plan) {
    for (const std::wstring& option : plan.options) {
        properties.addJavaSystemProperty(option);
    }
}

namespace {

// Has java create the archive from the recorded configuration, its arguments in the argument file; true when
// java ended with 0 and left a complete archive, which then has the archive's name.
bool createArchive(const ClassDataPlan& plan) {
    const std::vector<std::wstring> arguments(plan.createCommand.begin() + 1, plan.createCommand.end());
    const std::optional<std::string> text = argumentFileText(arguments);
    removeOwnFile(plan.argumentFile);
    removeOwnFile(plan.creation);
    const bool created = text && platform::createNewFile(plan.argumentFile, *text) &&
                         platform::runQuietly({plan.createCommand.front(), L"@" + plan.argumentFile},
                                              {std::wstring(kLauncherOptionsVariable)}) == 0 &&
                         keepIfComplete(plan.creation, plan);
    removeOwnFile(plan.argumentFile);
    removeOwnFile(plan.creation);
    return created;
}

} // namespace

void finishClassData(const ClassDataPlan& plan) {
    if (plan.recording.empty()) {
        return;
    }
    if (plan.createCommand.empty()) {
        keepIfComplete(plan.recording, plan);
        return;
    }
    // The empty file that showed the folder writable stays empty when the VM recorded nothing.
    const auto recorded = platform::getFileStamp(plan.recording);
    if (recorded && recorded->size > 0 && isOwn(plan.recording) && !createArchive(plan)) {
        removeOwnFile(failedCreationMarker(plan.archive));
        platform::createNewFile(failedCreationMarker(plan.archive));
    }
    removeOwnFile(plan.recording);
}
