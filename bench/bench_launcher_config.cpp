// The launcher's configuration work on large inputs: loading a .lap file whose lines use variables, and
// scanning a folder of jars, each at 1,000, 10,000 and 100,000 items; resolving one continued line of
// 100,000 and 300,000 variable references; refusing a .lap of 1 GiB. The fitted complexity line shows whether
// the growth is linear.

#include "base/ErrorReporting.h"
#include "config/ClasspathScan.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One folder for the run's fixtures, removed at exit.
const fs::path& fixtureRoot() {
    static const fs::path root = [] {
        fs::path path = fs::temp_directory_path() / ("movra-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        std::atexit([] {
            std::error_code error;
            fs::remove_all(fixtureRoot(), error);
        });
        return path;
    }();
    return root;
}

std::wstring wide(const fs::path& path) {
    return platform::decodeUtf8(path.string());
}

// The lines of a configuration as people write them: option lines and custom lines that name folders through
// variables, main arguments, plain keys, comments and a continued line.
std::string lapLine(long i) {
    const std::string n = std::to_string(i);
    switch (i % 8) {
    case 0:
        return "-Dbench.home." + n + "=${SELF_HOME}/lib/" + n;
    case 1:
        return "-Dbench.caller." + n + "=${CALLER_DIR}/data/${FOUND_EXE_FOLDER}";
    case 2:
        return "movra.main.argument=--item=${ SELF_HOME }/" + n;
    case 3:
        return "# comment " + n;
    case 4:
        return "custom.key." + n + "=${env.HOME}/" + n;
    case 5:
        return "movra.main.class=bench.Main" + n;
    case 6:
        return "-Dbench.continued." + n + "=first ^";
    default:
        return "part" + n + "${CALLER_DIR}";
    }
}

// Tool.lap beside Tool, with the given number of lines; made once per size.
fs::path lapFixture(long lines) {
    const fs::path folder = fixtureRoot() / ("lap-" + std::to_string(lines));
    if (!fs::exists(folder / "Tool.lap")) {
        fs::create_directories(folder);
        std::ofstream out(folder / "Tool.lap", std::ios::binary);
        for (long i = 0; i < lines; ++i) {
            out << lapLine(i) << '\n';
        }
    }
    return folder / "Tool";
}

// A folder of empty jars (and one file in ten that is not a jar); made once per size.
fs::path jarFixture(long jars) {
    const fs::path folder = fixtureRoot() / ("jars-" + std::to_string(jars));
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        for (long i = 0; i < jars; ++i) {
            std::ofstream(folder / ("library-" + std::to_string(i) + ".jar"));
            if (i % 10 == 0) {
                std::ofstream(folder / ("notes-" + std::to_string(i) + ".txt"));
            }
        }
    }
    return folder;
}

bool fixedMemory(platform::MemoryStatus& status) {
    status.totalPhysical = 16ULL << 30;
    status.availablePhysical = 8ULL << 30;
    return true;
}

// Tool.lap holding one option line continued over many lines, with the given number of references in all.
fs::path referencesFixture(long references) {
    const fs::path folder = fixtureRoot() / ("references-" + std::to_string(references));
    if (!fs::exists(folder / "Tool.lap")) {
        fs::create_directories(folder);
        std::ofstream out(folder / "Tool.lap", std::ios::binary);
        out << "-Dbench.references=^\n";
        constexpr long kPerLine = 100;
        for (long i = 0; i < references; i += kPerLine) {
            for (long j = i; j < std::min(references, i + kPerLine); ++j) {
                out << "${SELF_HOME}";
            }
            out << "^\n";
        }
        out << "end\n";
    }
    return folder / "Tool";
}

// Tool.lap of 1 GiB, sparse so that making it costs nothing.
fs::path hugeLapFixture() {
    const fs::path folder = fixtureRoot() / "huge";
    if (!fs::exists(folder / "Tool.lap")) {
        fs::create_directories(folder);
        std::ofstream(folder / "Tool.lap", std::ios::binary) << "movra.main.class=bench.Main\n";
        fs::resize_file(folder / "Tool.lap", std::uintmax_t{1} << 30);
    }
    return folder / "Tool";
}

// A failure report that is recorded instead of shown and ends the load instead of the process.
bool g_reported = false;
void recordReport(const std::wstring&, const std::wstring&, unsigned) {
    g_reported = true;
}
void endLoad(int code) {
    throw ReportedExit{code};
}

// Loads the .lap beside executable; true when the load ended in a failure report.
bool loadReportingFailure(const std::wstring& executable, const std::wstring& callerDir) {
    Properties properties;
    properties.setFullPathAndNameOfExe(executable);
    properties.setCallerDir(callerDir);
    PropertiesFile file(properties, {[](Properties&) -> const JVM* { return nullptr; }, fixedMemory});
    const ReportOutput previous = setReportOutput({recordReport, endLoad});
    g_reported = false;
    try {
        file.load();
    } catch (const ReportedExit&) {
    }
    setReportOutput(previous);
    benchmark::DoNotOptimize(properties.getJavaSystemProperties().size());
    return g_reported;
}

void variableResolution(benchmark::State& state) {
    const long references = state.range(0);
    const std::wstring executable = wide(referencesFixture(references));
    for (auto _ : state) {
        if (loadReportingFailure(executable, wide(fixtureRoot()))) {
            state.SkipWithError("the load was refused");
            break;
        }
    }
    state.SetComplexityN(references);
    state.counters["references"] = benchmark::Counter(static_cast<double>(references));
}

void hugeLapRefusal(benchmark::State& state) {
    const std::wstring executable = wide(hugeLapFixture());
    for (auto _ : state) {
        if (!loadReportingFailure(executable, wide(fixtureRoot()))) {
            state.SkipWithError("the 1 GiB .lap was not refused");
            break;
        }
    }
}

void lapReader(benchmark::State& state) {
    const long lines = state.range(0);
    const std::wstring executable = wide(lapFixture(lines));
    const std::wstring callerDir = wide(fixtureRoot());
    for (auto _ : state) {
        Properties properties;
        properties.setFullPathAndNameOfExe(executable);
        properties.setCallerDir(callerDir);
        PropertiesFile file(properties, {[](Properties&) -> const JVM* { return nullptr; }, fixedMemory});
        file.load();
        benchmark::DoNotOptimize(properties.getJavaSystemProperties().size());
    }
    state.SetComplexityN(lines);
    state.counters["lines"] = benchmark::Counter(static_cast<double>(lines));
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

void jarScan(benchmark::State& state) {
    const long jars = state.range(0);
    const std::wstring folder = wide(jarFixture(jars));
    std::size_t length = 0;
    for (auto _ : state) {
        Properties properties;
        addJarsToClasspath(properties, folder, false);
        length = properties.getJarsInClasspath().size();
        benchmark::DoNotOptimize(length);
    }
    state.SetComplexityN(jars);
    state.counters["jars"] = benchmark::Counter(static_cast<double>(jars));
    state.counters["jars/s"] =
        benchmark::Counter(static_cast<double>(jars), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(lapReader)
    ->Name("lap_reader")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(jarScan)
    ->Name("jar_scan")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(variableResolution)
    ->Name("variable_resolution")
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(hugeLapRefusal)->Name("lap_refusal_1GiB")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
