// Regression of a fuzzing finding: a folder value that holds a NUL character (a .lap file is outside input
// and may hold any byte). The operating system sees the name only up to the NUL, so a recursive scan that
// builds sub-folder names on the full text lists the same folder again at every level and never ends. The
// load must end: the folder cannot exist, so nothing below it is scanned (or the line is refused with a
// message).
//
// The inputs are the fuzzer's, kept in fixtures/. The load runs on a thread of its own; when it has not ended
// after the grace time the test program ends at once with a failure, as the scan cannot be stopped.

#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "FaultSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::wstring kSep(1, platform::kPathListSeparator);

#ifdef _WIN32
constexpr const wchar_t* kExecutableName = L"Tool.exe";
#else
constexpr const wchar_t* kExecutableName = L"Tool";
#endif

bool fixedMemory(platform::MemoryStatus& status) {
    status.totalPhysical = 8ULL << 30;
    status.availablePhysical = 2ULL << 30;
    return true;
}

struct NulCase {
    const char* fixture;
    // What the settings hold once the load has ended without a report.
    std::wstring jars;           // the jar list, with "/" for the path separator
    std::size_t libraryElements; // elements of the library path
};

class NulInFolder : public ::testing::TestWithParam<NulCase> {};

TEST_P(NulInFolder, ScanEnds) {
    faults::Scratch scratch;
    const fs::path root = scratch.path();
    fs::create_directories(root / "lib" / "sub");
    fs::create_directories(root / "native" / "x");
    std::ofstream(root / "lib" / "a.jar").put('x');
    std::ofstream(root / "lib" / "sub" / "b.jar").put('x');
    fs::copy_file(fs::path(MOVRA_TEST_SOURCE_DIR) / "fixtures" / GetParam().fixture, root / "Tool.lap");

    const fs::path previous = fs::current_path();
    fs::current_path(root);
    Properties properties;
    properties.setFullPathAndNameOfExe(scratch.wide(kExecutableName));
    ReportCapture watch;
    auto loading = std::async(std::launch::async, [&] {
        return watch.run([&] {
            PropertiesFile file(properties, {[](Properties&) -> const JVM* { return nullptr; }, fixedMemory});
            file.load();
        });
    });
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: the scan of %s has not ended after 20 s\n", GetParam().fixture);
        std::fflush(stderr);
        std::_Exit(1);
    }
    const Report report = loading.get();
    fs::current_path(previous);

    if (report.shown) {
        EXPECT_EQ(report.exitCode, 1);
        return;
    }
    std::wstring jars = properties.getJarsInClasspath();
    for (wchar_t& c : jars) {
        if (c == platform::kPathSeparator) {
            c = L'/';
        }
    }
    EXPECT_EQ(jars, GetParam().jars);
    std::size_t elements = 0;
    for (wchar_t c : properties.getLibraryPath()) {
        elements += c == platform::kPathListSeparator ? 1 : 0;
    }
    EXPECT_EQ(elements, GetParam().libraryElements);
}

INSTANTIATE_TEST_SUITE_P(
    FuzzFindings, NulInFolder,
    ::testing::Values(
        // "lib" and "lib" recursive before the library folder "native" NUL ... : only the real jars.
        NulCase{"nul-in-recursive-library-folder.lap",
                kSep + L"lib/a.jar" + kSep + L"lib/a.jar" + kSep + L"lib/sub/b.jar", 1},
        NulCase{"nul-in-recursive-jar-folder.lap", L"", 0}),
    [](const ::testing::TestParamInfo<NulCase>& info) {
        std::string name = info.param.fixture;
        name = name.substr(0, name.find('.'));
        for (char& c : name) {
            c = c == '-' ? '_' : c;
        }
        return name;
    });

} // namespace
