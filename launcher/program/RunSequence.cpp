// The order of the launcher's phases: settings created and filled, home folder entered, configuration loaded,
// service refused, Java launched from a copy of the settings.
#include "program/RunSequence.h"

#include "base/DebugTrace.h"
#include "base/ErrorReporting.h"
#include "base/Messages.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JVMSelector.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/LogOutput.h"
#include "platform/Memory.h"
#include "platform/Process.h"
#include "platform/Service.h"
#include "start/JVMLauncher.h"

namespace {

// The directory the launcher was started from: read the first time it is found empty, never refreshed.
std::wstring g_callerDir;

const Properties* g_settingsInUse = nullptr;

bool g_outputToLog = true;

void reportLogRefusal(const Properties& properties, const std::wstring& message) {
    const std::wstring line = message + basemsg::kLogFileNotKept;
    platform::writeConsoleLine(platform::StandardStream::error, line);
    writeDebugLine(properties.getDebugFile(), line);
    if (!properties.getServiceName().empty() && platform::isStartedByServiceManager()) {
        platform::writeEventLog(properties.getServiceName(), line);
    }
}

void startConfiguredLog(const Properties& properties) {
    const platform::LogFileSettings& log = properties.getLogFile();
    if (!g_outputToLog || log.path.empty()) {
        return;
    }
    // Output the log loses is told in the debug trace too, and in the event log for a service.
    const std::wstring debugFile = properties.getDebugFile();
    const std::wstring service = properties.getServiceName().empty() || !platform::isStartedByServiceManager()
                                     ? L""
                                     : properties.getServiceName();
    const auto reportLoss = [debugFile, service](const std::wstring& text) {
        if (!debugFile.empty()) {
            writeDebugLine(debugFile, text);
        }
        if (!service.empty()) {
            platform::writeEventLog(service, text);
        }
    };
    if (const std::optional<platform::LogRefusal> refusal = platform::startLogOutput(log, reportLoss)) {
        const std::wstring message = basemsg::kLogFileRefused + log.path + L": " + refusal->reason;
        if (!refusal->unsafe) {
            fail(message);
        }
        // A log someone else could read or redirect is not kept: the program runs with its output where it
        // goes without one, and says why.
        reportLogRefusal(properties, message);
    }
}

} // namespace

std::vector<std::wstring> buildArgumentVector() {
    std::vector<std::wstring> arguments{platform::getModuleFileName()};
    for (std::wstring& item : platform::getProgramArguments()) {
        arguments.push_back(std::move(item));
    }
    return arguments;
}

ConfigurationServices runServices() {
    return {[](Properties& properties) { return JVMSelector(properties).getMostAppropriateJvm(); },
            platform::getMemoryStatus};
}

std::unique_ptr<Properties> initProperties(const std::vector<std::wstring>& arguments) {
    return guarded(HandlerForm::passing, nullptr, [&] {
        auto properties = std::make_unique<Properties>();
        g_settingsInUse = properties.get();
        properties->setFullPathAndNameOfExe(platform::getModuleFileName());
        if (g_callerDir.empty()) {
            g_callerDir = platform::getCurrentDirectory();
        }
        properties->setCallerDir(g_callerDir);
        // A home folder that cannot be entered leaves the process in the caller's directory.
        platform::changeDirectory(properties->getSelfHomePath());
        const std::size_t count = arguments.empty() ? 0 : arguments.size() - 1;
        properties->setNumCommandLineArguments(static_cast<std::uint32_t>(count));
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            properties->setCommandLineArgument(i - 1, arguments[i]);
        }
        loadConfiguration(*properties, runServices());
        return properties;
    });
}

bool refuseService(Properties&) {
    fail(basemsg::kServiceRefused);
}

void launchJava(Properties& properties, ServiceHandler handleService) {
    guarded(HandlerForm::passing, nullptr, [&] {
        if (!properties.getServiceName().empty() && !handleService(properties)) {
            return;
        }
        startConfiguredLog(properties);
        JVMLauncher launcher(properties);
        launcher.launch();
    });
}

int runLauncher(const std::vector<std::wstring>& arguments, ServiceHandler handleService) {
    return guarded(HandlerForm::passing, nullptr, [&] {
        // The first settings stay alive until the process ends; the launch works on a copy.
        const std::unique_ptr<Properties> loaded = initProperties(arguments);
        Properties launched(*loaded);
        g_settingsInUse = &launched;
        launchJava(launched, handleService);
        g_settingsInUse = nullptr;
        return 0;
    });
}

const Properties* getSettingsInUse() {
    return g_settingsInUse;
}

void keepOutputOnConsole() {
    g_outputToLog = false;
}
