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
#include "platform/TrustPaths.h"
#include "start/OptionAssembly.h"
#include "trust/TrustedFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr std::wstring_view kQuietCds[] = {L"-Xlog:cds*=off"};
constexpr std::wstring_view kQuietAot[] = {L"-Xlog:aot*=off", L"-Xlog:cds*=off"};
constexpr std::wstring_view kLinkAheadOfTime[] = {L"-XX:+AOTClassLinking"};

// Java 24 links the archived classes ahead of time as well (Java 25 also logs under "aot"); Java 13 and later
// dump the classes of the program's class path from a list.
constexpr std::array kClassDataForms{
    ClassDataForm{25, kQuietAot, kLinkAheadOfTime},
    ClassDataForm{24, kQuietCds, kLinkAheadOfTime},
    ClassDataForm{13, kQuietCds, {}},
};

constexpr std::wstring_view kExtension = L".jsa";
constexpr std::wstring_view kUseOption = L"-XX:SharedArchiveFile=";
constexpr std::wstring_view kRecordOption = L"-XX:DumpLoadedClassList=";
constexpr std::wstring_view kDumpOption = L"-Xshare:dump";
constexpr std::wstring_view kClassListOption = L"-XX:SharedClassListFile=";

// The java launcher reads this variable, the VM inside this process never does: the archive step runs without
// it, so that it sees the options the program's VM saw.
constexpr std::wstring_view kLauncherOptionsVariable = L"JDK_JAVA_OPTIONS";

constexpr std::wstring_view kMaximumHeapOption = L"-Xmx";

// How long a run waits for others that decide whether to record (each holds the lock for a few file-system
// calls) before it starts without recording.
constexpr unsigned kDecisionWaitMilliseconds = 2000;

// The debug trace's lines on class data; the path or text follows each.
constexpr std::wstring_view kTraceRefused = L"Class data not used: ";
constexpr std::wstring_view kTraceNotRecorded = L"Class data not recorded: ";
constexpr std::wstring_view kTraceFolderOnClassPath =
    L"the class path holds a folder (the VM makes no archive of one): ";
constexpr std::wstring_view kTraceTooLittleRoom = L"too little room in ";
constexpr std::wstring_view kTraceRecentFailure = L"its creation failed less than a day ago: ";
constexpr std::wstring_view kTraceStepUnderWay = L"another run records or makes it: ";
constexpr std::wstring_view kTraceNoJava = L"the Java home has no java program for the archive step";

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

// The age of a file in seconds; none when it is missing.
std::optional<std::int64_t> ageInSeconds(const std::wstring& path) {
    const auto stamp = platform::getFileStamp(path);
    if (!stamp) {
        return std::nullopt;
    }
    return (platform::currentFileTime() - stamp->modified) / platform::kFileTimeUnitsPerSecond;
}

// The processes whose step files lie beside the archive, read from the names "<archive>.<process>.<kind>".
std::vector<std::uint32_t> stepProcesses(const std::wstring& archive) {
    const std::wstring folder = folderAbove(archive, 1);
    const std::size_t from = archive.size() - folder.size(); // the name's length with its separator
    std::vector<std::uint32_t> processes;
    for (const platform::FoundEntry& entry : platform::findEntries(archive + L".*")) {
        std::uint32_t process = 0;
        std::size_t i = from;
        for (; i < entry.name.size() && entry.name[i] >= L'0' && entry.name[i] <= L'9' && process < 100000000;
             ++i) {
            process = process * 10 + static_cast<std::uint32_t>(entry.name[i] - L'0');
        }
        if (i > from && i < entry.name.size() && entry.name[i] == L'.' &&
            std::find(processes.begin(), processes.end(), process) == processes.end()) {
            processes.push_back(process);
        }
    }
    return processes;
}

std::array<std::wstring, 3> stepFilesOf(const std::wstring& archive, std::uint32_t process) {
    return {stepArchiveOf(archive, process), argumentFileOf(archive, process), classListOf(archive, process)};
}

void removeStepFiles(const std::wstring& archive, std::uint32_t process) {
    for (const std::wstring& file : stepFilesOf(archive, process)) {
        removeOwnFile(file);
    }
}

