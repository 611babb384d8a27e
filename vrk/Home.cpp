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

std::string refusalOf(const std::string& path, const platform::TrustProblem& problem) {
    std::string named = path;
    while (named.size() > 1 && (named.back() == '/' || named.back() == platform::separator())) {
        named.pop_back();
    }
    return (problem.path == named ? "it" : problem.path) + " " + problem.what;
}

bool trustedHome() {
    platform::TrustProblem problem;
    switch (platform::checkTrustedFolder(homeDirectory(), platform::Trustee::UserOrAdministrators, problem)) {
    case platform::TrustedOutcome::Read:
    case platform::TrustedOutcome::Missing:
        return true;
    case platform::TrustedOutcome::Refused:
    case platform::TrustedOutcome::Failed:
        break;
    }
    logRefusalOnce("vrk: the default path " + homeDirectory() +
                   " is refused: " + refusalOf(homeDirectory(), problem));
    return false;
}

platform::TrustedOutcome readFileThatDecides(const char* what, const std::string& path,
                                             platform::FinalLink finalLink, std::string& text,
                                             std::string& refusal) {
    platform::TrustProblem problem;
    const platform::TrustedOutcome outcome =
        platform::readTrustedFile(path, platform::Trustee::UserOrAdministrators, finalLink, text, problem);
    refusal.clear();
    if (outcome == platform::TrustedOutcome::Refused) {
        refusal = std::string("the ") + what + " " + path + " is refused: " + refusalOf(path, problem);
    } else if (outcome == platform::TrustedOutcome::Failed) {
        refusal = std::string("the ") + what + " " + path + " is not used: " + refusalOf(path, problem);
    }
    if (!refusal.empty()) {
        logRefusalOnce("vrk: " + refusal);
    }
    return outcome;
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
    std::string text, refusal;
    const platform::TrustedOutcome outcome =
        readFileThatDecides("settings file", settingsPath(), platform::FinalLink::Never, text, refusal);
    if (outcome == platform::TrustedOutcome::Refused) {
        return std::nullopt;
    }
    if (outcome == platform::TrustedOutcome::Read) {
        std::string reason;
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
