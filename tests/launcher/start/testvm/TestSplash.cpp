// A stand-in for a Java runtime's splashscreen.dll: records each call into "<this library's path>.record".
#include <cstdio>
#include <string>
#include <windows.h>

namespace {

// Set when the library is attached. With a null handle, GetModuleFileNameA would give the path of
// the program instead, and the record would land beside that.
HMODULE g_self = nullptr;

void record(const std::string& line) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(g_self, path, MAX_PATH);
    const std::string recordPath = std::string(path, length) + ".record";
    // Opening for append and closing again on each call keeps the lines in call order and complete
    // on disk after each one. When the file cannot be opened, the line is dropped.
    if (FILE* file = std::fopen(recordPath.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
    }
    return TRUE;
}

extern "C" __declspec(dllexport) void SplashInit() {
    record("SplashInit");
}

extern "C" __declspec(dllexport) int SplashLoadFile(const char* fileName) {
    record(std::string("SplashLoadFile ") + fileName);
    return 1;
}

extern "C" __declspec(dllexport) void SplashSetFileJarName(const char* fileName, const char* jarName) {
    record(std::string("SplashSetFileJarName ") + fileName +
           " jar=" + (jarName == nullptr ? "null" : jarName));
}
