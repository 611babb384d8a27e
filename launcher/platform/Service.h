#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Windows services: registering and removing one, running this process as one, and the event log its failures
// go to. Linux has no such manager here (a systemd unit runs the launcher as an ordinary program): there the
// requests are refused and the process is never a service.
namespace platform {

// When the manager starts a service.
enum class ServiceStart { demand, automatic, delayedAutomatic };

// The account a service runs as.
enum class ServiceAccount { localSystem, localService, networkService };

// What the manager does when the service fails: restart it after the delay, each time; the count of
// failures starts again after resetSeconds without one. onErrorExit counts a stop with an error code as a
// failure too.
struct ServiceRecovery {
    std::uint32_t restartDelaySeconds = 0;
    std::uint32_t resetSeconds = 0;
    bool onErrorExit = false;
};

// What registering a service asks the manager for.
struct ServiceRegistration {
    std::wstring name;
    std::wstring displayName; // the name is shown when empty
    std::wstring description; // none when empty
    std::wstring commandLine; // the program's quoted path and the arguments it is started with
    // When not empty: the arguments as the command line writes them, kept beside the service because the
    // manager expands the environment references (%NAME%) of the command line before the program sees it.
    std::wstring keptArguments;
    ServiceStart start = ServiceStart::demand;
    ServiceAccount account = ServiceAccount::localSystem;
    std::vector<std::wstring> dependencies;  // the services started first
    std::optional<ServiceRecovery> recovery; // none: the manager's default, no action
};

// The system's reason when a request to the service manager was refused; nothing when it succeeded.
using ServiceRefusal = std::optional<std::wstring>;

// Registers a service of its own process as the registration asks, and this program as the message file of
// the event source named like the service. Windows: OpenSCManagerW, CreateServiceW, ChangeServiceConfig2W for
// the description, the delayed start and the failure actions, the source's key under
// HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application, the kept arguments as the value Arguments of
// the service's Parameters key. Linux: refused.
ServiceRefusal installService(const ServiceRegistration& registration);

// What removing a service did.
struct ServiceRemoval {
    ServiceRefusal refusal;    // set when the service could not be removed
    bool wasRunning = false;   // a stop was asked for first
    bool stillRunning = false; // it had not stopped when the wait ended; it goes once it stops
};

// Stops the service when it runs (waiting a bounded time for it to stop), then removes it and its event
// source. Windows: ControlService(SERVICE_CONTROL_STOP), QueryServiceStatus, DeleteService, RegDeleteKeyW.
// Linux: refused.
ServiceRemoval uninstallService(const std::wstring& name);

// The arguments kept beside the service name (ServiceRegistration::keptArguments); nothing when none were
// kept. Linux: nothing.
std::optional<std::wstring> readKeptServiceArguments(const std::wstring& name);

// True when the service manager started this process. Windows: its parent process is services.exe (asking the
// manager itself, StartServiceCtrlDispatcherW, takes seconds to fail under Wine for an ordinary start).
// Linux: false.
bool isStartedByServiceManager();

// What the service runs. run is called on the service's own thread with the service's name and the arguments
// its start was given, and returns the exit code reported when it stops; requestStop is called once, on a
// thread of its own, after a stop or shutdown request that came while the service was running (the stop
// checkpoints go on beside it, whether it returns or not).
struct ServiceProgram {
    std::function<int(const std::wstring& name, const std::vector<std::wstring>& startArguments)> run;
    std::function<void()> requestStop;
};

// Runs program as the service this process was started for: reports start pending, calls run, and reports
// stopped with its exit code. A stop request is answered with stop pending, then a new checkpoint every
// second until run returns. Returns false at once when the service manager cannot be reached (the process was
// not started as a service), true after the service has stopped. Windows: StartServiceCtrlDispatcherW,
// RegisterServiceCtrlHandlerExW, SetServiceStatus. Linux: false.
bool runAsService(const ServiceProgram& program);

// Reports the service running; stop and shutdown requests are accepted from now on. Does nothing when this
// process runs no service.
void reportServiceRunning();

// Reports the service stopped with exitCode: 0 is a clean stop, anything else is given as the service's own
// code. Does nothing when this process runs no service.
void reportServiceStopped(int exitCode);

// Writes text to the system's log as an error from source. Windows: RegisterEventSourceW, ReportEventW to the
// Application log, with the event whose description is text alone. Linux: one line on standard error,
// "source: text" (the journal keeps a unit's standard error).
void writeEventLog(const std::wstring& source, const std::wstring& text);

} // namespace platform
