#pragma once

// The messages of the JVM discovery and selection, declared together so that they are reviewed in one place
// and never drift. Context messages are shown for a failure that carries no message of its own.
namespace jvmmsg {

// Version limits of the settings.
inline constexpr const wchar_t* kMinVersionContext =
    L"Error checking if version is greater than the min version.";
inline constexpr const wchar_t* kMaxVersionContext =
    L"Error checking if version is less than the max version.";

// Discovery.
inline constexpr const wchar_t* kRegistryContext = L"Error getting JVM paths from registry.";
// Shared by locateJvms and locateAddedJvms, so the text alone does not tell which group of sources
// was being read.
inline constexpr const wchar_t* kLocateContext = L"Error while locating JVMs.";
inline constexpr const wchar_t* kSeparateContext =
    L"Error while separating out the different JVMs (client or server).";
inline constexpr const wchar_t* kJavaHomePathContext =
    L"Error while getting the JVM from the Java home path and JVM type.";
inline constexpr const wchar_t* kServerNotFoundForHome = L"The server JVM could not be found for Java home: ";
inline constexpr const wchar_t* kClientNotFoundForHome = L"The client JVM could not be found for Java home: ";
// Serves the prefer-server row and the default row, so also an empty or unlisted VM-type setting;
// it is reached only after both VM types were tried.
inline constexpr const wchar_t* kNoneFoundForHome = L"A JVM could not be found for Java home: ";
inline constexpr const wchar_t* kCustomJavaPathContext =
    L"Error while getting the JVM from the custom Java path setting.";
// Used when a path is configured but no file is there; the search then stops instead of trying the
// configured Java home. An empty path just passes on.
inline constexpr const wchar_t* kJvmFileNotFound = L"This JVM file could not be found: ";
inline constexpr const wchar_t* kCustomJvmPathContext =
    L"Error while getting the JVM from the custom jvm path setting.";

// Selection.
inline constexpr const wchar_t* kNoAcceptableJvm = L"No acceptable JVMs were found.";
inline constexpr const wchar_t* kMostAppropriateContext = L"Error while locating the most appropriate JVM.";
inline constexpr const wchar_t* kDetermineVersionsContext = L"Error while determining versions of the JVMs.";
inline constexpr const wchar_t* kRemoveUnacceptableContext =
    L"Error while removing unacceptable versions of the JVM.";

// Debug trace lines that tell how the VM was chosen (after the launch's own lines).
inline constexpr const wchar_t* kTraceCandidate = L"JVM candidate: source=";
inline constexpr const wchar_t* kTraceHome = L", home=";
inline constexpr const wchar_t* kTraceVersion = L", version=";
inline constexpr const wchar_t* kTraceBundle = L", bundle=";
inline constexpr const wchar_t* kTraceVmType = L", type=";
inline constexpr const wchar_t* kTraceAccepted = L": accepted";
inline constexpr const wchar_t* kTraceRefused = L": refused, ";
// The setting names in these reasons are plain text, so a renamed setting must be changed here
// too.
inline constexpr const wchar_t* kTraceBelowMin = L"below movra.min.java.version=";
inline constexpr const wchar_t* kTraceAboveMax = L"above movra.max.java.version=";
inline constexpr const wchar_t* kTraceWrongBundle = L"wrong bundle for movra.java.bundle=";
inline constexpr const wchar_t* kTraceWrongVmType = L"wrong VM type for movra.bin.jvm.dir=";
// Such an installation is dropped before versions are determined, so its line follows those of the
// ranked candidates and the duplicates.
inline constexpr const wchar_t* kTraceVmMissing = L"VM library missing: no client or server VM in ";
inline constexpr const wchar_t* kTraceDuplicate = L"the same VM library as the candidate from ";
inline constexpr const wchar_t* kTraceChoice = L"JVM choice: ";
// A complete line, unlike the prefix above; it closes the trace when no acceptable candidate is
// left.
inline constexpr const wchar_t* kTraceChoiceNone = L"JVM choice: none";
// The sources as the trace names them.
inline constexpr const wchar_t* kSourceLocalMachine = L"HKEY_LOCAL_MACHINE\\";
// Must differ from the machine's prefix: duplicates are sought only among candidates whose source
// text differs, so equal prefixes would let one VM registered under SOFTWARE\JavaSoft\JDK in both
// roots be listed twice.
inline constexpr const wchar_t* kSourceCurrentUser = L"HKEY_CURRENT_USER\\";

} // namespace jvmmsg
