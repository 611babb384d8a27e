// The console program: the same run sequence as the GUI program, with its failures on standard error, and the
// Windows service requests and service mode that the GUI program refuses.
#include "program/ConsoleProgram.h"

#include "base/DebugTrace.h"
#include "base/ErrorReporting.h"
#include "base/Messages.h"
#include "config/Properties.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/Service.h"
#include "program/RunSequence.h"
#include "start/JVMLauncher.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The event log source of a failure in service mode: the name the service manager started the service by.
std::wstring g_serviceName;

// Each line of the text (the download address follows the failure on a line of its own) ends as the
// console's lines do.
void writeFailureToConsole(const std::wstring& text, const std::wstring&, unsigned) {
    std::size_t start = 0;
    for (std::size_t end = text.find(L'\n'); end != std::wstring::npos; end = text.find(L'\n', start)) {
        platform::writeConsoleLine(platform::StandardStream::error, text.substr(start, end - start));
        start = end + 1;
    }
    platform::writeConsoleLine(platform::StandardStream::error, text.substr(start));
}

void writeFailureToServiceLogs(const std::wstring& text, const std::wstring&, unsigned) {
    platform::writeEventLog(g_serviceName, text);
    const Properties* settings = getSettingsInUse();
    if (settings != nullptr && !settings->getDebugFile().empty()) {
        writeDebugLine(settings->getDebugFile(), basemsg::kTraceServiceFailure + text);
    }
}

// A failed service stops with the exit code as its own code before the process ends.
void stopServiceAndExit(int code) {
    platform::reportServiceStopped(code);
    platform::exitProcess(code);
}

