// Linux has no Windows service manager: a systemd unit runs the launcher as an ordinary program, and its stop
// reaches the program as SIGTERM.
#include "platform/Service.h"

#include "platform/Text.h"

#include <cstdio>

namespace platform {
namespace {

constexpr const wchar_t* kNoServiceManager =
    L"Windows services are not available on this system; run the launcher from a systemd unit";

} // namespace

ServiceRefusal installService(const ServiceRegistration&) {
    return kNoServiceManager;
}

ServiceRemoval uninstallService(const std::wstring&) {
    ServiceRemoval removal;
    removal.refusal = kNoServiceManager;
    return removal;
}

std::optional<std::wstring> readKeptServiceArguments(const std::wstring&) {
    return std::nullopt;
}

bool isStartedByServiceManager() {
    return false;
}

bool runAsService(const ServiceProgram&) {
    return false;
}

void reportServiceRunning() {}

void reportServiceStopped(int) {}

void writeEventLog(const std::wstring& source, const std::wstring& text) {
    const std::string line = *encodeUtf8(source + L": " + text + L"\n", '?');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace platform
