// What the launcher's own files ask of the trust layer, the same on every system.
#include "platform/CacheFiles.h"

#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "platform/TrustPaths.h"

namespace platform {

namespace {

// The class-data folder and everything in it: the user's or an administrator's from the root down, the folder
// written by no one else (not even sticky: the Java VM creates and opens names there later), a file with one
// name, never a link at the name. A link on the way is followed when a trustee made it in a trusted folder.
trust::Rule cacheRule() {
    trust::Rule rule;
    rule.trustee = trust::Trustee::UserOrAdministrators;
    rule.sharedFolder = false;
    return rule;
}

Ownership ownershipOf(trust::Outcome outcome, const trust::Path& path, const trust::Problem& problem) {
    switch (outcome) {
    case trust::Outcome::Trusted:
        return {Ownership::Kind::own, {}};
    case trust::Outcome::Missing:
        return {Ownership::Kind::missing, {}};
    case trust::Outcome::Refused:
    case trust::Outcome::Failed:
        break;
    }
    const std::wstring what = decodeUtf8(problem.what);
    return {Ownership::Kind::foreign, problem.path == path || problem.path.empty()
                                          ? what
                                          : L"(" + fromTrustPath(problem.path) + L" " + what + L")"};
}

} // namespace

Ownership checkOwnership(const std::wstring& path) {
    const std::optional<trust::Path> named = trustPath(path);
    if (!named || named->empty()) {
        return {Ownership::Kind::missing, {}};
    }
    trust::Folder folder;
    trust::Path name;
    trust::Problem problem;
    trust::Outcome outcome = folder.locate(*named, cacheRule(), name, problem);
    trust::Info info;
    bool isLink = false;
    if (outcome == trust::Outcome::Trusted && !folder.examine(name, info, isLink)) {
        return {Ownership::Kind::missing, {}};
    }
    if (outcome == trust::Outcome::Trusted && !isLink && info.kind == trust::Kind::Folder) {
        outcome = trust::checkTrustedFolder(*named, cacheRule(), problem);
    } else if (outcome == trust::Outcome::Trusted) {
        trust::Handle file;
        outcome = folder.openFile(name, cacheRule(), file, info, problem);
    }
    return ownershipOf(outcome, *named, problem);
}

bool createNewFile(const std::wstring& path, std::string_view bytes) {
    const std::optional<trust::Path> named = trustPath(path);
    trust::Folder folder;
    trust::Path name;
    trust::Problem problem;
    if (!named || folder.locate(*named, cacheRule(), name, problem) != trust::Outcome::Trusted) {
        return false;
    }
    trust::Handle file;
    int error = 0;
    if (!folder.createFile(name, 0600, file, error)) {
        return false;
    }
    const bool whole = trust::writeAll(file, bytes, error);
    file.reset();
    if (!whole) {
        folder.remove(name);
    }
    return whole;
}

bool replaceFile(const std::wstring& from, const std::wstring& to) {
    const std::size_t cut = to.find_last_of(kPathSeparators);
    const std::optional<trust::Path> source = trustPath(from);
    const std::optional<trust::Path> target = trustPath(to.substr(cut == std::wstring::npos ? 0 : cut + 1));
    trust::Folder folder;
    trust::Path name;
    trust::Problem problem;
    if (!source || !target || target->empty() ||
        folder.locate(*source, cacheRule(), name, problem) != trust::Outcome::Trusted) {
        return false;
    }
    trust::Handle file;
    trust::Info info;
    int error = 0;
    return folder.openFile(name, cacheRule(), file, info, problem) == trust::Outcome::Trusted &&
           syncCheckedFile(folder, name, file, info) && folder.rename(name, *target, error) &&
           folder.sync(error);
}

} // namespace platform
