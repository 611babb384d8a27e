// Windows services through the service control manager, and the event log.
#include "platform/Service.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <thread>
#include <tlhelp32.h>
#include <vector>

namespace platform {
namespace {

// How long a start may take before its first report, and how long each stop checkpoint may take.
constexpr DWORD kStartWaitHintMs = 30000;
constexpr DWORD kStopWaitHintMs = 3000;
constexpr DWORD kStopCheckpointMs = 1000;
// How long removing a running service waits for it to stop.
constexpr DWORD kUninstallStopWaitMs = 30000;
// Message 1 of resources/ServiceEvents.mc with the error severity: its description is the event's one string.
constexpr DWORD kServiceFailureEventId = 0xC0000001;
// Where the Application log finds an event source's message file.
constexpr const wchar_t* kEventSourcesKey = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
// Where a service keeps what the program reads back: the key below the service's own, and its value of the
// arguments.
constexpr const wchar_t* kServicesKey = L"SYSTEM\\CurrentControlSet\\Services\\";
constexpr const wchar_t* kParametersSubkey = L"\\Parameters";
constexpr const wchar_t* kArgumentsValue = L"Arguments";

// The system's text for an error code, without its line end.
std::wstring systemReason(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    LocalFree(buffer);
    while (!text.empty() && std::iswspace(text.back())) {
        text.pop_back();
    }
    return text;
}

ServiceRefusal lastErrorRefusal() {
    return systemReason(GetLastError());
}

// Closes a service manager handle when it goes out of scope.
struct ServiceHandle {
    SC_HANDLE handle;
    explicit ServiceHandle(SC_HANDLE h) : handle(h) {}
    ~ServiceHandle() {
        if (handle != nullptr) {
            CloseServiceHandle(handle);
        }
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
};

// The state of the service this process runs; the service thread, the control handler and the stop thread all
// report through it.
class ServiceState {
public:
    void begin(SERVICE_STATUS_HANDLE handle) {
        const std::lock_guard lock(m_mutex);
        m_handle = handle;
        m_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        setLocked(SERVICE_START_PENDING, kStartWaitHintMs);
    }
    void running() { set(SERVICE_RUNNING, 0); }
    // True for the first stop request that comes while the service runs.
    bool beginStop() {
        const std::lock_guard lock(m_mutex);
        if (m_handle == nullptr || m_status.dwCurrentState != SERVICE_RUNNING) {
            return false;
        }
        setLocked(SERVICE_STOP_PENDING, kStopWaitHintMs);
        return true;
    }
    // A new checkpoint while the stop goes on; false once the service has stopped.
    bool stopCheckpoint() {
        const std::lock_guard lock(m_mutex);
        if (m_handle == nullptr || m_status.dwCurrentState != SERVICE_STOP_PENDING) {
            return false;
        }
        setLocked(SERVICE_STOP_PENDING, kStopWaitHintMs);
        return true;
    }
    void stopped(int exitCode) {
        const std::lock_guard lock(m_mutex);
        if (m_handle == nullptr) {
            return;
        }
        m_status.dwWin32ExitCode = exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
        m_status.dwServiceSpecificExitCode = static_cast<DWORD>(exitCode);
        setLocked(SERVICE_STOPPED, 0);
        m_handle = nullptr;
    }
    void interrogate() {
        const std::lock_guard lock(m_mutex);
        if (m_handle != nullptr) {
            SetServiceStatus(m_handle, &m_status);
        }
    }

private:
    void set(DWORD state, DWORD waitHint) {
        const std::lock_guard lock(m_mutex);
        if (m_handle != nullptr) {
            setLocked(state, waitHint);
        }
    }
    void setLocked(DWORD state, DWORD waitHint) {
        const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
        const bool samePending = pending && state == m_status.dwCurrentState;
        m_status.dwCheckPoint = samePending ? m_status.dwCheckPoint + 1 : pending ? 1 : 0;
        m_status.dwCurrentState = state;
        m_status.dwWaitHint = waitHint;
        m_status.dwControlsAccepted =
            state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
        SetServiceStatus(m_handle, &m_status);
    }

