#pragma once

// The messages of the launcher core, declared together so that they are reviewed in one place and never
// drift.
namespace coremsg {

// The default error text in force when the process starts.
inline constexpr const wchar_t* kErrorDefaultText = L"Error in Java launcher.";

// The launcher refuses to run as a Windows service.
inline constexpr const wchar_t* kServiceRefused =
    L"Use the MovraConsole32.exe or MovraConsole64.exe for Windows services.";

} // namespace coremsg