// Whether the launcher that made the step files named for process is gone: no process has the id, or the one
// that has it started after one of them was made, which the id was given again since.
bool recorderGone(const std::wstring& archive, std::uint32_t process) {
    const auto files = stepFilesOf(archive, process);
    return std::any_of(files.begin(), files.end(), [&](const std::wstring& file) {
        const std::optional<trust::Path> path = platform::trustPath(file);
        return path && trust::makerGone(static_cast<int>(process), *path);
    });
}

// Gives a complete archive that a step left under its temporary name the archive's name, durably, and clears
// that step's files; true when the archive is there.
bool adoptStepArchive(const std::wstring& archive) {
    for (const std::uint32_t process : stepProcesses(archive)) {
        const std::wstring made = stepArchiveOf(archive, process);
        if (isOwn(made) && isCompleteArchive(made) && platform::replaceFile(made, archive)) {
            removeStepFiles(archive, process);
            return true;
        }
    }
    return false;
}

// Whether the archive's creation failed less than a day ago; a marker past its day goes.
bool failedRecently(const std::wstring& archive) {
    const std::wstring marker = failedCreationMarker(archive);
    if (const auto failedAge = ageInSeconds(marker)) {
        if (*failedAge >= 0 && *failedAge < kFailedCreationRetrySeconds) {
            return true;
        }
        removeOwnFile(marker);
    }
    return false;
}

// Whether another run records or makes the archive now: its launcher still runs, or its step started less
// than the step's time ago. The files of a run that is over go; a step that left no archive in its time
// failed, which leaves the failed-creation marker.
bool stepUnderWay(const std::wstring& archive, std::uint32_t self) {
    bool underWay = false;
    for (const std::uint32_t process : stepProcesses(archive)) {
        const auto stepAge = ageInSeconds(argumentFileOf(archive, process));
        if (process != self && (!recorderGone(archive, process) ||
                                (stepAge && *stepAge >= 0 && *stepAge < kArchiveStepSeconds))) {
            underWay = true;
            continue;
        }
        removeStepFiles(archive, process);
        if (stepAge && process != self) {
            removeOwnFile(failedCreationMarker(archive));
            platform::createNewFile(failedCreationMarker(archive));
        }
    }
    return underWay;
}

// Whether the entry is the user's own, missing, or another's, which the trace names with the reason.
platform::Ownership::Kind ownershipOf(const Properties& properties, const std::wstring& path) {
    const platform::Ownership found = platform::checkOwnership(path);
    if (found.kind == platform::Ownership::Kind::foreign) {
        trace(properties, kTraceRefused, path + L" " + found.reason);
    }
    return found.kind;
}

// Why this run may not record: a folder on the class path, too little room, another run recording or making
// the same archive, or a step for it that failed recently; empty when it may.
std::wstring reasonNotToRecord(const Properties& properties, const std::wstring& folder,
                               const std::wstring& archive) {
    std::uint64_t classPathBytes = 0;
    for (const std::wstring& entry : effectiveClassPath(properties)) {
        const platform::FileStamp stamp = platform::getFileStamp(entry).value_or(platform::FileStamp{});
        if (stamp.folder) {
            return std::wstring(kTraceFolderOnClassPath) + entry;
        }
        classPathBytes += stamp.size;
    }
    const std::uint64_t needed = recordingRoomFor(classPathBytes);
    const std::optional<std::uint64_t> free = platform::getFreeSpace(folder);
    if (!free || *free < needed) {
        return std::wstring(kTraceTooLittleRoom) + folder + L" (" +
               (free ? std::to_wstring(*free) : L"unknown") + L" bytes free, " + std::to_wstring(needed) +
               L" needed)";
    }
    if (stepUnderWay(archive, platform::getCurrentProcessId())) {
        return std::wstring(kTraceStepUnderWay) + archive;
    }
    if (failedRecently(archive)) {
        return std::wstring(kTraceRecentFailure) + failedCreationMarker(archive);
    }
    return {};
}

