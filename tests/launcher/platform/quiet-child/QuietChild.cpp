// The program that the quiet-run tests start: usage REPORT CODE [ARGUMENT...]. It writes to REPORT, one a
// line in UTF-8, every ARGUMENT as it arrived, then for standard input, output and error "null" when the
// stream is the null device and "other" when not; then it writes a line on standard output and on standard
// error and exits with CODE.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

#ifdef _WIN32
std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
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
bool isNullDevice(int stream) {
    struct stat opened {};
    struct stat null {};
    return fstat(stream, &opened) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(opened.st_mode) &&
           opened.st_rdev == null.st_rdev;
}
#endif

int run(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) {
        return 2;
    }
    std::ofstream report(arguments[0], std::ios::binary);
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        report << arguments[i] << '\n';
    }
    for (int stream = 0; stream < 3; ++stream) {
        report << (isNullDevice(stream) ? "null" : "other") << '\n';
    }
    report.close();
    std::fputs("a line on standard output\n", stdout);
    std::fputs("a line on standard error\n", stderr);
    return std::atoi(arguments[1].c_str());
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
