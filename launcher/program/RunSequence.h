#pragma once

// program/, the top of the launcher: the run sequence, the console program with its service mode, and each
// program's entry point (posix/, win32/). Uses start/, jvm/, config/, base/ and platform/; nothing includes
// from here but the entry points.

#include <memory>
#include <string>
#include <vector>

class Properties;
struct ConfigurationServices;

// What a program does with a configured service once the configuration is loaded: true when Java is to be
// launched, false when the request is done without it. A failure ends the process.
using ServiceHandler = bool (*)(Properties& properties);

// The GUI program's handler: fails with the refusal that names the console programs.
bool refuseService(Properties& properties);

// The argument vector of every entry point: the executable's path, then the program's arguments
// (platform::getProgramArguments).
std::vector<std::wstring> buildArgumentVector();

// The launcher's run: arguments holds the executable's path, then the command-line items. Returns 0 after a
// complete run; every failure ends the process inside the call.
int runLauncher(const std::vector<std::wstring>& arguments, ServiceHandler handleService = &refuseService);

// The services the run gives the configuration's load: the JVM selection on the system's registry and
// folders, and the platform's memory status.
ConfigurationServices runServices();

// Creates the launch settings, stores the executable path, the caller's directory and the arguments (element
// 0, the executable's path, is not an argument), enters the home folder and loads the configuration.
std::unique_ptr<Properties> initProperties(const std::vector<std::wstring>& arguments);

// Hands a configured service to handleService, then launches the Java program on the settings unless the
// handler has done the work; the output goes to the configured log file from then on.
void launchJava(Properties& properties, ServiceHandler handleService = &refuseService);

// Keeps the program's output where it goes even when the configuration names a log file (the console program
// run by hand, whose console shows it).
void keepOutputOnConsole();

// The settings being loaded or launched, for a failure report that needs them (the service's debug trace);
// null before the run has made them.
const Properties* getSettingsInUse();
