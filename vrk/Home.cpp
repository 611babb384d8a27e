// The default path and the names of the library's files in it.

#include "Home.h"

#include "Json.h"
#include "Log.h"
#include "platform/Platform.h"

#include <cstdio>
#include <mutex>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vrk {

namespace {

// Locates the library's default path and its files, and decides whether the settings found there
// may be used. Paths are worked out anew on each call from VRK_HOME or the system's default, so a
// changed environment takes effect at once. Reading or saving the privilege path first passes
// trustedHome, and reading the settings then goes through readFileThatDecides. The state shared
// between threads is the set of refusals already logged and the last write failure of each own
// file, each under its own mutex.
const char* const kInventoryName = "vrkinventory.json";
const char* const kPrivilegeName = "vrkprivilege.json";
const char* const kSettingsName = "vrksettings.json"; // what survives between runs: the privilege path

std::string settingsPath() {
    return homeDirectory() + kSettingsName;
}

std::mutex fileFailureMutex;
// Indexed by the number of an OwnFile, so a new enumerator needs another slot. Read and written
// only with fileFailureMutex held.
std::string fileFailures[2]; // by OwnFile

// Who decides that the process may not write in path's folder: its owner when that is another user, else
// its mode. Empty when the folder may be written (the failure lies elsewhere) or cannot be looked at.
std::string folderRight(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return {};
#else
    // Takes the folder part: "a.log" gives ".", "/a.log" gives "/", and "/var/x/a.log" gives
    // "/var/x".
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat status;
    // Creating or replacing a file in a folder needs both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) == 0 || ::stat(folder.c_str(), &status) != 0) {
        return {};
    }
    if (status.st_uid != ::geteuid()) {
        return "the folder " + folder + " belongs to user " + std::to_string(status.st_uid);
    }
    char mode[8];
    // The mask drops the file type bits, leaving at most four octal digits, such as 0555.
    std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
    return "the folder " + folder + " has mode " + mode;
#endif
}

} // namespace

void logRefusalOnce(const std::string& message) {
    static std::mutex mutex;
    static std::set<std::string> logged;
    std::lock_guard guard(mutex);
    // insert reports whether the message is new. The whole text is the key, so the same path
    // refused for another reason is logged again.
    if (logged.insert(message).second) {
        writeLog(message);
    }
}

void rememberFileFailure(OwnFile file, const std::string& what, const std::string& path,
                         const std::string& error) {
    // Looks at the folder before taking the mutex, so other threads do not wait on file system
    // calls.
    const std::string right = folderRight(path);
    std::string reason = "cannot write the " + what + " " + path + ": " + (error.empty() ? "failed" : error);
    if (!right.empty()) {
        reason += " (" + right + ")";
    }
    std::lock_guard guard(fileFailureMutex);
    fileFailures[uint32_t(file)] = std::move(reason);
}

void forgetFileFailure(OwnFile file) {
    std::lock_guard guard(fileFailureMutex);
    fileFailures[uint32_t(file)].clear();
}

std::string lastFileFailure(OwnFile file) {
    std::lock_guard guard(fileFailureMutex);
    return fileFailures[uint32_t(file)];
}

std::string homeDirectory() {
    std::string home;
    // An empty VRK_HOME counts as not set.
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
    // Drops trailing separators so the path compares equal to the one in the problem: "/home/a/"
    // matches "/home/a" and the message says "it". The size test keeps a lone "/" whole.
    while (named.size() > 1 && (named.back() == '/' || named.back() == platform::separator())) {
        named.pop_back();
    }
    return (problem.path == named ? "it" : problem.path) + " " + problem.what;
}

bool trustedHome() {
    platform::TrustProblem problem;
    switch (platform::checkTrustedFolder(homeDirectory(), platform::Trustee::UserOrAdministrators, problem)) {
    case platform::TrustedOutcome::Read:
    // A folder that does not exist yet is acceptable, since there is nothing in it to distrust.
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
    // Cleared first so that a caller's old text does not survive a file that was read or is
    // missing.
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

// A refusal yields no path at all instead of the default one, so callers must handle the empty
// optional. A missing settings file, or one without a non-empty text for the path, leads to the
// default.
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
        // For anything but an object, end() stands in for "not found", so the test below covers
        // both cases.
        auto saved = settings.is_object() ? settings.find("privilegePath") : settings.end();
        if (saved != settings.end() && saved->is_string() && !saved->get_ref<const std::string&>().empty()) {
            return saved->get<std::string>();
        }
    }
    return defaultPrivilegePath();
}

bool savePrivilegePath(const std::string& path) {
    // The folder is made before the check, so the check looks at the folder the settings will be
    // written to.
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
    // "a.log" lands in the default path, while "./a.log" has a folder and stays as given.
    return hasFolder(name) ? name : homeDirectory() + name;
}

} // namespace vrk
