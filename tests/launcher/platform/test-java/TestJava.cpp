// A stand-in for a Java home's java, for the tests of programs the launcher runs quietly. It writes to
// "<its own path>.record", one a line in UTF-8, "argument " and each argument as it arrived (an argument
// "@<file>" replaced by the arguments the file holds, read as java reads an argument file), then for
// standard input, output and error "stdin null" (and so on) when the stream is the null device and "stdin
// other" when not, then "JDK_JAVA_OPTIONS=<value>" when java's own options variable is set, then on Linux
// "session own" when it leads a session of its own (else "session shared") and "descriptors" with the
// numbers of its open descriptors. The record appears whole, by a rename. Given -XX:SharedArchiveFile=<file>,
// it writes a complete archive there as java's dump would (the first four bytes are what the VM writes
// last). With MOVRA_TESTJAVA_WAIT_FOR naming a file it first waits until that file is there. It writes a
// line on standard output and on standard error and exits with the code in MOVRA_TESTJAVA_EXIT, else 0.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr std::string_view kArchiveOption = "-XX:SharedArchiveFile=";
constexpr char kCompleteArchive[] = "\xa2\xab\x0b\xf0 an archive made by the test java";
const char* const kStreamNames[] = {"stdin", "stdout", "stderr"};

#ifdef _WIN32
std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string ownPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return utf8(path);
}

// The null device is a character device that is no console.
bool isNullDevice(int stream) {
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const HANDLE handle = GetStdHandle(ids[stream]);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           !GetConsoleMode(handle, &mode);
}
#else
std::string ownPath() {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0);
}

bool isNullDevice(int stream) {
    struct stat opened {};
    struct stat null {};
    return fstat(stream, &opened) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(opened.st_mode) &&
           opened.st_rdev == null.st_rdev;
}
#endif

// The arguments of a java argument file: separated by blanks and line ends, quoted with " or ' (where a
// backslash escapes the next character, \n \r \t \f being line feed, return, tab and form feed), a "#"
// before an argument beginning a comment to the end of the line.
std::vector<std::string> argumentsInFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string argument;
    bool inArgument = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == '\\' && i + 1 < text.size()) {
                const char next = text[++i];
                const std::string_view escapes = "n\nr\rt\tf\f";
                const std::size_t found = escapes.find(next);
                argument += found != std::string_view::npos && found % 2 == 0 ? escapes[found + 1] : next;
            } else if (c == quote) {
                quote = 0;
            } else {
                argument += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            if (inArgument) {
                arguments.push_back(argument);
            }
            argument.clear();
            inArgument = false;
        } else if (c == '#' && !inArgument) {
            i = std::min(text.find('\n', i), text.size());
        } else if (c == '"' || c == '\'') {
            quote = c;
            inArgument = true;
        } else {
            argument += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(argument);
    }
    return arguments;
}

void waitForFile(const char* path) {
    while (path != nullptr && !std::ifstream(path).good()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

#ifndef _WIN32
// The descriptors open when the program started, in order, without the one that lists them.
std::vector<int> openDescriptors() {
    std::vector<int> descriptors;
    DIR* folder = opendir("/proc/self/fd");
    for (const dirent* entry = folder ? readdir(folder) : nullptr; entry != nullptr;
         entry = readdir(folder)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(folder)) {
            descriptors.push_back(std::atoi(entry->d_name));
        }
    }
    if (folder != nullptr) {
        closedir(folder);
    }
    std::sort(descriptors.begin(), descriptors.end());
    return descriptors;
}
#endif

int run(const std::vector<std::string>& given) {
#ifndef _WIN32
    const std::vector<int> inherited = openDescriptors();
#endif
    waitForFile(std::getenv("MOVRA_TESTJAVA_WAIT_FOR"));
    std::vector<std::string> arguments;
    for (const std::string& argument : given) {
        if (argument.starts_with("@")) {
            const std::vector<std::string> inFile = argumentsInFile(argument.substr(1));
            arguments.insert(arguments.end(), inFile.begin(), inFile.end());
        } else {
            arguments.push_back(argument);
        }
    }
    const std::string recordPath = ownPath() + ".record";
    std::ofstream record(recordPath + ".new", std::ios::binary);
    for (const std::string& argument : arguments) {
        record << "argument " << argument << '\n';
        if (argument.starts_with(kArchiveOption)) {
            std::ofstream(argument.substr(kArchiveOption.size()), std::ios::binary) << kCompleteArchive;
        }
    }
    for (int stream = 0; stream < 3; ++stream) {
        record << kStreamNames[stream] << (isNullDevice(stream) ? " null" : " other") << '\n';
    }
    if (const char* options = std::getenv("JDK_JAVA_OPTIONS")) {
        record << "JDK_JAVA_OPTIONS=" << options << '\n';
    }
#ifndef _WIN32
    record << "session " << (getsid(0) == getpid() ? "own" : "shared") << '\n' << "descriptors";
    for (const int descriptor : inherited) {
        record << ' ' << descriptor;
    }
    record << '\n';
#endif
    record.close();
    std::remove(recordPath.c_str());
    std::rename((recordPath + ".new").c_str(), recordPath.c_str());
    std::fputs("a line on standard output\n", stdout);
    std::fputs("a line on standard error\n", stderr);
    const char* code = std::getenv("MOVRA_TESTJAVA_EXIT");
    return code == nullptr ? 0 : std::atoi(code);
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(utf8(argv[i]));
    }
    return run(arguments);
}
#else
int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
