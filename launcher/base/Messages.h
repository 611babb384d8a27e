#pragma once

// The messages of the run, the console program and the failure reports, declared together so that they are
// reviewed in one place and never drift.
#include <string_view>

namespace basemsg {

// The default error text in force when the process starts.
inline constexpr const wchar_t* kErrorDefaultText = L"Error in Java launcher.";

// The launcher refuses to run as a Windows service.
inline constexpr const wchar_t* kServiceRefused =
    L"Use the MovraConsole32.exe or MovraConsole64.exe for Windows services.";

// The console program's service requests; each is followed by the service's name, then what the code adds.
inline constexpr const wchar_t* kServiceInstalled = L"Registered the service ";
inline constexpr const wchar_t* kServiceStartedOnDemandAs = L", started on demand as: ";
inline constexpr const wchar_t* kServiceStartedAutomaticallyAs = L", started with Windows as: ";
inline constexpr const wchar_t* kServiceStartedDelayedAs = L", started with Windows (delayed) as: ";
inline constexpr const wchar_t* kServiceInstallRefused = L"Cannot register the service ";
inline constexpr const wchar_t* kServiceRemoved = L"Removed the service ";
inline constexpr const wchar_t* kServiceStoppedAndRemoved = L"Stopped and removed the service ";
inline constexpr const wchar_t* kServiceStillStopping = L"Asked the service ";
inline constexpr const wchar_t* kServiceStillStoppingEnd =
    L" to stop and removed it; it is still stopping and is gone once it has stopped.";
inline constexpr const wchar_t* kServiceRemoveRefused = L"Cannot remove the service ";

// The log that keeps the program's output cannot be used: followed by its path, ": " and the reason.
inline constexpr const wchar_t* kLogFileRefused = L"Cannot write the log file ";
inline constexpr const wchar_t* kLogFileNotKept = L" (the output is not kept in it)";

// The debug trace line of a failure in service mode, followed by the text the event log got.
inline constexpr const wchar_t* kTraceServiceFailure = L"The service failed: ";

// The web page offered with a failure (the download key): the question that ends the box's text, or the line
// that shows the address where the output cannot ask.
inline constexpr const wchar_t* kOfferPageStart = L"\n\nOpen ";
inline constexpr const wchar_t* kOfferPageEnd = L" to download Java?";
inline constexpr const wchar_t* kPageAddressLine = L"\nDownload Java: ";
// The addresses that may be opened with the system's handler.
inline constexpr std::wstring_view kHttpScheme = L"http://";
inline constexpr std::wstring_view kHttpsScheme = L"https://";

} // namespace basemsg