    std::mutex m_mutex;
    SERVICE_STATUS_HANDLE m_handle = nullptr;
    SERVICE_STATUS m_status{};
};

ServiceState g_state;
const ServiceProgram* g_program = nullptr;

// Asks the program to stop, then keeps the manager informed until the service has stopped; a request that
// does not return holds up no checkpoint.
void stopService() {
    std::thread(g_program->requestStop).detach();
    while (g_state.stopCheckpoint()) {
        Sleep(kStopCheckpointMs);
    }
}

DWORD WINAPI controlHandler(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        if (g_state.beginStop()) {
            std::thread(stopService).detach();
        }
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        g_state.interrogate();
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI serviceMain(DWORD count, LPWSTR* vector) {
    const std::wstring name = count > 0 && vector[0] != nullptr ? vector[0] : L"";
    const SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerExW(name.c_str(), controlHandler, nullptr);
    if (handle == nullptr) {
        return;
    }
    g_state.begin(handle);
    std::vector<std::wstring> startArguments;
    for (DWORD i = 1; i < count; ++i) {
        startArguments.emplace_back(vector[i]);
    }
    g_state.stopped(g_program->run(name, startArguments));
}

// The image name of a process's parent, empty when it cannot be found.
std::wstring parentImageName() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return {};
    }
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    std::wstring parentName;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // Two passes: the parent may be listed before this process.
    for (int pass = 0; pass < 2; ++pass) {
        for (BOOL found = Process32FirstW(snapshot, &entry); found;
             found = Process32NextW(snapshot, &entry)) {
            if (pass == 0 && entry.th32ProcessID == self) {
                parent = entry.th32ParentProcessID;
            } else if (pass == 1 && parent != 0 && entry.th32ProcessID == parent) {
                parentName = entry.szExeFile;
            }
        }
    }
    CloseHandle(snapshot);
    return parentName;
}

// Makes this program the message file of the event source named like the service, so that the event log shows
// a failure's text as its description.
ServiceRefusal registerEventSource(const std::wstring& name) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kEventSourcesKey + name).c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        return systemReason(static_cast<DWORD>(status));
    }
    wchar_t program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    const DWORD types = EVENTLOG_ERROR_TYPE;
    status = RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                            reinterpret_cast<const BYTE*>(program), (length + 1) * sizeof(wchar_t));
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                sizeof types);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return systemReason(static_cast<DWORD>(status));
    }
    return std::nullopt;
}

std::wstring parametersKey(const std::wstring& name) {
    return kServicesKey + name + kParametersSubkey;
}

ServiceRefusal keepArguments(const std::wstring& name, const std::wstring& arguments) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, parametersKey(name).c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status =
            RegSetValueExW(key, kArgumentsValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(arguments.c_str()),
                           static_cast<DWORD>((arguments.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        return systemReason(static_cast<DWORD>(status));
    }
    return std::nullopt;
}

// The account names the manager knows; LocalSystem is the default it takes for none.
const wchar_t* accountName(ServiceAccount account) {
    switch (account) {
    case ServiceAccount::localService:
        return L"NT AUTHORITY\\LocalService";
    case ServiceAccount::networkService:
        return L"NT AUTHORITY\\NetworkService";
    case ServiceAccount::localSystem:
        break;
    }
    return nullptr;
}

// The names, each ended by a null character, and the list by another; none for an empty list.
std::wstring doubleNullList(const std::vector<std::wstring>& names) {
    std::wstring list;
    for (const std::wstring& name : names) {
        list += name;
        list.push_back(L'\0');
    }
    return list.empty() ? list : list + L'\0';
}

// Writes one value of the service's own key.
ServiceRefusal setServiceValue(const std::wstring& name, const wchar_t* value, DWORD type, const void* data,
                               DWORD size) {
    const LSTATUS status =
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, (kServicesKey + name).c_str(), value, type, data, size);
    return status == ERROR_SUCCESS ? ServiceRefusal() : systemReason(static_cast<DWORD>(status));
}

