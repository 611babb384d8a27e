// What the operating-system layer builds from its own calls, the same on every OS.

#include "platform/Platform.h"

#include "platform/PlatformShared.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vrk::platform {

namespace {

// Builds whole-file helpers on the per-system piecewise read and write, and keeps one failure text
// per thread. The per-system code sets that text, and a later success does not clear it, so read
// it right after a failure.
thread_local std::string t_lastFailure;

} // namespace

void setLastFailure(std::string reason) {
    t_lastFailure = std::move(reason);
}

std::string lastFailure() {
    return t_lastFailure;
}

namespace {

// The library's own files in its default path: the folders from the root down and the folder itself the
// user's or an administrator's and written by no one else; the file the same, with one name, never a link.
trust::Rule ownFileRule() {
    trust::Rule rule = trustRule(Trustee::UserOrAdministrators, FinalLink::Never);
    rule.sharedFolder = false;
    return rule;
}

// Why a file of the library's was refused, for "cannot be read (...)": what is wrong with the file itself, or
// the folder or link at fault and what is wrong with it.
std::string problemText(const trust::Problem& problem, const trust::Folder& folder, const trust::Path& name) {
    if (problem.path != folder.pathOf(name)) {
        return trust::toNarrow(problem.path) + " " + problem.what;
    }
    if (problem.what == "is a symbolic link, which is not followed") {
        return "a symbolic link is not followed";
    }
    if (problem.what.starts_with("cannot be opened (") && problem.what.ends_with(")")) {
        return problem.what.substr(18, problem.what.size() - 19); // the system's own words
    }
    return problem.what.starts_with("is ") ? problem.what.substr(3) : "it " + problem.what;
}

} // namespace

bool replaceFile(const std::string& path, std::span<const std::string_view> pieces,
                 uint32_t pauseBeforeRename) {
    trust::Folder folder;
    trust::Path name;
    trust::Problem problem;
    if (folder.locate(trust::fromNarrow(path), ownFileRule(), name, problem) != trust::Outcome::Trusted) {
        setLastFailure(problem.what.empty() ? "its folder is missing" : problemText(problem, folder, name));
        return false;
    }
    std::string failure;
    if (!trust::replaceDurably(folder, name, pieces, 0644, true, pauseBeforeRename, failure)) {
        setLastFailure(failure);
        return false;
    }
    return true;
}

bool appendToFile(const std::string& path, const std::string& data, bool followLink) {
    if (followLink) {
        return appendToNamedFile(path, data);
    }
    trust::Folder folder;
    trust::Path name;
    trust::Problem problem;
    trust::Handle file;
    trust::Info info;
    // The log is checked as opened (never a link, a file of the user's with one name that no one else can
    // write), in its folder as named: a refused home still gets the line that says why.
    const trust::Path full = trust::fromNarrow(path);
    const std::size_t cut = full.find_last_of(trust::fromNarrow(std::string("/") + separator()));
    name = cut == trust::Path::npos ? full : full.substr(cut + 1);
    int error = 0;
    if (!folder.hold(cut == trust::Path::npos ? trust::fromNarrow(".") : full.substr(0, cut == 0 ? 1 : cut),
                     error)) {
        setLastFailure(trust::errorText(error));
        return false;
    }
    if (folder.openForAppend(name, ownFileRule(), 0644, file, info, problem) != trust::Outcome::Trusted) {
        setLastFailure(problem.what.empty() ? trust::errorText(ENOENT) : problemText(problem, folder, name));
        return false;
    }
    if (!trust::writeAll(file, data, error)) {
        setLastFailure(trust::errorText(error));
        return false;
    }
    return true;
}

namespace {

// Opens one of the library's own files without following a link at its name (the folders on the way
// checked); false with the reason kept for lastFailure.
bool openOwnFile(const std::string& path, trust::Handle& file, trust::Info& info) {
    trust::Folder folder;
    trust::Path name;
    trust::Problem problem;
    const trust::Rule rule = ownFileRule();
    trust::Outcome outcome = folder.locate(trust::fromNarrow(path), rule, name, problem);
    if (outcome == trust::Outcome::Trusted) {
        outcome = folder.openFile(name, rule, file, info, problem);
    }
    if (outcome != trust::Outcome::Trusted) {
        setLastFailure(problem.what.empty() ? trust::errorText(ENOENT) : problemText(problem, folder, name));
        return false;
    }
    return true;
}

} // namespace

bool readFileInPieces(const std::string& path, bool followLink, const std::function<void(uint64_t)>& sized,
                      const std::function<bool(std::string_view)>& piece) {
    if (followLink) {
        return readNamedFileInPieces(path, sized, piece);
    }
    trust::Handle file;
    trust::Info info;
    if (!openOwnFile(path, file, info)) {
        return false;
    }
    sized(info.size);
    std::string buffer;
    int error = 0;
    // The checked file is read through its handle, in pieces of at most 64 KiB.
    for (;;) {
        buffer.clear();
        if (!trust::readSome(file, buffer, 65536, error)) {
            setLastFailure(trust::errorText(error));
            return false;
        }
        if (buffer.empty()) {
            return true;
        }
        if (!piece(buffer)) {
            setLastFailure("its reading was stopped");
            return false;
        }
    }
}

bool replaceFile(const std::string& path, const std::string& data, uint32_t pauseBeforeRename) {
    const std::string_view whole[] = {data};
    return replaceFile(path, whole, pauseBeforeRename);
}

bool readFile(const std::string& path, std::string& data, bool followLink, size_t room) {
    data.clear();
    if (followLink) {
        return readFileInPieces(
            path, true, [&](uint64_t size) { data.reserve(size_t(size) + room); },
            [&](std::string_view piece) {
                data.append(piece);
                return true;
            });
    }
    // The checked file is read through its handle straight into data: its size as the open handle gives
    // it, one byte more to see its end, then pieces for a file that grew meanwhile.
    trust::Handle file;
    trust::Info info;
    if (!openOwnFile(path, file, info)) {
        return false;
    }
    data.reserve(size_t(info.size) + std::max<size_t>(room, 1));
    preferLargePages(data.data(), data.capacity());
    int error = 0;
    for (;;) {
        const size_t before = data.size();
        const size_t wanted = before < info.size         ? size_t(info.size) - before
                              : data.capacity() > before ? data.capacity() - before
                                                         : 65536;
        if (!trust::readSome(file, data, wanted, error)) {
            setLastFailure(trust::errorText(error));
            return false;
        }
        if (data.size() == before) {
            break;
        }
    }
    data.reserve(data.size() + room);
    return true;
}

bool fileHolds(const std::string& path, std::string_view expected) {
    size_t compared = 0;
    const bool read = readFileInPieces(
        path, false, [](uint64_t) {},
        [&](std::string_view piece) {
            // The length test must come before memcmp: with 10 bytes expected and 8 compared, a
            // piece of 3 fails 3 <= 2 instead of reading past the end.
            const bool same = piece.size() <= expected.size() - compared &&
                              std::memcmp(piece.data(), expected.data() + compared, piece.size()) == 0;
            compared += piece.size();
            return same;
        });
    // A file that ends early passes each piece, so the total decides.
    return read && compared == expected.size();
}

} // namespace vrk::platform
