#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class JVM;
class Properties;

// Class-data archives: with "movra.java.class.data=auto" the launcher has the VM start from an archive of the
// program's classes, and has it make that archive on a run that finds none. The archive's name is a digest of
// what makes it valid, so a changed VM, jar or class-loading option gives a new one. Nothing here ever fails
// a launch: whatever stands in the way (no folder, one that others could write, too little room, a VM too
// old) means a launch without it, and the debug trace says why where the reason is not plain.

// How one range of Java versions keeps class data, first version first. Every form records the classes the
// program loads (a class list, which costs the run nothing visible) and, once the program's result is in, has
// the Java home's java make a static archive from that list in a process of its own that nothing waits for;
// later runs map the archive.
struct ClassDataForm {
    int fromMajorVersion;
    // On every run with this form, first: they keep the VM's own notes on the archive (a stale or foreign one
    // is refused with a warning) off the program's output.
    std::span<const std::wstring_view> runOptions;
    // What the archive step adds to the dump: Java 24 and later also link the listed classes ahead of time.
    std::span<const std::wstring_view> dumpOptions;
};

// The first four bytes (little-endian) of a complete static archive; the VM writes them last.
inline constexpr std::uint32_t kStaticArchiveMagic = 0xf00baba2;

// The room a recording run needs in the archive folder before anything else, for its class list (a VM that
// cannot write a file may end the process: a file-size limit does): a floor, and as much again as the
// class path's files hold (a list line per class is far smaller than the class).
inline constexpr std::uint64_t kClassListRoom = 1ULL << 20;
inline constexpr std::uint64_t kRecordingRoomPerClassPathByte = 1;

// A failed archive step is tried again once its marker is this old.
inline constexpr std::int64_t kFailedCreationRetrySeconds = 24 * 60 * 60;
// An archive step that has left no complete archive this long after it started was killed or failed.
inline constexpr std::int64_t kArchiveStepSeconds = 10 * 60;

// The form for a Java major version; null before 13, where the VM cannot make an archive of a program.
const ClassDataForm* classDataFormFor(int majorVersion);

// The major version of a Java version text: "17.0.2" gives 17, "1.8.0_392" 8, "25" 25; 0 when it has none.
int majorJavaVersion(std::wstring_view version);

// The version of the chosen VM: its Java home's release file (for a VM given by its library path, the home
// three folders above the library), else the version it was registered with.
std::wstring javaVersionOf(const JVM& jvm);

// The java program of the chosen VM's Java home (for a VM given by its library path, the home three folders
// above the library); empty when there is none.
std::wstring javaProgramOf(const JVM& jvm);

// What one launch does about class data.
struct ClassDataPlan {
    std::vector<std::wstring> options; // appended to the VM options
    std::wstring archive;              // the name a complete archive is given
    // On a run that records: the class list the VM writes (while it is there, other runs leave the archive
    // to this one), and the archive step's command. Empty otherwise.
    std::wstring classList;
    std::vector<std::wstring> dumpCommand;
};

// At most this many archives are kept per program; making a new one deletes the oldest.
inline constexpr std::size_t kArchivesKeptPerProgram = 3;

// The plan for this launch, from the settings (their VM options before the class path is completed) and the
// chosen VM: nothing unless the class-data key is "auto", the VM has a form, the options leave class data to
// the launcher, and the archive folder passes the trust layer from the root down (platform::checkOwnership).
// An archive that an earlier run's step left complete under its temporary name is given the archive's name
// first. A run records only with the Java home's java, a class path without folders, room for the list, no
// step under way for the same archive and no step for it that failed less than a day ago.
ClassDataPlan planClassData(const Properties& properties, const JVM& jvm);

// Appends the plan's options to the settings' VM options.
void addClassDataOptions(Properties& properties, const ClassDataPlan& plan);

// After the program's result (main returned and the VM destroyed, or the VM ending the process after
// System.exit): on a run that recorded, starts the archive step detached (platform::startDetached): java
// with an argument file, without JDK_JAVA_OPTIONS (which the program's VM never read), writing the archive
// under a temporary name of this run's. A later run gives it the archive's name. Nothing here waits.
void finishClassData(const ClassDataPlan& plan);

// The parts of the plan, offered for their own tests.

// The file that marks an archive whose creation failed: later runs with the same digest start without class
// data instead of recording again, until the marker is a day old. "<archive>.failed".
std::wstring failedCreationMarker(const std::wstring& archive);

// The text of a java argument file that gives java exactly these arguments, each in the bytes the VM reads
// (platform::toJvmBytes): one a line, in double quotes, with backslash, quote and line ends escaped. Empty
// when an argument has no such bytes.
std::optional<std::string> argumentFileText(const std::vector<std::wstring>& arguments);

// The files of the run of one launcher process that records the archive, beside it: the class list its VM
// writes ("<archive>.<process>.list"), the argument file of its archive step, made as the step starts
// (".args"), and the temporary name of the archive the step writes (".new").
std::wstring classListOf(const std::wstring& archive, std::uint32_t process);
std::wstring argumentFileOf(const std::wstring& archive, std::uint32_t process);
std::wstring stepArchiveOf(const std::wstring& archive, std::uint32_t process);

// The free bytes a recording run needs for a class path of that many bytes.
std::uint64_t recordingRoomFor(std::uint64_t classPathBytes);

// The maximum heap the options set (the last -Xmx), in bytes; 0 when none does.
std::uint64_t maximumHeapBytes(const std::vector<std::wstring>& options);

// A maximum heap from which the VM works without compressed object pointers, which a cache records.
inline constexpr std::uint64_t kUncompressedPointersHeapBytes = 32ULL << 30;

// The entries of the class path the VM will read: the last class path option completed by the jar list, else
// the jar list.
std::vector<std::wstring> effectiveClassPath(const Properties& properties);

// The command of the archive step: java, the options that change class loading and the maximum heap (which
// decides the object pointers an archive holds), the class path the VM reads, the dump options of the form,
// then the class list and the archive to write.
std::vector<std::wstring> classDataDumpCommand(const std::wstring& java, const Properties& properties,
                                               const ClassDataForm& form, const std::wstring& classList,
                                               const std::wstring& archive);

// True when an option manages class data itself (-Xshare, an archive or cache of its own): the launcher then
// adds none.
bool managesClassData(std::wstring_view option);

// True when an option changes which classes the VM loads or how, so that it belongs in the archive's digest.
bool changesClassLoading(std::wstring_view option);

// The archive's file name: "<program>-<8 hex digits of the program's path>-<16 hex digits of the
// digest>.jsa"; program is the executable's name without ".exe".
std::wstring archiveFileName(const std::wstring& exePath, std::string_view digestText);

// The digest text: the VM library's path, stamp and version, the class path entries with their stamps (size,
// modification and change times, identity), the options that change class loading, and whether the maximum
// heap leaves the VM without compressed object pointers, one a line.
std::string classDataDigestText(const Properties& properties, const JVM& jvm, const std::wstring& version);

// Deletes the program's archives in folder (prefix, digest, extension) that are the user's own, oldest first,
// until keep remain. The other files named for an archive (a run's list, a step's argument file and archive,
// a marker) are never counted: those of a launcher that still runs stay; what runs that are over left goes as
// a run of that archive would clear it.
void pruneArchives(const std::wstring& folder, const std::wstring& prefix, std::size_t keep);

// True when the file begins with the magic of a complete static archive, which the VM writes last.
bool isCompleteArchive(const std::wstring& path);
