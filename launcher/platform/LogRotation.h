#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The writing and rotation of the log file, the same on every system; each system gives its own file
// operations (none follows a link: a link is renamed or removed itself).
namespace platform {

// How many bytes of data the current file, of size bytes, takes before it is rotated at maxBytes: all of them
// when they fit, else those up to the last line end that fits; 0 when none does (rotate first); a line longer
// than a whole file is cut where the file is full.
std::size_t bytesBeforeRotation(std::uint64_t size, std::uint64_t maxBytes, std::string_view data);

// How many bytes of data, the output as it came so far, may be written now: up to the last line end, so that
// a line is placed whole; all of a line already as long as a file; all of it at the output's end.
std::size_t writableLogBytes(std::uint64_t maxBytes, std::string_view data, bool atEnd);

// name.<index>
std::wstring rotatedLogName(const std::wstring& path, std::uint32_t index);

// Moves each old file one place on (name.<keep-1> over name.<keep>, ..., name over name.1); with keep 0 the
// file is removed instead. A name that is missing is passed over.
void rotateLogFiles(const std::wstring& path, std::uint32_t keep,
                    const std::function<void(const std::wstring&, const std::wstring&)>& renameOver,
                    const std::function<void(const std::wstring&)>& remove);

// The most old files that move one place on at each rotation; with more, each rotation costs the same.
inline constexpr std::uint32_t kShiftedLogFiles = 20;

// What rotating needs of the file system.
struct LogFileNames {
    std::function<void(const std::wstring& from, const std::wstring& to)> renameOver;
    std::function<void(const std::wstring& name)> remove;
    // The names (without folder) of the entries in the log's folder.
    std::function<std::vector<std::wstring>()> folderEntries;
};

// The old files of a log. Up to kShiftedLogFiles kept, name.1 is the newest and each rotation moves every old
// file one place on. With more, each rotation renames the log to the next number, one past the highest found,
// and removes the one keep numbers back, so that the highest number is the newest; the first rotation also
// removes any older numbered file the count no longer keeps.
class RotatedLogs {
public:
    RotatedLogs(std::wstring path, std::uint32_t keep, LogFileNames names);
    void rotate();

private:
    std::wstring m_path;
    std::uint32_t m_keep;
    LogFileNames m_names;
    std::uint64_t m_next = 0; // the number the next old file takes; 0 until the folder was read
};

// What writing the log needs of the current file.
struct LogFileAccess {
    // Appends bytes; returns how many were written and, when not all, the system's reason.
    std::function<std::size_t(std::string_view bytes, std::wstring& reason)> append;
    // Cuts the file back to size bytes.
    std::function<void(std::uint64_t size)> truncate;
    // True when the disk has room for bytes more.
    std::function<bool(std::uint64_t bytes)> hasRoom;
    // Closes the file, rotates the old ones when rotateFirst, and opens the log anew, setting size to what it
    // holds; the reason when it cannot be opened (no file is open then).
    std::function<std::optional<std::wstring>(bool rotateFirst, std::uint64_t& size)> reopen;
};

// Called with a line about output that is being lost, or was.
using LogLossReport = std::function<void(const std::wstring& text)>;

// The output's way into the log: whole lines, rotated at maxBytes. A write that fails (a full disk) keeps the
// file's whole lines, counts nothing toward the size, and loses the output until the file takes a line again;
// the loss is reported when it begins and when it ends (with the bytes lost), and a line in the log marks the
// gap.
class LogWriter {
public:
    LogWriter(std::wstring path, std::uint64_t maxBytes, std::uint64_t size, std::string lineEnd,
              LogFileAccess access, LogLossReport report);

    // Takes the next bytes of output; writes what may be written now and keeps an unfinished line.
    void take(std::string_view bytes);
    // Writes what is kept, at the output's end, and reports a loss that goes on.
    void finish();

private:
    void writeReady(bool atEnd);
    void writeWholeLines(std::string_view piece);
    bool resumeAfterLoss(std::uint64_t needed);
    void lose(std::uint64_t bytes, const std::wstring& reason);

    std::wstring m_path;
    std::uint64_t m_maxBytes;
    std::uint64_t m_size;
    std::string m_lineEnd;
    LogFileAccess m_access;
    LogLossReport m_report;
    std::string m_pending;
    bool m_open = true;
    bool m_losing = false;
    std::uint64_t m_lost = 0;
    std::chrono::steady_clock::time_point m_lastReopen{};
};

} // namespace platform
