#pragma once

#include <memory>
#include <string>
#include <vector>

class Properties;

// The launcher's run: arguments holds the executable's path, then the command-line items. Returns 0 after a
// complete run; every failure ends the process inside the call.
int runLauncher(const std::vector<std::wstring>& arguments);

// Creates the launch settings, stores the executable path, the caller's directory and the arguments (element
// 0, the executable's path, is not an argument), enters the home folder and loads the configuration.
std::unique_ptr<Properties> initProperties(const std::vector<std::wstring>& arguments);

// Refuses a configured service, then launches the Java program on the settings.
void launchJava(Properties& properties);
