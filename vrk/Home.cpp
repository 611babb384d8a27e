// The default path and the names of the library's files in it.

#include "Home.h"

#include "Json.h"
#include "Log.h"
#include "platform/Platform.h"

#include <mutex>
#include <set>

namespace vrk {

namespace {

const char* const kInventoryName = "vrkinventory.json";
const char* const kPrivilegeName = "vrkprivilege.json";
const char* const kSettingsName = "vrksettings.json"; // what survives between runs: the privilege path

std::string settingsPath() {
    return homeDirectory() + kSettingsName;
}

} // namespace

void logRefusalOnce(const std::string& message) {
    static std::mutex mutex;
    static std::set<std::string> logged;
    std::lock_guard guard(mutex);
    if (logged.insert(message).second) {
        writeLog(message);
    }
}

std::string homeDirectory() {
    std::string home;
    if (!platform::environment("VRK_HOME", home) || home.empty()) {
        return platform::defaultHome();
    }
    if (home.back() != '/' && home.back() != platform::separator()) {
        home += platform::separator();
    }
    return home;
}

bool trustedHome() {
    std::string reason;
    if (!platform::writableByOthers(homeDirectory(), reason)) {
        return true;
    }
    logRefusalOnce("vrk: the default path " + homeDirectory() + " is refused: it " + reason);
    return false;
}

std::string inventoryPath() {
    return homeDirectory() + kInventoryName;
}
std::string defaultPrivilegePath() {
    return homeDirectory() + kPrivilegeName;
}

std::optional<std::string> privilegePath() {
    if (!trustedHome()) {
        return std::nullopt;
    }
    const std::string path = settingsPath();
    std::string reason;
    if (platform::writableByOthers(path, reason)) {
        logRefusalOnce("vrk: the settings file " + path + " is refused: it " + reason);
        return std::nullopt;
    }
    std::string text;
    if (platform::readFile(path, text, false)) {
        Json settings = parseDocument(text, reason);
        auto saved = settings.is_object() ? settings.find("privilegePath") : settings.end();
        if (saved != settings.end() && saved->is_string() && !saved->get_ref<const std::string&>().empty()) {
            return saved->get<std::string>();
        }
    }
    return defaultPrivilegePath();
}

bool savePrivilegePath(const std::string& path) {
    platform::makeDirectory(homeDirectory());
    if (!trustedHome()) {
        return false;
    }
    Json settings = {{"privilegePath", path}};
    return platform::replaceFile(settingsPath(), settings.dump(2) + "\n");
}

bool hasFolder(const std::string& name) {
    return name.find('/') != std::string::npos || name.find(platform::separator()) != std::string::npos;
}

std::string pathInHome(const std::string& name) {
    return hasFolder(name) ? name : homeDirectory() + name;
}

} // namespace vrk