// Writes an item so that the splitting rules give it back: unchanged when it holds no blank or quote, else in
// quotes, with a quote escaped and the backslashes before a quote or the closing quote doubled.
std::wstring quoteCommandLineItem(const std::wstring& item) {
    if (!item.empty() && item.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return item;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : item) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        quoted.push_back(c);
        backslashes = 0;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// The command-line arguments after the first, the ones a service request passes on.
std::vector<std::wstring> argumentsAfterOption(const Properties& properties) {
    const auto& arguments = properties.getCommandLineArguments();
    const std::size_t count = properties.getNumCommandLineArguments();
    return {arguments.begin() + 1, arguments.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The arguments as a command line writes them after the program.
std::wstring joinArguments(const std::vector<std::wstring>& arguments) {
    std::wstring text;
    for (const std::wstring& argument : arguments) {
        text += (text.empty() ? L"" : L" ") + quoteCommandLineItem(argument);
    }
    return text;
}

// The manager expands environment references in the command line; arguments that hold one are kept beside
// the service as written, and the service reads them back.
bool holdsEnvironmentReference(const std::vector<std::wstring>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::wstring& argument) {
        return argument.find(L'%') != std::wstring::npos;
    });
}

// The recovery the restart keys ask for; none without a restart delay.
std::optional<platform::ServiceRecovery> recoveryOf(const ServiceSettings& settings) {
    if (!settings.restartDelaySeconds) {
        return std::nullopt;
    }
    return platform::ServiceRecovery{.restartDelaySeconds = *settings.restartDelaySeconds,
                                     .resetSeconds = settings.restartResetSeconds,
                                     .onErrorExit = settings.restartOnErrorExit};
}

// What the install line says of the start, by start type.
const wchar_t* startedAs(platform::ServiceStart start) {
    switch (start) {
    case platform::ServiceStart::automatic:
        return basemsg::kServiceStartedAutomaticallyAs;
    case platform::ServiceStart::delayedAutomatic:
        return basemsg::kServiceStartedDelayedAs;
    case platform::ServiceStart::demand:
        break;
    }
    return basemsg::kServiceStartedOnDemandAs;
}

void installService(const Properties& properties) {
    const std::wstring& name = properties.getServiceName();
    const std::vector<std::wstring> arguments = argumentsAfterOption(properties);
    const ServiceSettings& settings = properties.getServiceSettings();
    const platform::ServiceRegistration registration{
        .name = name,
        .displayName = properties.getServiceDisplayName(),
        .description = properties.getServiceDescription(),
        .commandLine = buildServiceCommandLine(platform::getModuleFileName(), arguments),
        .keptArguments = holdsEnvironmentReference(arguments) ? joinArguments(arguments) : L"",
        .start = settings.start,
        .account = settings.account,
        .dependencies = settings.dependencies,
        .recovery = recoveryOf(settings),
    };
    if (const platform::ServiceRefusal refusal = platform::installService(registration)) {
        fail(basemsg::kServiceInstallRefused + name + L": " + *refusal);
    }
    const std::wstring shownName =
        registration.displayName.empty() ? name : name + L" (" + registration.displayName + L")";
    platform::writeConsoleLine(platform::StandardStream::output, basemsg::kServiceInstalled + shownName +
                                                                     startedAs(registration.start) +
                                                                     registration.commandLine);
}

void uninstallService(const Properties& properties) {
    const std::wstring& name = properties.getServiceName();
    const platform::ServiceRemoval removal = platform::uninstallService(name);
    if (removal.refusal) {
        fail(basemsg::kServiceRemoveRefused + name + L": " + *removal.refusal);
    }
    const std::wstring line = removal.stillRunning
                                  ? basemsg::kServiceStillStopping + name + basemsg::kServiceStillStoppingEnd
                              : removal.wasRunning ? basemsg::kServiceStoppedAndRemoved + name + L"."
                                                   : basemsg::kServiceRemoved + name + L".";
    platform::writeConsoleLine(platform::StandardStream::output, line);
}

// Under the service manager a configured service is what runs: there is nothing to refuse or dispatch.
bool launchAsService(Properties&) {
    return true;
}

// The program's path, then the arguments registered for the service: those kept as written when there are
// any, else the command line's.
std::vector<std::wstring> registeredArguments(const std::vector<std::wstring>& arguments,
                                              const std::wstring& name) {
    const std::optional<std::wstring> kept = platform::readKeptServiceArguments(name);
    if (!kept || arguments.empty()) {
        return arguments;
    }
    // A placeholder program item, since the first item of a command line is read by its own rules.
    std::vector<std::wstring> items = platform::splitCommandLine(L"program " + *kept);
    items.front() = arguments.front();
    return items;
}

int runService(const std::vector<std::wstring>& arguments, const std::wstring& name,
               const std::vector<std::wstring>& startArguments) {
    g_serviceName = name;
    setReportOutput({&writeFailureToServiceLogs, &stopServiceAndExit});
    JVMLauncher::s_mainEnteredHook = &platform::reportServiceRunning;
    // System.exit ends the process from the VM: the service is reported stopped with its code first.
    JVMLauncher::s_vmExitHook = &platform::reportServiceStopped;
    std::vector<std::wstring> serviceArguments = registeredArguments(arguments, name);
    serviceArguments.insert(serviceArguments.end(), startArguments.begin(), startArguments.end());
    return runLauncher(serviceArguments, &launchAsService);
}

// A stop or shutdown request asks the Java program to end, as a console control event does; when main has
// not ended once the stop timeout has passed, the VM is ended as System.exit(0) ends it, and its exit hook
// reports the service stopped.
void requestServiceStop() {
    JVMLauncher* launcher = JVMLauncher::s_currentLauncher;
    const Properties* settings = getSettingsInUse();
    if (launcher == nullptr || settings == nullptr) {
        return;
    }
    const std::uint32_t timeout = settings->getServiceSettings().stopTimeoutSeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    std::thread([launcher] { launcher->requestJavaExit(); }).detach();
    if (timeout == 0) {
        return;
    }
    std::this_thread::sleep_until(deadline);
    launcher->exitJava(0);
}

} // namespace

std::wstring buildServiceCommandLine(const std::wstring& program,
                                     const std::vector<std::wstring>& arguments) {
    const std::wstring joined = joinArguments(arguments);
    return L"\"" + program + L"\"" + (joined.empty() ? L"" : L" " + joined);
}

bool handleConsoleService(Properties& properties) {
    if (properties.isServiceInstallRequest()) {
        installService(properties);
        return false;
    }
    if (properties.isServiceUninstallRequest()) {
        uninstallService(properties);
        return false;
    }
    return true;
}

int runConsoleProgram(const std::vector<std::wstring>& arguments) {
    if (platform::isStartedByServiceManager()) {
        int exitCode = 0;
        const platform::ServiceProgram program{
            .run =
                [&](const std::wstring& name, const std::vector<std::wstring>& startArguments) {
                    exitCode = runService(arguments, name, startArguments);
                    return exitCode;
                },
            .requestStop = &requestServiceStop,
        };
        if (platform::runAsService(program)) {
            return exitCode;
        }
    }
    setReportOutput({&writeFailureToConsole, &platform::exitProcess});
    keepOutputOnConsole();
    return runLauncher(arguments, &handleConsoleService);
}