// The archive a file of the program belongs to, by its name: prefix, digest (hex digits), extension, then
// nothing (the archive itself) or a dot (its marker, a step's file); empty for any other name.
std::wstring archiveNameOf(const std::wstring& name, const std::wstring& prefix) {
    const std::size_t extension = name.find(kExtension, prefix.size());
    if (!name.starts_with(prefix) || extension == std::wstring::npos || extension == prefix.size() ||
        !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                     name.begin() + static_cast<std::ptrdiff_t>(extension), [](wchar_t c) {
                         return std::wstring_view(L"0123456789abcdef").find(c) != std::wstring_view::npos;
                     })) {
        return {};
    }
    const std::size_t end = extension + kExtension.size();
    return end == name.size() || name[end] == L'.' ? name.substr(0, end) : std::wstring();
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

std::vector<std::wstring> classDataDumpCommand(const std::wstring& java, const Properties& properties,
                                               const ClassDataForm& form, const std::wstring& classList,
                                               const std::wstring& archive) {
    std::vector<std::wstring> command{java};
    for (const std::wstring& option : properties.getJavaSystemProperties()) {
        if ((changesClassLoading(option) && !isClassPathOption(option)) ||
            option.starts_with(kMaximumHeapOption)) {
            command.push_back(option);
        }
    }
    command.push_back(std::wstring(kClassPathOption) + L"=" + classPathForVm(properties));
    command.push_back(std::wstring(kDumpOption));
    command.insert(command.end(), form.dumpOptions.begin(), form.dumpOptions.end());
    command.push_back(std::wstring(kClassListOption) + classList);
    command.push_back(std::wstring(kUseOption) + archive);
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

std::uint64_t recordingRoomFor(std::uint64_t classPathBytes) {
    return kClassListRoom + kRecordingRoomPerClassPathByte * classPathBytes;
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

std::wstring classListOf(const std::wstring& archive, std::uint32_t process) {
    return archive + L"." + std::to_wstring(process) + L".list";
}

std::wstring argumentFileOf(const std::wstring& archive, std::uint32_t process) {
    return archive + L"." + std::to_wstring(process) + L".args";
}

std::wstring stepArchiveOf(const std::wstring& archive, std::uint32_t process) {
    return archive + L"." + std::to_wstring(process) + L".new";
}

bool managesClassData(std::wstring_view option) {
    return beginsWithAny(option, kClassDataOptions);
}

bool changesClassLoading(std::wstring_view option) {
    return beginsWithAny(option, kClassLoadingOptions);
}

std::wstring archiveFileName(const std::wstring& exePath, std::string_view digestText) {
    return programPrefix(exePath) + hexDigits(fnv1a(digestText), 16) + std::wstring(kExtension);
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
    std::vector<Kept> archives;
    std::vector<std::wstring> named; // every archive a file is named for, made or not
    for (const platform::FoundEntry& entry : platform::findEntries(inFolder(folder, prefix + L"*"))) {
        const std::wstring name = archiveNameOf(entry.name, prefix);
        if (name.empty() || entry.isDirectory) {
            continue;
        }
        const std::wstring path = inFolder(folder, name);
        if (std::find(named.begin(), named.end(), path) == named.end()) {
            named.push_back(path);
        }
        if (const auto stamp = platform::getFileStamp(path); stamp && name == entry.name && isOwn(path)) {
            archives.push_back({path, stamp->modified});
        }
    }
    std::sort(archives.begin(), archives.end(),
              [](const Kept& a, const Kept& b) { return a.modified > b.modified; });
    for (std::size_t i = keep; i < archives.size(); ++i) {
        platform::removeFile(archives[i].path);
    }
    // A step's files are its launcher's while it runs; what runs that are over left goes as a run of the same
    // archive would clear it.
    const std::uint32_t self = platform::getCurrentProcessId();
    for (const std::wstring& archive : named) {
        stepUnderWay(archive, self);
        failedRecently(archive);
    }
}

bool isCompleteArchive(const std::wstring& path) {
    std::string bytes;
    if (!platform::readFileStart(path, 4, bytes) || bytes.size() != 4) {
        return false;
    }
    std::uint32_t found = 0;
    for (int i = 3; i >= 0; --i) {
        found = (found << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return found == kStaticArchiveMagic;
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
                                                    classDataDigestText(properties, jvm, version)));
    // The archive's path goes into an option, which the VM must be able to read.
    if (!platform::toJvmBytes(plan.archive)) {
        return {};
    }
    plan.options.assign(form->runOptions.begin(), form->runOptions.end());
    const std::wstring useArchive = std::wstring(kUseOption) + plan.archive;
    // A folder or archive that someone else could have written decides nothing: what the VM maps runs. The
    // folder passes from the root down, so the names the VM and the step open in it later are the files
    // checked or made here: no one else can rename, replace or add anything there.
    using Kind = platform::Ownership::Kind;
    const Kind folderKind = ownershipOf(properties, folder);
    Kind archiveKind = folderKind == Kind::own ? ownershipOf(properties, plan.archive) : folderKind;
    if (archiveKind == Kind::missing && folderKind == Kind::own && adoptStepArchive(plan.archive)) {
        archiveKind = ownershipOf(properties, plan.archive);
    }
    if (archiveKind == Kind::own) {
        plan.options.push_back(useArchive);
        return plan;
    }
    if (archiveKind == Kind::foreign) {
        return {};
    }

    // This run records the class list, if nothing stands in the way: the Java home's java for the step,
    // room for the list, no other run on the same archive, no step for it that failed within a day.
    const std::wstring java = javaProgramOf(jvm);
    if (java.empty()) {
        trace(properties, kTraceNotRecorded, std::wstring(kTraceNoJava));
        return {};
    }
    if (!platform::createFolders(folder) || ownershipOf(properties, folder) != Kind::own) {
        return {};
    }
    // Runs that start together decide one at a time whether to record, from the look for another run's files
    // to the making of their own list: the first records, the others find its list.
    const std::optional<trust::Path> lockedFolder = platform::trustPath(folder);
    const trust::FolderLock deciding(lockedFolder.value_or(trust::Path()), kDecisionWaitMilliseconds);
    if (!deciding.held()) {
        trace(properties, kTraceNotRecorded, std::wstring(kTraceStepUnderWay) + plan.archive);
        return {};
    }
    if (const std::wstring reason = reasonNotToRecord(properties, folder, plan.archive); !reason.empty()) {
        trace(properties, kTraceNotRecorded, reason);
        return {};
    }
    pruneArchives(folder, prefix, kArchivesKeptPerProgram - 1);
    const std::uint32_t self = platform::getCurrentProcessId();
    const std::wstring classList = classListOf(plan.archive, self);
    if (!platform::createNewFile(classList)) {
        return {};
    }
    plan.options.push_back(std::wstring(kRecordOption) + classList);
    plan.classList = classList;
    plan.dumpCommand =
        classDataDumpCommand(java, properties, *form, classList, stepArchiveOf(plan.archive, self));
    return plan;
}

void addClassDataOptions(Properties& properties, const ClassDataPlan& plan) {
    for (const std::wstring& option : plan.options) {
        properties.addJavaSystemProperty(option);
    }
}

void finishClassData(const ClassDataPlan& plan) {
    if (plan.classList.empty()) {
        return;
    }
    const std::uint32_t self = platform::getCurrentProcessId();
    const std::wstring archive = stepArchiveOf(plan.archive, self);
    const std::wstring argumentFile = argumentFileOf(plan.archive, self);
    // A list the VM left empty records nothing. The archive's temporary name is made here, so that nothing
    // but this run's step writes there; the argument file's time is when the step started.
    const std::vector<std::wstring> arguments(plan.dumpCommand.begin() + 1, plan.dumpCommand.end());
    const std::optional<std::string> text = argumentFileText(arguments);
    const auto recorded = platform::getFileStamp(plan.classList);
    const bool started = recorded && recorded->size > 0 && text && platform::createNewFile(archive) &&
                         platform::createNewFile(argumentFile, *text) &&
                         platform::startDetached({plan.dumpCommand.front(), L"@" + argumentFile},
                                                 {std::wstring(kLauncherOptionsVariable)});
    if (!started) {
        removeStepFiles(plan.archive, self);
    }
}
