#pragma once

// The messages of the configuration reader and of the JVM record, declared together so that they are
// reviewed in one place and never drift.
namespace configmsg {

// Context messages of the guarded operations.
inline constexpr const wchar_t* kLoadConfigurationContext = L"Error loading properties.";
inline constexpr const wchar_t* kLoadContext = L"Error loading properties from configuration file.";
inline constexpr const wchar_t* kGetFileNameContext = L"Error getting configuration file name.";
inline constexpr const wchar_t* kParseNameContext = L"Error parsing property name in file.";
inline constexpr const wchar_t* kParseValueContext = L"Error parsing property value in file.";
inline constexpr const wchar_t* kIsLauncherPropertyContext = L"Error checking if a property is custom.";
inline constexpr const wchar_t* kProcessEntryContext = L"Error processing property.";
inline constexpr const wchar_t* kContainsLateVariablesContext =
    L"Error while determining if property contains late variables.";
inline constexpr const wchar_t* kGetVariableValueContext = L"Error getting value from property variable.";
inline constexpr const wchar_t* kResolveVariablesContext = L"Error resolving property variables.";
inline constexpr const wchar_t* kAddJarsContext = L"Error adding jars to classpath.";
inline constexpr const wchar_t* kAddLibraryDirsContext = L"Error adding directories to java.library.path.";

// Followed directly by the full name of the configuration file.
inline constexpr const wchar_t* kCannotOpenFile = L"Could not open file ";

// Our own wording for a file above the size limit: "The configuration file " file " is larger than 16 MiB."
inline constexpr const wchar_t* kFileTooLargeStart = L"The configuration file ";
inline constexpr const wchar_t* kFileTooLargeEnd = L" is larger than 16 MiB.";

// Our own wording for a physical line above the length limit: "Line " number " of " file " is longer than
// 4999 characters."
inline constexpr const wchar_t* kLineTooLongStart = L"Line ";
inline constexpr const wchar_t* kLineTooLongOf = L" of ";
inline constexpr const wchar_t* kLineTooLongEnd = L" is longer than 4999 characters.";

// Our own wording for a bad number of seconds: "The value of " key " is not a whole number of seconds from 0
// to 86400: " value
inline constexpr const wchar_t* kBadSecondsStart = L"The value of ";
inline constexpr const wchar_t* kBadSecondsEnd = L" is not a whole number of seconds from 0 to 86400: ";

// Our own wording for a word a key does not know: "The value of " key " is not one of " words ": " value
inline constexpr const wchar_t* kBadWordStart = L"The value of ";
inline constexpr const wchar_t* kBadWordOneOf = L" is not one of ";

// Our own wording for a bad size or count: "The value of " key " is not " what ": " value
inline constexpr const wchar_t* kNotASize = L" is not a size in bytes, KiB (k) or MiB (m) from 1k to 1024m: ";
inline constexpr const wchar_t* kNotACount = L" is not a whole number from 0 to 1000: ";

// JVM record.
inline constexpr const wchar_t* kJrePathUnknownHome =
    L"Java home path must be determined before the JRE path can be determined.";
inline constexpr const wchar_t* kJrePathContext = L"Error while getting the JRE path.";
inline constexpr const wchar_t* kJvmDllPathContext = L"Error while getting the jvm.dll path.";
inline constexpr const wchar_t* kJvmDllExistsContext = L"Error while testing if JVM.DLL exists.";
inline constexpr const wchar_t* kComparableVersionContext =
    L"Error while getting comparable JVM version using regular version.";
inline constexpr const wchar_t* kBundleNotSet =
    L"Java bundle must be set before adjusting comparable version";
inline constexpr const wchar_t* kBundleSettingWrong = L"Desired Java bundle settings are not correct.";
inline constexpr const wchar_t* kBundleContext = L"Error while adjusting the comparable Java version bundle.";
inline constexpr const wchar_t* kBinJvmDirNotSet =
    L"Bin Jvm Dir must be set before adjusting the comparable version.";
inline constexpr const wchar_t* kBinJvmDirSettingWrong = L"Desired JVM settings are not correct.";
inline constexpr const wchar_t* kBinJvmDirContext =
    L"Error while adjusting the comparable Java JVM directories.";

// The debug trace's line for a configuration line that names no key: start, line number, middle, the name,
// then the hint (start, nearest key, end) when a key is near.
inline constexpr const wchar_t* kTraceUnknownKeyStart = L"Unknown key on line ";
inline constexpr const wchar_t* kTraceUnknownKeyMiddle = L", ignored: ";
inline constexpr const wchar_t* kTraceUnknownKeyHintStart = L" (did you mean ";
inline constexpr const wchar_t* kTraceUnknownKeyHintEnd = L"?)";

} // namespace configmsg
