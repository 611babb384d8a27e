#pragma once

#include <string>
#include <vector>

class Properties;

// The console program (MovraConsole64.exe): the launcher's run sequence with every failure written as one
// line on standard error, the service requests of the configuration, and service mode when the service
// manager started the process. arguments holds the executable's path, then the command-line items; returns
// the exit code.
int runConsoleProgram(const std::vector<std::wstring>& arguments);

// The console program's handler of a configured service: registers it when the first argument is the install
// option, removes it for the uninstall option (printing what was done, returning false), and otherwise
// returns true so that the Java program runs in the foreground.
bool handleConsoleService(Properties& properties);

// The command line a service is registered with: the program's path in quotes, then each argument written so
// that the Windows splitting rules give it back unchanged.
std::wstring buildServiceCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);
