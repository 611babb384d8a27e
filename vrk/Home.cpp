// The default path and the names of the library's files in it.

#include "Home.h"

#include "platform/Platform.h"

#include <nlohmann/json.hpp>

namespace vrk {

namespace {

const char* const kInventoryName = "vrkinventory.json";
const char* const kPrivilegeName = "vrkprivilege.json";
const char* const kSettingsName = "vrksettings.json"; // what survives between runs: the privilege path

std::string settingsPath() {
    return homeDirectory() + kSettingsName;
}

} // namespace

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

std::string inventoryPath() {
    return homeDirectory() + kInventoryName;
}
std::string inventoryLockPath() {
    return inventoryPath() + ".lock";
}
std::string defaultPrivilegePath() {
    return homeDirectory() + kPrivilegeName;
}

std::string privilegePath() {
    std::string text;
    if (platform::readFile(settingsPath(), text)) {
        nlohmann::json settings = nlohmann::json::parse(text, nullptr, false);
        if (settings.is_object() && settings.contains("privilegePath") &&
            settings["privilegePath"].is_string() && !settings["privilegePath"].get<std::string>().empty()) {
            return settings["privilegePath"].get<std::string>();
        }
    }
    return defaultPrivilegePath();
}

bool savePrivilegePath(const std::string& path) {
    platform::makeDirectory(homeDirectory());
    nlohmann::json settings = {{"privilegePath", path}};
    return platform::replaceFile(settingsPath(), settings.dump(2) + "\n");
}

std::string pathInHome(const std::string& name) {
    bool hasFolder =
        name.find('/') != std::string::npos || name.find(platform::separator()) != std::string::npos;
    return hasFolder ? name : homeDirectory() + name;
}

} // namespace vrk
