// The library log: one line per qomLog call, appended to vrklogfile.txt in the default path, or to the file
// that qomApiOpenLog named. Each line is opened, written and closed, so several processes can share one log.

#include "Log.h"

#include "Home.h"
#include "platform/Platform.h"
#include "vrk/vrk.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

const char* const kDefaultLogName = "vrklogfile.txt";

std::mutex g_logMutex;
std::string g_logPath; // empty: the default log file
bool g_logClosed = false;
// A log in the default path is the library's own file, never written through a link planted there; a log the
// caller named in a folder of its choice is opened as named.
bool g_logFollowsLinks = false;

std::string currentLogPath() {
    return g_logPath.empty() ? vrk::pathInHome(kDefaultLogName) : g_logPath;
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
#if defined(_WIN32)
    localtime_s(&parts, &now);
#else
    localtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// One line: line ends inside the message become spaces, trailing ones are dropped.
std::string logLine(const std::string& message) {
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return timestamp() + " [" + std::to_string(vrk::platform::processId()) + "] " + text + "\n";
}

} // namespace

namespace vrk {

bool writeLog(const std::string& message) {
    std::lock_guard<std::mutex> guard(g_logMutex);
    if (g_logClosed) {
        return false;
    }
    const std::string path = currentLogPath();
    if (!vrk::platform::appendToFile(path, logLine(message), g_logFollowsLinks)) {
        rememberFileFailure(OwnFile::Log, "library log", path, platform::lastFailure());
        return false;
    }
    return true;
}

} // namespace vrk

extern "C" {

void qomLog(int level, const char* format, ...) {
    (void)level; // every level is written
    if (!format) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message;
    if (length > 0) {
        message.resize(size_t(length) + 1);
        std::vsnprintf(message.data(), message.size(), format, arguments);
        message.resize(size_t(length));
    }
    va_end(arguments);
    vrk::writeLog(message);
}

uint32_t qomApiOpenLog(const QomOpenLogArgs* args, QomOpenLogResult* result) {
    uint32_t code = QOM_RESULT_INVALID_ARGUMENT;
    if (args && strnlen(args->filename, sizeof args->filename) < sizeof args->filename && args->filename[0]) {
        std::string path = vrk::pathInHome(args->filename);
        const bool followsLinks = vrk::hasFolder(args->filename);
        vrk::platform::makeDirectory(vrk::homeDirectory());
        if (vrk::platform::appendToFile(path, "", followsLinks)) {
            std::lock_guard<std::mutex> guard(g_logMutex);
            g_logPath = path;
            g_logClosed = false;
            g_logFollowsLinks = followsLinks;
            code = QOM_RESULT_SUCCESS;
        } else {
            vrk::rememberFileFailure(vrk::OwnFile::Log, "library log", path, vrk::platform::lastFailure());
            code = QOM_RESULT_LOG_NOT_OPEN;
        }
    }
    if (result) {
        result->operationResult = code;
    }
    return code;
}

uint32_t qomApiCloseLog(const QomCloseLogArgs* args, QomCloseLogResult* result) {
    (void)args;
    {
        std::lock_guard<std::mutex> guard(g_logMutex);
        g_logClosed = true;
    }
    if (result) {
        result->operationResult = QOM_RESULT_SUCCESS;
    }
    return QOM_RESULT_SUCCESS;
}

int qomGetFileFailureReason(uint32_t file, char* reason, uint32_t size) {
    if (file != QOM_OWN_FILE_LOG && file != QOM_OWN_FILE_INVENTORY) {
        return 0;
    }
    const std::string text = vrk::lastFileFailure(vrk::OwnFile(file));
    if (!reason || size == 0 || text.empty()) {
        return 0;
    }
    const size_t length = std::min<size_t>(text.size(), size - 1);
    std::memcpy(reason, text.data(), length);
    reason[length] = '\0';
    return 1;
}

uint32_t qomApiLogMessage(const QomLogMessageArgs* args, QomLogMessageResult* result) {
    uint32_t code = QOM_RESULT_INVALID_ARGUMENT;
    if (args) {
        const bool written =
            vrk::writeLog(std::string(args->message, strnlen(args->message, sizeof args->message)));
        code = written ? QOM_RESULT_SUCCESS : QOM_RESULT_FILE_ERROR;
    }
    if (result) {
        result->operationResult = code;
    }
    return code;
}

} // extern "C"
