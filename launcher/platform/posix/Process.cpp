// Linux process facilities: the executable from /proc/self/exe, the message box as one line on standard
// error, a detached program started by posix_spawn.
#include "platform/Process.h"

#include "platform/Text.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string_view>
#include <unistd.h>

extern char** environ;

namespace platform {

std::wstring getModuleFileName() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return {};
    }
    return decodeUtf8(std::string_view(buffer, static_cast<std::size_t>(length)));
}

void* getModuleHandle() {
    return nullptr;
}

std::uint32_t getCurrentProcessId() {
    return static_cast<std::uint32_t>(getpid());
}

std::vector<std::wstring> splitCommandLine(const std::wstring& commandLine) {
    // CommandLineToArgvW's rules. The first item follows the rule of a program path: it ends at the next
    // quote when it begins with one, else at the next blank, and nothing in it is special. Every later item:
    // blanks outside quotes separate items; 2n backslashes before a quote give n backslashes and the quote
    // opens or closes quoting, 2n+1 give n backslashes and a literal quote; of quotes that follow a quote,
    // every third is a literal quote; other backslashes are literal.
    std::vector<std::wstring> items;
    const std::size_t end = commandLine.size();
    const auto blank = [&](std::size_t i) { return commandLine[i] == L' ' || commandLine[i] == L'\t'; };
    const auto skipBlanks = [&](std::size_t& i) {
        while (i < end && blank(i)) {
            ++i;
        }
    };
    if (end == 0) {
        return items;
    }
    std::size_t i = 0;
    std::wstring first;
    if (commandLine[0] == L'"') {
        for (i = 1; i < end && commandLine[i] != L'"'; ++i) {
            first.push_back(commandLine[i]);
        }
        i = i < end ? i + 1 : i;
    } else {
        for (; i < end && !blank(i); ++i) {
            first.push_back(commandLine[i]);
        }
    }
    items.push_back(std::move(first));
    skipBlanks(i);
    while (i < end) {
        std::wstring item;
        std::size_t backslashes = 0;
        int quotes = 0;
        while (i < end && (quotes != 0 || !blank(i))) {
            const wchar_t c = commandLine[i++];
            if (c == L'\\') {
                item.push_back(c);
                ++backslashes;
                continue;
            }
            if (c != L'"') {
                item.push_back(c);
                backslashes = 0;
                continue;
            }
            if (backslashes % 2 == 0) {
                item.resize(item.size() - backslashes / 2);
                ++quotes;
            } else {
                item.resize(item.size() - backslashes / 2 - 1);
                item.push_back(L'"');
            }
            backslashes = 0;
            for (; i < end && commandLine[i] == L'"'; ++i) {
                if (++quotes == 3) {
                    item.push_back(L'"');
                    quotes = 0;
                }
            }
            if (quotes == 2) {
                quotes = 0;
            }
        }
        items.push_back(std::move(item));
        skipBlanks(i);
    }
    return items;
}

std::vector<std::wstring> getProgramArguments() {
    std::vector<std::wstring> items;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string item;
    // Every item ends with a NUL; the first is the program.
    for (bool program = true; std::getline(file, item, '\0'); program = false) {
        if (!program) {
            items.push_back(decodeUtf8(item));
        }
    }
    return items;
}

void showMessageBox(const std::wstring& text, const std::wstring& title, unsigned /*style*/) {
    const std::string line = *encodeUtf8(title + L": " + text + L"\n", '?');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

const PageOffer kOfferPageInBox = nullptr;

void exitProcess(int code) {
    std::exit(code);
}

std::wstring getEnvironmentVariable(const std::wstring& name) {
    // A name holding a NUL would be cut short there and so name another variable: it names none.
    if (name.find(L'\0') != std::wstring::npos) {
        return {};
    }
    const auto bytes = encodeUtf8(name);
    const char* value = bytes ? std::getenv(bytes->c_str()) : nullptr;
    return value ? decodeUtf8(value) : std::wstring();
}

namespace {

// The signals a Java VM or the launcher handles or blocks; a program run from a VM thread starts with their
// defaults and none blocked, as from a shell.
constexpr int kSignalsSetToDefault[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR2, SIGCHLD};

struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    bool ready = false;

    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (const int signal : kSignalsSetToDefault) {
            sigaddset(&defaults, signal);
        }
        ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0 &&
                posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
                posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
                posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                          POSIX_SPAWN_SETSID) == 0;
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

bool startDetached(const std::vector<std::wstring>& commandLine, const std::vector<std::wstring>& leftOut) {
    std::vector<std::string> items;
    for (const std::wstring& item : commandLine) {
        const std::optional<std::string> bytes = encodeUtf8(item);
        if (!bytes || bytes->find('\0') != std::string::npos) {
            return false;
        }
        items.push_back(*bytes);
    }
    std::vector<char*> argv;
    for (std::string& item : items) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> leftOutPrefixes;
    for (const std::wstring& name : leftOut) {
        leftOutPrefixes.push_back(encodeUtf8(name).value_or("") + "=");
    }
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        if (std::none_of(leftOutPrefixes.begin(), leftOutPrefixes.end(),
                         [&](const std::string& prefix) { return entry.starts_with(prefix); })) {
            environment.push_back(*variable);
        }
    }
    environment.push_back(nullptr);
    SpawnSetup setup;
    pid_t child = 0;
    // The child is reaped by whoever adopts it once this process is gone; nothing here waits for it.
    return !items.empty() && setup.ready &&
           posix_spawn(&child, argv[0], &setup.actions, &setup.attributes, argv.data(), environment.data()) ==
               0;
}

} // namespace platform
