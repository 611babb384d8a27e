// What the trust layer builds from its own calls, the same on every system.

#include "trust/TrustedFiles.h"

#include <filesystem>
#include <random>

namespace trust {

namespace {

// The process of a name that temporaryNameBeside made for a file, or 0 when the name is no such name.
int leftoverProcess(const Path& name, const Path& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    const std::size_t dash = name.find(PathChar('-'), prefix.size());
    const auto digits = [&](std::size_t from, std::size_t to) {
        if (to <= from || to - from > 10) {
            return false;
        }
        for (std::size_t i = from; i < to; ++i) {
            if (name[i] < PathChar('0') || name[i] > PathChar('9')) {
                return false;
            }
        }
        return true;
    };
    if (dash == Path::npos || !digits(prefix.size(), dash) || !digits(dash + 1, name.size())) {
        return 0;
    }
    long long process = 0;
    for (std::size_t i = prefix.size(); i < dash; ++i) {
        process = process * 10 + (name[i] - PathChar('0'));
    }
    return process <= INT32_MAX ? int(process) : 0;
}

template <class Text> Path asPath(const Text& text) {
    return Path(text.begin(), text.end());
}

} // namespace

Path temporaryNameBeside(const Path& base) {
    static thread_local std::mt19937_64 numbers{std::random_device{}()};
    return base + asPath(std::string(".new-")) + asPath(std::to_string(processId())) + PathChar('-') +
           asPath(std::to_string(numbers() % 1000000000u));
}

void removeLeftoversBeside(const Path& path) {
    namespace fs = std::filesystem;
    // Cleaning is a courtesy to the disk: a name this system cannot convert, or a folder that cannot be
    // listed, ends it and never the write.
    try {
        std::error_code error;
        const fs::path target(path);
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        const Path prefix = target.filename().native() + asPath(std::string(".new-"));
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            const int process = leftoverProcess(entry->path().filename().native(), prefix);
            // Only regular files (never a link planted there), and only a writer's that is gone.
            if (process && makerGone(process, entry->path().native()) &&
                entry->symlink_status(error).type() == fs::file_type::regular) {
                fs::remove(entry->path(), error);
                error.clear();
            }
        }
    } catch (const std::exception&) {
    }
}

std::string describe(const Problem& problem, const Path& about) {
    return problem.path == about ? "it " + problem.what : toNarrow(problem.path) + " " + problem.what;
}

Outcome readTrustedFile(const Path& path, const Rule& rule, std::string& data, Problem& problem) {
    data.clear();
    Folder folder;
    Path name;
    Outcome outcome = folder.locate(path, rule, name, problem);
    if (outcome != Outcome::Trusted) {
        return outcome;
    }
    Handle file;
    Info info;
    outcome = folder.openFile(name, rule, file, info, problem);
    if (outcome != Outcome::Trusted) {
        return outcome;
    }
    data.reserve(std::size_t(info.size));
    int error = 0;
    if (!readAll(file, data, error)) {
        data.clear();
        problem = {folder.pathOf(name), "cannot be read (" + errorText(error) + ")"};
        return Outcome::Failed;
    }
    return Outcome::Trusted;
}

Outcome checkTrustedFolder(const Path& path, const Rule& rule, Problem& problem) {
    Folder folder;
    return folder.open(path, rule, problem);
}

bool Output::write(std::string_view data) {
    if (!m_file.valid() || m_failed) {
        return false;
    }
    int error = 0;
    if (!writeAll(m_file, data, error)) {
        m_reason = errorText(error);
        m_failed = true;
        return false;
    }
    return true;
}

} // namespace trust
