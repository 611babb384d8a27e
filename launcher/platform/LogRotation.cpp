// The writing and rotation of the log, alike on every system.
#include "platform/LogRotation.h"

#include <algorithm>

namespace platform {

namespace {

// The free space, at most a file's worth, that a new file needs.
constexpr std::uint64_t kRoomToGoOn = 64 << 10;

// How often a log that cannot be opened is tried again.
constexpr auto kReopenPause = std::chrono::seconds(1);

// The number of an old file's name, leaf.<digits>; 0 for any other name.
std::uint64_t oldFileNumber(const std::wstring& entry, const std::wstring& leaf) {
    if (entry.size() <= leaf.size() + 1 || entry.compare(0, leaf.size(), leaf) != 0 ||
        entry[leaf.size()] != L'.' || entry.size() - leaf.size() - 1 > 18) {
        return 0;
    }
    std::uint64_t number = 0;
    for (std::size_t i = leaf.size() + 1; i < entry.size(); ++i) {
        if (entry[i] < L'0' || entry[i] > L'9') {
            return 0;
        }
        number = number * 10 + static_cast<std::uint64_t>(entry[i] - L'0');
    }
    return number;
}

std::wstring leafOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

std::size_t bytesBeforeRotation(std::uint64_t size, std::uint64_t maxBytes, std::string_view data) {
    // A file already past the limit has no room; a plain subtraction would wrap to a huge number.
    const std::uint64_t room = size >= maxBytes ? 0 : maxBytes - size;
    if (data.size() <= room) {
        return data.size();
    }
    // The search starts at the last byte that fits. With room 10 and "abc\ndefghijk\n" it finds
    // index 3, so 4 bytes go in. For room 0, room - 1 would wrap and search all of data.
    const std::size_t lineEnd = room == 0 ? std::string_view::npos : data.rfind('\n', room - 1);
    if (lineEnd != std::string_view::npos) {
        return lineEnd + 1;
    }
    return size == 0 ? static_cast<std::size_t>(room) : 0;
}

std::size_t writableLogBytes(std::uint64_t maxBytes, std::string_view data, bool atEnd) {
    if (atEnd || data.size() >= maxBytes) {
        return data.size();
    }
    const std::size_t lineEnd = data.rfind('\n');
    return lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
}

std::wstring rotatedLogName(const std::wstring& path, std::uint32_t index) {
    return path + L"." + std::to_wstring(index);
}

void rotateLogFiles(const std::wstring& path, std::uint32_t keep,
                    const std::function<void(const std::wstring&, const std::wstring&)>& renameOver,
                    const std::function<void(const std::wstring&)>& remove) {
    if (keep == 0) {
        remove(path);
        return;
    }
    // Runs from the oldest down, so each name is moved on before a newer file takes it.
    for (std::uint32_t index = keep; index > 1; --index) {
        renameOver(rotatedLogName(path, index - 1), rotatedLogName(path, index));
    }
    renameOver(path, rotatedLogName(path, 1));
}

RotatedLogs::RotatedLogs(std::wstring path, std::uint32_t keep, LogFileNames names)
    : m_path(std::move(path)), m_keep(keep), m_names(std::move(names)) {}

void RotatedLogs::rotate() {
    if (m_keep <= kShiftedLogFiles) {
        rotateLogFiles(m_path, m_keep, m_names.renameOver, m_names.remove);
        return;
    }
    const auto nameOf = [this](std::uint64_t number) { return m_path + L"." + std::to_wstring(number); };
    if (m_next == 0) {
        const std::wstring leaf = leafOf(m_path);
        std::vector<std::uint64_t> numbers;
        for (const std::wstring& entry : m_names.folderEntries()) {
            if (const std::uint64_t number = oldFileNumber(entry, leaf)) {
                numbers.push_back(number);
            }
        }
        m_next = numbers.empty() ? 1 : *std::max_element(numbers.begin(), numbers.end()) + 1;
        for (const std::uint64_t number : numbers) {
            if (number + m_keep <= m_next) {
                m_names.remove(nameOf(number));
            }
        }
    }
    m_names.renameOver(m_path, nameOf(m_next));
    if (m_next > m_keep) {
        m_names.remove(nameOf(m_next - m_keep));
    }
    ++m_next;
}

LogWriter::LogWriter(std::wstring path, std::uint64_t maxBytes, std::uint64_t size, std::string lineEnd,
                     LogFileAccess access, LogLossReport report)
    : m_path(std::move(path)), m_maxBytes(maxBytes), m_size(size), m_lineEnd(std::move(lineEnd)),
      m_access(std::move(access)), m_report(std::move(report)) {}

void LogWriter::take(std::string_view bytes) {
    m_pending.append(bytes);
    writeReady(false);
}

void LogWriter::finish() {
    writeReady(true);
    if (m_losing) {
        m_report(L"Java launcher: " + std::to_wstring(m_lost) + L" bytes of output were lost: the log file " +
                 m_path + L" could not be written.");
        m_losing = false;
    }
}

void LogWriter::writeReady(bool atEnd) {
    std::size_t done = 0;
    for (;;) {
        const std::string_view rest = std::string_view(m_pending).substr(done);
        const std::size_t ready = writableLogBytes(m_maxBytes, rest, atEnd);
        if (ready == 0) {
            break;
        }
        // The room asked before a new file is begun, and before the output goes on after a loss: the same,
        // so that a loss that began for want of room ends only when there is more.
        const std::uint64_t needed = std::min<std::uint64_t>(m_maxBytes, kRoomToGoOn);
        if (m_losing && !resumeAfterLoss(needed)) {
            m_lost += ready;
            done += ready;
            continue;
        }
        const std::size_t fits = bytesBeforeRotation(m_size, m_maxBytes, rest.substr(0, ready));
        if (fits == 0) {
            // A full disk keeps the old files: no rotation without room for what comes.
            if (!m_access.hasRoom(needed)) {
                lose(ready, L"no room on the disk for a new file");
                done += ready;
            } else if (const std::optional<std::wstring> refusal = m_access.reopen(true, m_size)) {
                m_open = false;
                lose(ready, *refusal);
                done += ready;
            }
            continue;
        }
        writeWholeLines(rest.substr(0, fits));
        done += fits;
    }
    m_pending.erase(0, done);
}

// Writes piece; a write that stops part way is cut back to the last whole line, and the rest is lost.
void LogWriter::writeWholeLines(std::string_view piece) {
    std::wstring reason;
    const std::size_t written = m_access.append(piece, reason);
    if (written == piece.size()) {
        m_size += written;
        return;
    }
    const std::size_t lineEnd = written == 0 ? std::string_view::npos : piece.rfind('\n', written - 1);
    const std::size_t kept = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
    if (kept < written) {
        m_access.truncate(m_size + kept);
    }
    m_size += kept;
    lose(piece.size() - kept, reason);
}

void LogWriter::lose(std::uint64_t bytes, const std::wstring& reason) {
    m_lost += bytes;
    if (!m_losing) {
        m_losing = true;
        m_report(L"Java launcher: the log file " + m_path + L" cannot be written (" + reason +
                 L"); output is lost until it can.");
    }
}

// Ends a loss once the disk has room again and the file takes the line that marks the gap (in a new file when
// it would not fit).
bool LogWriter::resumeAfterLoss(std::uint64_t needed) {
    const std::string marker =
        "Java launcher: " + std::to_string(m_lost) + " bytes of output were lost here." + m_lineEnd;
    if (!m_access.hasRoom(marker.size() + needed)) {
        return false;
    }
    if (!m_open || m_size + marker.size() > m_maxBytes) {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastReopen < kReopenPause) {
            return false;
        }
        m_lastReopen = now;
        m_open = !m_access.reopen(m_open, m_size);
        if (!m_open) {
            return false;
        }
    }
    std::wstring reason;
    const std::size_t written = m_access.append(marker, reason);
    if (written != marker.size()) {
        if (written > 0) {
            m_access.truncate(m_size);
        }
        return false;
    }
    m_size += written;
    m_report(L"Java launcher: the log file " + m_path + L" is written again; " + std::to_wstring(m_lost) +
             L" bytes of output were lost.");
    m_losing = false;
    m_lost = 0;
    return true;
}

} // namespace platform