// Sets one configuration through the manager. A manager that does not know the level (Wine's, for the delayed
// start and the failure flag) is answered by writing the value where Windows' manager keeps the setting, the
// service's own key, so that the registration is whole when it is read.
ServiceRefusal changeConfig(SC_HANDLE service, const std::wstring& name, DWORD level, void* info,
                            const wchar_t* value, DWORD registryValue) {
    if (ChangeServiceConfig2W(service, level, info)) {
        return std::nullopt;
    }
    if (GetLastError() != ERROR_INVALID_LEVEL) {
        return lastErrorRefusal();
    }
    return setServiceValue(name, value, REG_DWORD, &registryValue, sizeof registryValue);
}

// True when the manager gives back failure actions for the service.
bool keepsFailureActions(SC_HANDLE service) {
    DWORD size = 0;
    QueryServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &size);
    std::vector<BYTE> buffer(std::max<DWORD>(size, sizeof(SERVICE_FAILURE_ACTIONSW)));
    auto* actions = reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(buffer.data());
    return QueryServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(),
                                static_cast<DWORD>(buffer.size()), &size) &&
           actions->cActions > 0;
}

// The restart after the first, the second and every later failure, as the manager keeps it in the value
// FailureActions: the reset period, two unset text fields, the count, a field that marks the actions present,
// then each action's type and delay, every field 32 bits.
std::vector<DWORD> failureActionsValue(DWORD resetSeconds, const SC_ACTION (&actions)[3]) {
    std::vector<DWORD> value{resetSeconds, 0, 0, 3, 5 * sizeof(DWORD)};
    for (const SC_ACTION& action : actions) {
        value.push_back(static_cast<DWORD>(action.Type));
        value.push_back(action.Delay);
    }
    return value;
}

// The configuration beyond what CreateServiceW takes: the description, the delayed start, the recovery.
ServiceRefusal configureService(SC_HANDLE service, const ServiceRegistration& registration) {
    std::wstring description = registration.description;
    SERVICE_DESCRIPTIONW describe{description.data()};
    if (!description.empty() && !ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &describe)) {
        return lastErrorRefusal();
    }
    SERVICE_DELAYED_AUTO_START_INFO delayed{TRUE};
    if (registration.start == ServiceStart::delayedAutomatic) {
        if (ServiceRefusal refusal =
                changeConfig(service, registration.name, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &delayed,
                             L"DelayedAutostart", 1)) {
            return refusal;
        }
    }
    if (!registration.recovery) {
        return std::nullopt;
    }
    const DWORD delayMs = registration.recovery->restartDelaySeconds * 1000;
    SC_ACTION actions[3];
    for (SC_ACTION& action : actions) {
        action = {SC_ACTION_RESTART, delayMs};
    }
    SERVICE_FAILURE_ACTIONSW failure{};
    failure.dwResetPeriod = registration.recovery->resetSeconds;
    failure.cActions = 3;
    failure.lpsaActions = actions;
    if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure)) {
        return lastErrorRefusal();
    }
    // Wine's manager accepts the actions without keeping them.
    if (!keepsFailureActions(service)) {
        const std::vector<DWORD> value = failureActionsValue(failure.dwResetPeriod, actions);
        if (ServiceRefusal refusal =
                setServiceValue(registration.name, L"FailureActions", REG_BINARY, value.data(),
                                static_cast<DWORD>(value.size() * sizeof(DWORD)))) {
            return refusal;
        }
    }
    SERVICE_FAILURE_ACTIONS_FLAG onErrorExit{TRUE};
    if (registration.recovery->onErrorExit) {
        return changeConfig(service, registration.name, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &onErrorExit,
                            L"FailureActionsOnNonCrashFailures", 1);
    }
    return std::nullopt;
}

} // namespace

