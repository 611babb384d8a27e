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

// How one range of Java versions keeps class data, first version first.
struct ClassDataForm {
    int fromMajorVersion;
    std::wstring_view extension;
    // On every run with this form, first: they keep the VM's own notes on the archive (a stale or foreign one
    // is refused with a warning) off the program's output, and switch on what the form needs.
    std::span<const std::wstring_view> runOptions;
    std::wstring_view useOption; // followed by the archive's path, on a run that has one
    // Followed by a temporary path, on a run that has no archive: the VM writes the archive there at its
    // exit. Empty: the VM makes and refreshes the archive itself, and gets the use option on every run.
    std::wstring_view recordOption;
    // Before the record option; they switch recording on and keep what the VM says while it records off the
    // program's output.
    std::span<const std::wstring_view> recordingOptions;
    // Empty: the recording is the archive. Otherwise the run records a configuration, from which the launcher
    // has the Java home's java make the archive once the VM is gone, by these options after the class path
    // and the options that change class loading, then the record option with the configuration and the use
    // option with the archive's temporary path.
    std::span<const std::wstring_view> createOptions;
    // The first four bytes (little-endian) of a complete archive; the VM writes them last.
    std::uint32_t magic;
    // The free bytes a recording run needs in the archive folder before anything else: a VM that cannot
    // write what it records ends the process with an error. Each byte of the class path adds more.
    std::uint64_t recordingRoom;
};

// What each byte of the class path's files adds to a recording run's room: the archive of a program that
// loads every class of its jars takes about four times their size.
inline constexpr std::uint64_t kRecordingRoomPerClassPathByte = 8;

// A failed creation is tried again once its marker is this old.
inline constexpr std::int64_t kFailedCreationRetrySeconds = 24 * 60 * 60;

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
    std::wstring recording;            // the temporary file the VM writes at exit; empty when none
    std::wstring archive;              // the name a complete archive is given
    std::uint32_t magic = 0;
    // With a form that creates the archive from a recorded configuration: the command that does it, the
    // temporary file it writes the archive to, and the argument file that hands the command's arguments to
    // java (a long class path passes no command line). Empty otherwise.
    std::vector<std::wstring> createCommand;
    std::wstring creation;
    std::wstring argumentFile;
};

// At most this many archives are kept per program; making a new one deletes the oldest.
inline constexpr std::size_t kArchivesKeptPerProgram = 3;

// The plan for this launch, from the settings (their VM options before the class path is completed) and the
// chosen VM: nothing unless the class-data key is "auto", the VM has a form, the options leave class data to
// the launcher, and the archive folder and the archive are the user's own (platform::checkOwnership). A run
// that records needs more: a class path without folders, room for the recording and, for a form that creates
// the archive afterwards, the Java home's java and no creation of this archive that failed less than a day
// ago. Files left under temporary names by a run that was killed are never taken up.
ClassDataPlan planClassData(const Properties& properties, const JVM& jvm);

// Appends the plan's options to the settings' VM options.
void addClassDataOptions(Properties& properties, const ClassDataPlan& plan);

// After the VM is gone (destroyed, or ending the process after System.exit): a complete recording takes the
// archive's name; a recorded configuration is made into the archive by java with the argument file (and
// without JDK_JAVA_OPTIONS, which the program's VM never read), and the archive takes its name when java
// ended with 0. Anything else is deleted; a create command that failed on a recorded configuration leaves
// the failed-creation marker.
void finishClassData(const ClassDataPlan& plan);

// The parts of the plan, offered for their own tests.

// The file that marks an archive whose creation failed: later runs with the same digest start without class
// data instead of recording again, until the marker is a day old. "<archive>.failed".
std::wstring failedCreationMarker(const std::wstring& archive);

// The text of a java argument file that gives java exactly these arguments, each in the bytes the VM reads
// (platform::toJvmBytes): one a line, in double quotes, with backslash, quote and line ends escaped. Empty
// when an argument has no such bytes.
std::optional<std::string> argumentFileText(const std::vector<std::wstring>& arguments);

// The free bytes a recording run of the form needs for a class path of that many bytes.
std::uint64_t recordingRoomFor(const ClassDataForm& form, std::uint64_t classPathBytes);

// The maximum heap the options set (the last -Xmx), in bytes; 0 when none does.
std::uint64_t maximumHeapBytes(const std::vector<std::wstring>& options);

// A maximum heap from which the VM works without compressed object pointers, which a cache records.
inline constexpr std::uint64_t kUncompressedPointersHeapBytes = 32ULL << 30;

// The entries of the class path the VM will read: the last class path option completed by the jar list, else
// the jar list.
std::vector<std::wstring> effectiveClassPath(const Properties& properties);

// The command that makes the archive at creation from the configuration at recording: java, the options that
// change class loading and the maximum heap (which decides the object pointers a cache holds), the class
// path the VM reads, then the form's create options.
std::vector<std::wstring> classDataCreateCommand(const std::wstring& java, const Properties& properties,
                                                 const ClassDataForm& form, const std::wstring& recording,
                                                 const std::wstring& creation);

// True when an option manages class data itself (-Xshare, an archive or cache of its own): the launcher then
// adds none.
bool managesClassData(std::wstring_view option);

// True when an option changes which classes the VM loads or how, so that it belongs in the archive's digest.
bool changesClassLoading(std::wstring_view option);

// The archive's file name: "<program>-<8 hex digits of the program's path>-<16 hex digits of the digest>" and
// the form's extension; program is the executable's name without ".exe".
std::wstring archiveFileName(const std::wstring& exePath, std::string_view digestText,
                             const ClassDataForm& form);

// The digest text: the VM library's path, stamp and version, the class path entries with their stamps (size,
// modification and change times, identity), the options that change class loading, and whether the maximum
// heap leaves the VM without compressed object pointers, one a line.
std::string classDataDigestText(const Properties& properties, const JVM& jvm, const std::wstring& version);

// Deletes the program's files in folder (names beginning with prefix) that are the user's own, oldest first,
// until fewer than keep remain.
void pruneArchives(const std::wstring& folder, const std::wstring& prefix, std::size_t keep);

// True when the file begins with the form's magic, which the VM writes last.
bool isCompleteArchive(const std::wstring& path, std::uint32_t magic);