ServiceRefusal installService(const ServiceRegistration& registration) {
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (manager.handle == nullptr) {
        return lastErrorRefusal();
    }
    const DWORD startType =
        registration.start == ServiceStart::demand ? SERVICE_DEMAND_START : SERVICE_AUTO_START;
    const std::wstring dependencies = doubleNullList(registration.dependencies);
    // A restart needs the right to start the service; ask for it only when a recovery is configured.
    const DWORD access =
        SERVICE_CHANGE_CONFIG | DELETE | (registration.recovery ? SERVICE_START | SERVICE_QUERY_CONFIG : 0);
    const ServiceHandle service(CreateServiceW(
        manager.handle, registration.name.c_str(),
        registration.displayName.empty() ? nullptr : registration.displayName.c_str(), access,
        SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_NORMAL, registration.commandLine.c_str(), nullptr,
        nullptr, dependencies.empty() ? nullptr : dependencies.c_str(), accountName(registration.account),
        nullptr));
    if (service.handle == nullptr) {
        return lastErrorRefusal();
    }
    ServiceRefusal refusal = configureService(service.handle, registration);
    if (!refusal && !registration.keptArguments.empty()) {
        refusal = keepArguments(registration.name, registration.keptArguments);
    }
    if (!refusal) {
        refusal = registerEventSource(registration.name);
    }
    if (refusal) {
        // A service half registered is taken back, so that the next attempt starts clean.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, parametersKey(registration.name).c_str());
        DeleteService(service.handle);
    }
    return refusal;
}

ServiceRemoval uninstallService(const std::wstring& name) {
    ServiceRemoval removal;
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (manager.handle == nullptr) {
        removal.refusal = lastErrorRefusal();
        return removal;
    }
    const ServiceHandle service(
        OpenServiceW(manager.handle, name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (service.handle == nullptr) {
        removal.refusal = lastErrorRefusal();
        return removal;
    }
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service.handle, &status) && status.dwCurrentState != SERVICE_STOPPED) {
        removal.wasRunning = true;
        ControlService(service.handle, SERVICE_CONTROL_STOP, &status);
        for (DWORD waited = 0; status.dwCurrentState != SERVICE_STOPPED && waited < kUninstallStopWaitMs;
             waited += kStopCheckpointMs) {
            Sleep(kStopCheckpointMs);
            if (!QueryServiceStatus(service.handle, &status)) {
                break;
            }
        }
        removal.stillRunning = status.dwCurrentState != SERVICE_STOPPED;
    }
    // The manager removes the service's key, which it can do only once the key has no subkey.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, parametersKey(name).c_str());
    if (!DeleteService(service.handle)) {
        removal.refusal = lastErrorRefusal();
        return removal;
    }
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (kEventSourcesKey + name).c_str());
    return removal;
}

std::optional<std::wstring> readKeptServiceArguments(const std::wstring& name) {
    DWORD size = 0;
    const std::wstring key = parametersKey(name);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), kArgumentsValue, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), kArgumentsValue, RRF_RT_REG_SZ, nullptr, text.data(),
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}

bool isStartedByServiceManager() {
    return CompareStringOrdinal(parentImageName().c_str(), -1, L"services.exe", -1, TRUE) == CSTR_EQUAL;
}

bool runAsService(const ServiceProgram& program) {
    g_program = &program;
    // A service of its own process: the manager ignores the name in the table.
    wchar_t anyName[] = L"";
    const SERVICE_TABLE_ENTRYW table[] = {{anyName, serviceMain}, {nullptr, nullptr}};
    const bool ran = StartServiceCtrlDispatcherW(table) != FALSE;
    g_program = nullptr;
    return ran;
}

void reportServiceRunning() {
    g_state.running();
}

void reportServiceStopped(int exitCode) {
    g_state.stopped(exitCode);
}

void writeEventLog(const std::wstring& source, const std::wstring& text) {
    const HANDLE log = RegisterEventSourceW(nullptr, source.c_str());
    if (log == nullptr) {
        return;
    }
    const wchar_t* strings[] = {text.c_str()};
    ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, kServiceFailureEventId, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(log);
}

} // namespace platform
