// The class-data plan on real files: a fake Java home whose release file gives the version, real jars and a
// real archive folder. What the VM does with the options is shown by the end-to-end cases on the real VM.
#include "../config/ConfigTestSupport.h"
#include "config/JVM.h"
#include "config/Properties.h"
#include "platform/CacheFiles.h"
#include "platform/JavaLayout.h"
#include "platform/Text.h"
#include "start/ClassData.h"
#include "trust/TrustedFiles.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using cfgtest::TempDir;
namespace fs = std::filesystem;

// Plays a program's successive launches against one archive folder and checks what planClassData
// decides each time: record a class list, use a finished archive, or stay out of the way. No VM
// runs; recordArchive writes the files that a recording run and its archive step would leave, and
// the next plan has to judge them. File names carry the archive's digest and the launcher's
// process id, while file times tell whether a step or a failure marker is over. Each plan may
// create, rename or delete files, so the order of calls within a test is part of what it checks.
constexpr char kStaticMagic[] = "\xa2\xab\x0b\xf0";
// A process id no process has: past the largest Linux gives, and no Windows process id.
constexpr std::uint32_t kGoneProcess = 99999999;

// A process that runs until the object goes: a child that waits (Linux), this test program started suspended
// (Windows).
class LiveProcess {
public:
    LiveProcess() {
#if defined(_WIN32)
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        // The path is quoted because it may hold spaces. The command is kept in a string of its
        // own because CreateProcessW may write to the buffer it is given.
        std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_list_tests";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                           &startup, &m_process)) {
            // The process handle is enough for the id, the kill and the wait; the thread is never
            // resumed.
            CloseHandle(m_process.hThread);
        }
#else
        m_process = ::fork();
        if (m_process == 0) {
            // The child must never return into the test code, or two processes would run the
            // remaining tests. pause() returns after a handled signal, hence the loop.
            for (;;) {
                ::pause();
            }
        }
#endif
    }
    ~LiveProcess() {
#if defined(_WIN32)
        TerminateProcess(m_process.hProcess, 0);
        // TerminateProcess returns before the process has ended, so the wait makes sure that it is
        // gone when the destructor returns.
        WaitForSingleObject(m_process.hProcess, INFINITE);
        CloseHandle(m_process.hProcess);
#else
        ::kill(m_process, SIGKILL);
        ::waitpid(m_process, nullptr, 0);
#endif
    }
    // A copy would end and wait for the same process a second time.
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;

    // The id in the width that the step file names take, whatever type the platform uses.
    std::uint32_t id() const {
#if defined(_WIN32)
        return m_process.dwProcessId;
#else
        return static_cast<std::uint32_t>(m_process);
#endif
    }

private:
#if defined(_WIN32)
    PROCESS_INFORMATION m_process{};
#else
    pid_t m_process = -1;
#endif
};

struct MajorCase {
    const wchar_t* version;
    int major;
};

TEST(ClassDataVersion, MajorVersionOfEachVersionText) {
    // A leading "1." is the old numbering and is skipped, so "1.8.0_392" gives 8, but "1" alone
    // stays 1. Digits end at the first other character, as in "21-ea", and text without a leading
    // number gives 0.
    const MajorCase cases[] = {
        {L"17.0.2", 17}, {L"1.8.0_392", 8}, {L"25", 25}, {L"21-ea", 21}, {L"1.7", 7},
        {L"9", 9},       {L"", 0},          {L"abc", 0}, {L"1", 1},
    };
    for (const MajorCase& c : cases) {
        EXPECT_EQ(majorJavaVersion(c.version), c.major) << cfgtest::ascii(c.version);
    }
}

TEST(ClassDataVersion, FormOfEachMajorVersion) {
    // Versions below 13 have no form at all; 13 to 23 have one without extra dump options; from 24
    // on class linking is added. The rows either side of 13 and 24 hold the borders in place.
    const std::pair<int, std::vector<std::wstring_view>> cases[] = {
        {0, {}},
        {12, {}},
        {13, {}},
        {23, {}},
        {24, {L"-XX:+AOTClassLinking"}},
        {25, {L"-XX:+AOTClassLinking"}},
        {31, {L"-XX:+AOTClassLinking"}},
    };
    for (const auto& [major, dumpOptions] : cases) {
        const ClassDataForm* form = classDataFormFor(major);
        // The result must be null exactly for versions below 13, so the empty lists of the rows
        // for 0 and 12 are never compared.
        EXPECT_EQ(form == nullptr, major < 13) << major;
        if (form != nullptr) {
            EXPECT_EQ(std::vector<std::wstring_view>(form->dumpOptions.begin(), form->dumpOptions.end()),
                      dumpOptions)
                << major;
        }
    }
}

TEST(ClassDataOptions, WhichOptionsManageClassDataOrChangeClassLoading) {
    // A program that passes one of these handles its class data itself, and planClassData then
    // keeps out, as the last step of NothingWithoutTheKeyOrWhereTheArchiveCannotBe shows.
    for (const wchar_t* option : {L"-Xshare:off", L"-XX:SharedArchiveFile=a.jsa", L"-XX:AOTCache=a.aot",
                                  L"-XX:ArchiveClassesAtExit=a.jsa", L"-XX:+AutoCreateSharedArchive"}) {
        EXPECT_TRUE(managesClassData(option)) << cfgtest::ascii(option);
    }
    // Near misses: a system property that merely has "share" in its name, and logging about class
    // data, which manages nothing.
    for (const wchar_t* option : {L"-Xmx64m", L"-Dshare=off", L"-Xlog:cds"}) {
        EXPECT_FALSE(managesClassData(option)) << cfgtest::ascii(option);
    }
    // These options become part of the archive's name and are repeated when it is dumped. The
    // class path counts here although it is written as a system property.
    for (const wchar_t* option : {L"-Djava.class.path=a.jar", L"-XX:+UseSerialGC", L"--add-modules=java.sql",
                                  L"-javaagent:a.jar", L"-Xbootclasspath/a:b.jar", L"--enable-preview"}) {
        EXPECT_TRUE(changesClassLoading(option)) << cfgtest::ascii(option);
    }
    // Heap sizes, other system properties and logging may change from run to run without making
    // the archive unusable.
    for (const wchar_t* option :
         {L"-Xmx64m", L"-Xms8m", L"-Dprocess.id=42", L"-Xlog:gc", L"-verbose:class"}) {
        EXPECT_FALSE(changesClassLoading(option)) << cfgtest::ascii(option);
    }
}

TEST(ClassDataOptions, EffectiveClassPathIsTheLastOptionCompletedByTheJars) {
    const std::wstring sep(1, platform::kPathListSeparator);
    Properties properties;
    EXPECT_TRUE(effectiveClassPath(properties).empty());
    properties.addJarInClasspath(L"lib1.jar");
    EXPECT_EQ(effectiveClassPath(properties), std::vector<std::wstring>{L"lib1.jar"});
    properties.addJavaSystemProperty(L"-Djava.class.path=first.jar");
    // The later option replaces first.jar entirely. Its value holds an empty element between the
    // two separators, which is dropped, and the jar added separately goes to the end: a.jar,
    // b.jar, lib1.jar.
    properties.addJavaSystemProperty(L"-Djava.class.path=a.jar" + sep + sep + L"b.jar");
    EXPECT_EQ(effectiveClassPath(properties), (std::vector<std::wstring>{L"a.jar", L"b.jar", L"lib1.jar"}));
}

TEST(ClassDataOptions, AnArgumentFileGivesJavaEachArgumentWhole) {
    // Each argument stands in quotes on its own line. Inside them a backslash is doubled, a quote
    // is escaped, and line breaks become \n and \r; without the quotes java would split at spaces
    // and take # for the start of a comment. An empty argument stays as an empty pair of quotes
    // instead of vanishing.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"-XX:AOTMode=create", "\"-XX:AOTMode=create\"\n"},
        {L"-Djava.class.path=C:\\lib\\a b.jar", "\"-Djava.class.path=C:\\\\lib\\\\a b.jar\"\n"},
        {L"say \"hi\" # not a comment", "\"say \\\"hi\\\" # not a comment\"\n"},
        {L"two\nlines\r", "\"two\\nlines\\r\"\n"},
        {L"", "\"\"\n"},
    };
    for (const auto& [argument, expected] : cases) {
        EXPECT_EQ(argumentFileText({argument}), expected) << cfgtest::ascii(argument);
    }
    EXPECT_EQ(argumentFileText({L"a", L"b"}), "\"a\"\n\"b\"\n");
}

TEST(ClassDataOptions, MaximumHeapOfTheOptions) {
    // The last -Xmx counts, as it does for the VM, so 40g followed by 64m gives 64 MiB. Suffixes
    // are powers of 1024: 33554432k is 2^25 times 2^10, which is 32 GiB. Zero means no usable
    // limit was found, be it for a missing option, "lots", or the extra letter in "4gb".
    const std::pair<std::vector<std::wstring>, std::uint64_t> cases[] = {
        {{}, 0},
        {{L"-Xms40g"}, 0},
        {{L"-Xmx40g"}, 40ULL << 30},
        {{L"-Xmx40G"}, 40ULL << 30},
        {{L"-Xmx512m"}, 512ULL << 20},
        {{L"-Xmx33554432k"}, 32ULL << 30},
        {{L"-Xmx1048576"}, 1048576},
        {{L"-Xmx2t"}, 2ULL << 40},
        {{L"-Xmx40g", L"-Xmx64m"}, 64ULL << 20},
        {{L"-Xmxlots"}, 0},
        {{L"-Xmx4gb"}, 0},
    };
    for (const auto& [options, bytes] : cases) {
        EXPECT_EQ(maximumHeapBytes(options), bytes)
            << (options.empty() ? "" : cfgtest::ascii(options.back()));
    }
}

// A Java home of the given version with a VM library, an application with one jar, and an archive folder.
class ClassDataPlanTest : public ::testing::Test {
protected:
    // The VM library, java and the jar are small text files, since planning looks at paths, sizes
    // and times and runs none of them. The archive folder is named but not made, so the first plan
    // has to create it.
    void SetUp() override {
        m_dir.makeDir(L"home");
        m_dir.makeDir(L"app");
        m_dir.makeDir(L"home/bin");
        m_dir.write(L"home/libjvm", "vm");
        m_dir.write(L"home/bin/" + std::wstring(platform::kJavaProgramName), "java");
        m_dir.write(L"app/main.jar", "jar");
        m_jvm.setJavaHomePath(m_dir.file(L"home"));
        m_jvm.setJvmPath(m_dir.file(L"home") + platform::kPathSeparator + L"libjvm");
        m_properties.setFullPathAndNameOfExe(m_dir.file(L"app") + platform::kPathSeparator + L"Tool.exe");
        m_properties.addJavaSystemProperty(L"-Djava.class.path=" + jar());
        m_properties.setClassData(L"auto");
        m_properties.setClassDataDir(folder());
        m_properties.setDebugFile(traceFile());
        javaVersion("17.0.9");
    }

    // Can be called again within a test to make the same home look like another Java version.
    void javaVersion(const std::string& version) {
        m_dir.write(L"home/release", "JAVA_VERSION=\"" + version + "\"\n");
    }
    std::wstring jar() const { return m_dir.file(L"app") + platform::kPathSeparator + L"main.jar"; }
    std::wstring folder() const { return m_dir.file(L"cds"); }
    std::wstring java() const {
        return m_dir.file(L"home") + platform::kPathSeparator + L"bin" + platform::kPathSeparator +
               std::wstring(platform::kJavaProgramName);
    }
    // The folder's entries in sorted order, because directory iteration has none of its own. The
    // lock file is left out so that expectations name just the files that belong to archives; a
    // folder that does not exist counts as empty.
    std::vector<std::wstring> files() const {
        std::vector<std::wstring> names;
        if (fs::exists(fs::path(folder()))) {
            for (const auto& entry : fs::directory_iterator(fs::path(folder()))) {
                if (entry.path().filename() != trust::kFolderLockName) {
                    names.push_back(entry.path().filename().wstring());
                }
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::wstring traceFile() const { return m_dir.file(L"trace.txt"); }
    // Gives an empty string when no trace was written, so a search in it simply fails.
    std::string traced() const {
        std::ifstream in(fs::path(traceFile()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A plan's options with the archive paths cut to their kind.
    std::vector<std::wstring> optionShapes(const ClassDataPlan& plan) const {
        std::vector<std::wstring> shapes;
        for (const std::wstring& option : plan.options) {
            // Digest and process id differ between runs, so everything from the folder on is
            // replaced: "-XX:DumpLoadedClassList=" followed by the list's path becomes
            // "-XX:DumpLoadedClassList=<list>". Options without the folder stay as they are.
            const std::size_t path = option.find(folder());
            shapes.push_back(path == std::wstring::npos
                                 ? option
                                 : option.substr(0, path) +
                                       (option.ends_with(L".list") ? L"<list>" : L"<archive>"));
        }
        return shapes;
    }
    static std::uint32_t self() { return platform::getCurrentProcessId(); }
    // What a recording run and its step leave for the next run: the list the VM wrote, the step's argument
    // file and, unless cut short, the complete archive under its temporary name.
    static void recordArchive(const ClassDataPlan& plan, std::uint32_t process = self(),
                              bool complete = true) {
        // Each temporary stream closes at the end of its statement, so the next plan sees complete
        // files.
        std::ofstream(fs::path(classListOf(plan.archive, process)), std::ios::binary)
            << "java/lang/Object id: 0\n";
        std::ofstream(fs::path(argumentFileOf(plan.archive, process)), std::ios::binary)
            << "\"-Xshare:dump\"\n";
        // Written under the step's own name and never under plan.archive: moving it to the final
        // name is the job of the next planClassData.
        std::ofstream(fs::path(stepArchiveOf(plan.archive, process)), std::ios::binary)
            << (complete ? kStaticMagic : "\0\0\0\0") << "archive";
    }
    // Makes a file older by the given time.
    static void age(const std::wstring& path, std::chrono::seconds by) {
        // Relative to the file's present time, so ageing a file twice adds up.
        fs::last_write_time(fs::path(path), fs::last_write_time(fs::path(path)) - by);
    }

    TempDir m_dir;
    JVM m_jvm;
    Properties m_properties;
};

TEST_F(ClassDataPlanTest, FirstRunRecordsAndTheNextUsesTheArchive) {
    // With an empty folder the plan asks the VM for a class list and gives no archive, because a
    // missing archive is nothing to map.
    const ClassDataPlan first = planClassData(m_properties, m_jvm);
    EXPECT_EQ(optionShapes(first),
              (std::vector<std::wstring>{L"-Xlog:cds*=off", L"-XX:DumpLoadedClassList=<list>"}));
    // The list's name follows from the archive's name and this process's id, which lets a later
    // run tell whose list it is.
    EXPECT_EQ(first.classList, classListOf(first.archive, self()));
    EXPECT_TRUE(first.options.back().ends_with(first.classList));
    EXPECT_TRUE(fs::exists(fs::path(first.classList))) << "the list is made before the VM writes it";
    EXPECT_TRUE(first.archive.ends_with(L".jsa"));
    recordArchive(first);

    // This call does two things: it moves the finished step archive to its final name, and then
    // plans to use it. An empty classList tells the caller that nothing is being recorded.
    const ClassDataPlan second = planClassData(m_properties, m_jvm);
    EXPECT_EQ(second.options,
              (std::vector<std::wstring>{L"-Xlog:cds*=off", L"-XX:SharedArchiveFile=" + first.archive}));
    EXPECT_TRUE(second.classList.empty());
    EXPECT_EQ(files(), std::vector<std::wstring>{fs::path(first.archive).filename().wstring()})
        << "the step's archive took the name, its list and argument file went";
    // Four magic bytes and the seven letters of "archive" make 11, so the file was moved whole and
    // not written anew.
    EXPECT_EQ(fs::file_size(fs::path(first.archive)), 11u);
}

TEST_F(ClassDataPlanTest, AnArchiveCutShortIsNeverTakenUp) {
    // A step killed half way, by this process id or by another that is gone: its archive lacks the magic the
    // VM writes last, so no run maps it; a step that started long enough ago is over, which leaves the
    // marker, and a recording run that was killed before its step leaves nothing in the way.
    const ClassDataPlan killed = planClassData(m_properties, m_jvm);
    // The leftovers carry this process's own id, as when an id is used again. No other launcher
    // can be behind them, so they are cleared without regard to their age.
    recordArchive(killed, self(), false);
    const ClassDataPlan next = planClassData(m_properties, m_jvm);
    EXPECT_FALSE(next.classList.empty()) << "this run's own leftovers are cleared and it records";
    EXPECT_FALSE(fs::exists(fs::path(next.archive)));
    EXPECT_FALSE(fs::exists(fs::path(stepArchiveOf(next.archive, self()))));

    recordArchive(killed, kGoneProcess, false);
    // For a process that is gone, the age of the argument file shows whether its step can still be
    // at work. Going 60 seconds past the limit makes the step count as over.
    age(argumentFileOf(killed.archive, kGoneProcess), std::chrono::seconds(kArchiveStepSeconds + 60));
    const ClassDataPlan afterStep = planClassData(m_properties, m_jvm);
    // The run that finds the failed step does not record either: it leaves the marker and gives no
    // options.
    EXPECT_TRUE(afterStep.options.empty());
    EXPECT_EQ(files(),
              std::vector<std::wstring>{fs::path(failedCreationMarker(killed.archive)).filename().wstring()});
    // The marker would block recording for a day and hide what the next lines check.
    fs::remove(fs::path(failedCreationMarker(killed.archive)));

    // A list without an argument file means that the step never started. With its process gone it
    // can be deleted at once, and no marker is left.
    std::ofstream(fs::path(classListOf(killed.archive, kGoneProcess))) << "java/lang/Object id: 0\n";
    EXPECT_FALSE(planClassData(m_properties, m_jvm).classList.empty());
    EXPECT_FALSE(fs::exists(fs::path(classListOf(killed.archive, kGoneProcess))));
}

TEST_F(ClassDataPlanTest, AStepUnderWayIsLeftToFinish) {
    // A step that started a moment ago, its launcher gone: no other run records the same archive meanwhile,
    // and once it wrote the archive whole, the next run takes it up.
    const ClassDataPlan killed = planClassData(m_properties, m_jvm);
    // The argument file is fresh, so the step may still be writing although its launcher no longer
    // exists: the step is a process of its own.
    recordArchive(killed, kGoneProcess, false);
    const ClassDataPlan meanwhile = planClassData(m_properties, m_jvm);
    EXPECT_TRUE(meanwhile.options.empty());
    EXPECT_NE(traced().find("Class data not recorded: another run records or makes it"), std::string::npos)
        << traced();
    // Writes the same files again, now with the magic in place, as the step would at its end.
    recordArchive(killed, kGoneProcess, true);
    const ClassDataPlan after = planClassData(m_properties, m_jvm);
    // back() on an empty vector is undefined, so the test stops here if there are no options.
    ASSERT_FALSE(after.options.empty());
    EXPECT_EQ(after.options.back(), L"-XX:SharedArchiveFile=" + killed.archive);
}

#if !defined(_WIN32)
TEST_F(ClassDataPlanTest, ARunningRecorderKeepsTheArchiveToItself) {
    // The parent of this test runs, for as long as its program does: its list is no leftover, however old.
    const ClassDataPlan plan = planClassData(m_properties, m_jvm);
    // This run's own list goes, which leaves the parent as the only possible recorder.
    platform::removeFile(plan.classList);
    const std::uint32_t running = static_cast<std::uint32_t>(::getppid());
    std::ofstream(fs::path(classListOf(plan.archive, running))) << "java/lang/Object id: 0\n";
    // Age decides only once the process is gone. Here it is alive and was started before the file
    // was made, so even five hours do not turn the list into a leftover.
    age(classListOf(plan.archive, running), std::chrono::hours(5));
    EXPECT_TRUE(planClassData(m_properties, m_jvm).options.empty());
    EXPECT_TRUE(fs::exists(fs::path(classListOf(plan.archive, running))));
}
#endif

TEST_F(ClassDataPlanTest, WhatMakesTheArchiveValidNamesIt) {
    // Later names are compared with this one. The plan leaves a list behind for this process,
    // which the following plans clear as their own.
    const std::wstring base = planClassData(m_properties, m_jvm).archive;
    EXPECT_EQ(planClassData(m_properties, m_jvm).archive, base) << "the same inputs give the same name";
    m_properties.addJavaSystemProperty(L"-Xmx64m");
    m_properties.addJavaSystemProperty(L"-Dprocess.id=7");
    EXPECT_EQ(planClassData(m_properties, m_jvm).archive, base) << "heap and properties do not count";

    // The jar keeps its name and content; its time alone has to change the archive's name, since
    // the VM refuses an archive whose jar was modified.
    fs::last_write_time(fs::path(jar()), fs::last_write_time(fs::path(jar())) - std::chrono::hours(1));
    const std::wstring touched = planClassData(m_properties, m_jvm).archive;
    EXPECT_NE(touched, base);
    // A different collector is compared with the name after the jar was touched, so the jar's
    // change cannot be what makes the difference.
    m_properties.addJavaSystemProperty(L"-XX:+UseSerialGC");
    EXPECT_NE(planClassData(m_properties, m_jvm).archive, touched);
    javaVersion("17.0.10");
    EXPECT_NE(planClassData(m_properties, m_jvm).archive, touched);
    // The prefix is the executable's name without its extension; pruning relies on it to tell one
    // program's archives from another's.
    EXPECT_TRUE(fs::path(base).filename().wstring().starts_with(L"Tool-"));
}

TEST_F(ClassDataPlanTest, AtMostAFewArchivesPerProgramAreKept) {
    fs::create_directories(fs::path(folder()));
    const auto now = fs::file_time_type::clock::now();
    const wchar_t* older[] = {L"Tool-00000000-4.jsa", L"Tool-00000000-3.jsa", L"Tool-00000000-2.jsa",
                              L"Tool-00000000-1.jsa"};
    // The first name is the newest at one hour and the last the oldest at four, so numbers in the
    // names fall as age grows.
    for (int i = 0; i < 4; ++i) {
        const fs::path path = fs::path(folder()) / older[i];
        std::ofstream(path) << "old";
        fs::last_write_time(path, now - std::chrono::hours(i + 1));
    }
    std::ofstream(fs::path(folder()) / L"Other-00000000-1.jsa") << "another program";
    const std::wstring prefix = L"Tool-00000000-";
    // One less than the limit, to leave a place for the archive about to be recorded. The two
    // newest of the four stay, numbers 4 and 3, and Other's archive is not counted because its
    // prefix differs.
    pruneArchives(folder(), prefix, kArchivesKeptPerProgram - 1);
    EXPECT_EQ(files(), (std::vector<std::wstring>{L"Other-00000000-1.jsa", L"Tool-00000000-3.jsa",
                                                  L"Tool-00000000-4.jsa"}));
}

// Pruning counts and deletes whole archives alone, however new the other files are. The files of another
// digest's run are that run's: those of a launcher that still runs stay; those of runs that are over go by
// the rules a run of their own digest applies (a step that left no archive leaves its marker), as does a
// marker past its day.
TEST_F(ClassDataPlanTest, PruningDeletesOnlyWholeArchivesAndLeavesRunningStepsAlone) {
    fs::create_directories(fs::path(folder()));
    // Declared in the test's scope, so it is alive throughout the pruning and its step files
    // belong to a running launcher.
    const LiveProcess running;
    const std::wstring prefix = L"Tool-00000000-";
    // Fifteen zeros and one digit stand in for a digest of sixteen characters, so the names have
    // the shape that pruning looks for.
    const auto archive = [&](int digest) {
        return prefix + L"000000000000000" + std::to_wstring(digest) + L".jsa";
    };
    const auto inFolder = [&](const std::wstring& name) {
        return folder() + platform::kPathSeparator + name;
    };
    const auto stepFiles = [&](int digest, std::uint32_t process) {
        const std::wstring path = inFolder(archive(digest));
        return std::vector<std::wstring>{classListOf(path, process), argumentFileOf(path, process),
                                         stepArchiveOf(path, process)};
    };
    // Four whole archives, one to four hours old: more than the limit allows, so the pruning has
    // something to delete.
    for (int digest = 1; digest <= 4; ++digest) {
        std::ofstream(fs::path(inFolder(archive(digest))), std::ios::binary) << kStaticMagic << "old";
        age(inFolder(archive(digest)), std::chrono::hours(digest));
    }
    ClassDataPlan underWay;
    // recordArchive reads nothing but the archive path, so the rest of the plan can stay empty.
    underWay.archive = inFolder(archive(5));
    recordArchive(underWay, running.id(), false);
    ClassDataPlan failed;
    failed.archive = inFolder(archive(6));
    recordArchive(failed, kGoneProcess, false);
    // Twenty hours put the step well past its end. Its process is gone and its archive has no
    // magic, so pruning replaces the three files with a marker.
    for (const std::wstring& path : stepFiles(6, kGoneProcess)) {
        age(path, std::chrono::hours(20));
    }
    // One marker is within its day and stays; the other is two days old and goes.
    for (const auto& [digest, markedAgo] :
         {std::pair{7, std::chrono::hours(1)}, {8, std::chrono::hours(48)}}) {
        std::ofstream(fs::path(failedCreationMarker(inFolder(archive(digest)))));
        age(failedCreationMarker(inFolder(archive(digest))), markedAgo);
    }

    pruneArchives(folder(), prefix, kArchivesKeptPerProgram - 1);
    // Archives 1 and 2 are the newest of the whole ones. The failed step of 6 leaves a marker, the
    // young marker of 7 stays, and the three files of the running launcher join them below; 3, 4
    // and the marker of 8 are gone.
    std::vector<std::wstring> kept{archive(1), archive(2), archive(6) + L".failed", archive(7) + L".failed"};
    for (const std::wstring& path : stepFiles(5, running.id())) {
        kept.push_back(fs::path(path).filename().wstring());
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(files(), kept);
}

// A step file names the launcher that made it by its process id. A process that was given the id after the
// file was made is not that launcher, and keeps no run from recording; the launcher itself does.
TEST_F(ClassDataPlanTest, OnlyTheLauncherThatMadeAStepFileKeepsOthersFromRecording) {
#if !defined(_WIN32)
    // Without birth times a file's time is its last status change, which the rename below moves.
    struct statx status {};
    // Asks about the folder above, because the archive folder itself has not been made yet at this
    // point.
    if (::statx(AT_FDCWD, fs::path(folder()).parent_path().c_str(), 0, STATX_BTIME, &status) != 0 ||
        !(status.stx_mask & STATX_BTIME)) {
        GTEST_SKIP() << "this file system keeps no birth times";
    }
#endif
    const ClassDataPlan plan = planClassData(m_properties, m_jvm);
    // Removes this run's own list, so that the file made in the loop is the only one to judge.
    platform::removeFile(plan.classList);
    const std::wstring made = m_dir.file(L"made.list");
    struct Case {
        const char* name;
        bool processFirst;
        bool records;
    };
    // Both cases end with a living process whose id is in the file's name. They differ only in
    // which came first, the process or the file.
    for (const Case& c : {Case{"the launcher started before its file", true, false},
                          Case{"the id given to a process after the file was made", false, true}}) {
        SCOPED_TRACE(c.name);
        // Held in an optional so that it can start before or after the file; it ends with each
        // round of the loop.
        std::optional<LiveProcess> process;
        if (c.processFirst) {
            process.emplace();
        }
        std::ofstream(fs::path(made), std::ios::binary) << "java/lang/Object id: 0\n";
        if (!c.processFirst) {
            // A process may start slightly after its file's time and still count as the maker, to
            // allow for coarse clocks. Waiting 300 ms beyond that slack puts its start clearly too
            // late.
            std::this_thread::sleep_for(std::chrono::milliseconds(trust::kMakerStartSlackMilliseconds + 300));
            process.emplace();
        }
        // Named for the process afterwards: a rename keeps the time the file was made.
        const std::wstring list = classListOf(plan.archive, process->id());
        // The process id is known only once the process runs, while in the second case the file
        // has to exist before that.
        fs::rename(fs::path(made), fs::path(list));
        const ClassDataPlan next = planClassData(m_properties, m_jvm);
        EXPECT_EQ(!next.classList.empty(), c.records);
        EXPECT_EQ(fs::exists(fs::path(list)), !c.records) << "the list of a launcher that is gone goes";
        // Clears this round's files so that the next case starts from an empty folder; fs::remove
        // accepts a list that is already gone.
        platform::removeFile(next.classList);
        fs::remove(fs::path(list));
    }
}

TEST_F(ClassDataPlanTest, ARecordingRunLeavesRoomForItsArchive) {
    for (int i = 0; i < 5; ++i) {
        // New content and a different time, from ten down to six hours ago, give each round an
        // archive name of its own.
        m_dir.write(L"app/main.jar", "jar " + std::to_string(i));
        fs::last_write_time(fs::path(jar()), fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
        recordArchive(planClassData(m_properties, m_jvm));
        // Takes up the step's archive under its final name; until then it is not a whole archive
        // that pruning can count.
        planClassData(m_properties, m_jvm);
    }
    // Five archives were made one after another and the older ones had to go, so the count stops
    // at the limit.
    EXPECT_EQ(files().size(), kArchivesKeptPerProgram);
}

TEST_F(ClassDataPlanTest, NothingWithoutTheKeyOrWhereTheArchiveCannotBe) {
    // Besides an empty plan this asks for an untouched folder: a run that cannot record must not
    // leave a list or marker behind.
    const auto expectNoPlan = [&](const char* why) {
        const ClassDataPlan plan = planClassData(m_properties, m_jvm);
        EXPECT_TRUE(plan.options.empty()) << why;
        EXPECT_TRUE(plan.classList.empty()) << why;
        EXPECT_TRUE(files().empty()) << why;
    };
    // Only "auto" switches class data on; "yes" does not, although parseBoolean would take it for
    // true.
    for (const wchar_t* value : {L"", L"no", L"yes"}) {
        m_properties.setClassData(value);
        expectNoPlan("key not auto");
    }
    m_properties.setClassData(L"auto");
    javaVersion("11.0.2");
    expectNoPlan("Java 11");
    javaVersion("17.0.9");
    m_dir.write(L"file", "a regular file");
    // A path below a regular file can never become a folder, on any platform and for any user.
    m_properties.setClassDataDir(m_dir.file(L"file") + platform::kPathSeparator + L"cds");
    expectNoPlan("folder below a file");
    m_properties.setClassDataDir(folder());
    // Comes last because the option stays in m_properties and would keep every later plan empty.
    m_properties.addJavaSystemProperty(L"-Xshare:off");
    expectNoPlan("the program manages sharing itself");
}

TEST_F(ClassDataPlanTest, OnlyAnArchivePathTheVmCanReadIsGiven) {
    // Windows hands the VM its options in the ANSI code page, which has no Cyrillic letters.
    const std::wstring program = L"\u0416";
    // The program's name starts the archive's name, so the letter ends up in the path that the VM
    // would be given.
    m_properties.setFullPathAndNameOfExe(m_dir.file(L"app") + platform::kPathSeparator + program + L".exe");
    const ClassDataPlan plan = planClassData(m_properties, m_jvm);
    // The expectation follows the platform: where the letter can be converted there must be a
    // plan, and where it cannot there must be none.
    EXPECT_EQ(plan.options.empty(), !platform::toJvmBytes(program).has_value());
}

TEST_F(ClassDataPlanTest, EachFormGivesItsOptions) {
    // Each row holds the options that silence the VM's messages about class data. Java 25 logs
    // under a second tag, so it needs two.
    const std::pair<const char*, std::vector<std::wstring>> cases[] = {
        {"17.0.9", {L"-Xlog:cds*=off"}},
        {"21.0.2", {L"-Xlog:cds*=off"}},
        {"24.0.2", {L"-Xlog:cds*=off"}},
        {"25.0.1", {L"-Xlog:aot*=off", L"-Xlog:cds*=off"}},
    };
    for (const auto& [version, quiet] : cases) {
        javaVersion(version);
        const ClassDataPlan recording = planClassData(m_properties, m_jvm);
        std::vector<std::wstring> expected = quiet;
        expected.push_back(L"-XX:DumpLoadedClassList=<list>");
        EXPECT_EQ(optionShapes(recording), expected) << version;
        // The archive must be dumped by the java of the same home, since the VM accepts only
        // archives made by its own build.
        EXPECT_EQ(recording.dumpCommand.front(), java());
        // Each version names an archive of its own, so the next round finds none and records
        // again.
        recordArchive(recording);
        expected = quiet;
        expected.push_back(L"-XX:SharedArchiveFile=<archive>");
        EXPECT_EQ(optionShapes(planClassData(m_properties, m_jvm)), expected) << version;
    }
}

TEST_F(ClassDataPlanTest, TheArchiveIsDumpedWithTheClassPathAndTheClassLoadingOptionsOfTheRun) {
    const std::wstring sep(1, platform::kPathListSeparator);
    javaVersion("25.0.1");
    m_properties.addJavaSystemProperty(L"-Xmx64m");
    m_properties.addJavaSystemProperty(L"-XX:+UseSerialGC");
    m_properties.addJavaSystemProperty(L"-Dapp.name=tool");
    m_properties.addJavaSystemProperty(L"--add-modules=java.sql");
    m_properties.addJarInClasspath(L"lib1.jar");
    const ClassDataPlan plan = planClassData(m_properties, m_jvm);
    // The application's property is dropped because it does not affect class loading. The heap
    // option is passed on although it is not part of the archive's name. The class path is one
    // joined option, and the output goes to the step's own name, so a run meanwhile never maps a
    // half-written archive.
    EXPECT_EQ(plan.dumpCommand, (std::vector<std::wstring>{
                                    java(), L"-Xmx64m", L"-XX:+UseSerialGC", L"--add-modules=java.sql",
                                    L"-Djava.class.path=" + jar() + sep + L"lib1.jar", L"-Xshare:dump",
                                    L"-XX:+AOTClassLinking", L"-XX:SharedClassListFile=" + plan.classList,
                                    L"-XX:SharedArchiveFile=" + stepArchiveOf(plan.archive, self())}));
    // The class path is the one the VM reads, empty elements and all.
    Properties withoutOption;
    withoutOption.addJarInClasspath(L"a.jar");
    // The option's value is empty, and the jars are appended to it with separators, which gives a
    // leading separator before a.jar and b.jar. effectiveClassPath drops such elements, but the VM
    // compares the path it was given, so the dump must keep them.
    withoutOption.addJavaSystemProperty(L"-Djava.class.path=");
    withoutOption.addJarInClasspath(L"b.jar");
    const ClassDataForm& form = *classDataFormFor(17);
    // Element 0 is the java program; without options to repeat, the class path comes right after
    // it.
    EXPECT_EQ(classDataDumpCommand(L"java", withoutOption, form, L"l", L"a")[1],
              L"-Djava.class.path=" + sep + L"a.jar" + sep + L"b.jar");
}

TEST_F(ClassDataPlanTest, AStepThatCannotStartLeavesNothing) {
    // The home's java here is no program: the step cannot start, and the run's files go with it.
    const ClassDataPlan plan = planClassData(m_properties, m_jvm);
    // Gives the list some content, because an empty one would end the work before the step is even
    // tried.
    std::ofstream(fs::path(plan.classList), std::ios::binary) << "java/lang/Object id: 0\n";
    finishClassData(plan);
    EXPECT_TRUE(files().empty());
    // A VM that listed nothing: no step.
    finishClassData(planClassData(m_properties, m_jvm));
    EXPECT_TRUE(files().empty());
}

TEST_F(ClassDataPlanTest, AnArchiveIsOnlyRecordedWhereItsJavaCanMakeIt) {
    // Planned only to learn the archive's name; the folder is removed afterwards so that the test
    // starts clean.
    const std::wstring archive = planClassData(m_properties, m_jvm).archive;
    fs::remove_all(fs::path(folder()));
    // Without the java program no step could follow, so a recorded list would be useless and the
    // plan has to stay empty.
    fs::remove(fs::path(java()));
    const ClassDataPlan plan = planClassData(m_properties, m_jvm);
    EXPECT_TRUE(plan.options.empty());
    EXPECT_TRUE(plan.classList.empty());
    EXPECT_TRUE(files().empty());

    // An archive made before is still used.
    fs::create_directories(fs::path(folder()));
    // Whole from the start and under its final name. Using an archive takes only the VM library,
    // so the missing program does not matter.
    std::ofstream(fs::path(archive), std::ios::binary) << kStaticMagic << " an archive";
    EXPECT_EQ(planClassData(m_properties, m_jvm).options.back(), L"-XX:SharedArchiveFile=" + archive);
}

TEST_F(ClassDataPlanTest, AFailedCreationIsRememberedAndNotTriedAgain) {
    const ClassDataPlan plan = planClassData(m_properties, m_jvm);
    recordArchive(plan, kGoneProcess, false);
    // One second past the limit is enough for the step to count as over.
    age(argumentFileOf(plan.archive, kGoneProcess), std::chrono::seconds(kArchiveStepSeconds + 1));
    EXPECT_TRUE(planClassData(m_properties, m_jvm).options.empty());
    const std::wstring marker = failedCreationMarker(plan.archive);
    EXPECT_EQ(files(), std::vector<std::wstring>{fs::path(marker).filename().wstring()});
    // Removes what earlier plans traced, so the message found below comes from the next plan.
    fs::remove(fs::path(traceFile()));
    const ClassDataPlan next = planClassData(m_properties, m_jvm);
    EXPECT_TRUE(next.options.empty());
    EXPECT_TRUE(next.classList.empty());
    EXPECT_NE(traced().find("Class data not recorded: its creation failed less than a day ago: " +
                            cfgtest::ascii(marker)),
              std::string::npos)
        << traced();

    // A day later it is tried again.
    age(marker, std::chrono::hours(25));
    // Past its day the marker no longer blocks: this plan deletes it and records.
    const ClassDataPlan later = planClassData(m_properties, m_jvm);
    EXPECT_FALSE(later.classList.empty());
    EXPECT_FALSE(fs::exists(fs::path(marker)));
    platform::removeFile(later.classList);
    // Puts a fresh marker back and takes the list away, so the check below can only succeed
    // because the digest is different.
    platform::createNewFile(marker);

    // Anything that changes the digest tries again.
    m_properties.addJavaSystemProperty(L"-XX:+UseSerialGC");
    // The marker belongs to the old archive name; the new option leads to another name, which has
    // no marker.
    EXPECT_FALSE(planClassData(m_properties, m_jvm).classList.empty());
}

#if defined(_WIN32)
// Adds an access entry that lets every user write the file or folder.
void letEveryoneWrite(const std::wstring& path) {
    // Points into the descriptor and is not an allocation of its own, which is why only the
    // descriptor and the widened list are freed below.
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &current, nullptr, &descriptor),
              DWORD(ERROR_SUCCESS));
    EXPLICIT_ACCESSW entry = {};
    entry.grfAccessPermissions = GENERIC_WRITE;
    // Adds to the rights already there, where SET_ACCESS would replace those of the same trustee.
    entry.grfAccessMode = GRANT_ACCESS;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    entry.Trustee.ptstrName = const_cast<wchar_t*>(L"Everyone");
    PACL widened = nullptr;
    // Builds a new list from the current one and the entry; the file does not change until the
    // list is set below.
    ASSERT_EQ(SetEntriesInAclW(1, &entry, current, &widened), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, widened, nullptr),
              DWORD(ERROR_SUCCESS));
    LocalFree(widened);
    LocalFree(descriptor);
}
// The ways a file or folder is open to others, each undone by the next step of the test.
const std::vector<std::string> kOpenModes = {"everyone"};
// The mode has no meaning here. The parameter keeps the signature the same on both platforms, so
// the test's loop needs no condition.
void openUp(const std::wstring& path, const std::string&) {
    letEveryoneWrite(path);
}
#else
// Open to all, the same with the sticky bit, writable by the group, and writable by others. The
// sticky bit limits deleting in a folder, not writing, so it must not count as protection.
const std::vector<std::string> kOpenModes = {"0777", "1777", "0775", "0757"};
void openUp(const std::wstring& path, const std::string& mode) {
    // Base 8 makes "0775" the permission bits 0775; read as decimal it would set quite different
    // ones.
    ASSERT_EQ(::chmod(fs::path(path).c_str(), mode_t(std::stoul(mode, nullptr, 8))), 0);
}
#endif

TEST_F(ClassDataPlanTest, AnArchiveOrFolderOthersCouldWriteIsRefusedAndNamedInTheTrace) {
    const ClassDataPlan first = planClassData(m_properties, m_jvm);
    recordArchive(first);
    // Moves the step's archive to its final name, which the loop copies from.
    planClassData(m_properties, m_jvm);
    for (const std::string& mode : kOpenModes) {
        SCOPED_TRACE(mode);
        const fs::path archive(first.archive);
        const fs::path moved = archive.string() + ".moved";
        fs::copy_file(archive, moved);
        // The copy is opened up before it takes the archive's name, so the file at that name is
        // replaced as a whole in each round and carries this round's mode.
        openUp(moved.wstring(), mode);
        fs::rename(moved, archive);
        fs::remove(fs::path(traceFile()));
        const ClassDataPlan refused = planClassData(m_properties, m_jvm);
        EXPECT_TRUE(refused.options.empty());
        EXPECT_TRUE(refused.classList.empty());
        // The space after the path makes sure that the trace names the archive itself, followed by
        // a reason, and not a longer file name that begins the same way.
        EXPECT_NE(traced().find("Class data not used: " + cfgtest::ascii(first.archive) + " "),
                  std::string::npos)
            << traced();
        EXPECT_TRUE(fs::exists(archive)) << "another's file is left alone";
    }
    // Makes a fresh archive with ordinary permissions, so the refusal below can only come from the
    // folder.
    fs::remove(fs::path(first.archive));
    recordArchive(planClassData(m_properties, m_jvm));
    planClassData(m_properties, m_jvm);
    // Whoever can write the folder can replace any file in it, so an archive with proper
    // permissions is refused too.
    openUp(folder(), kOpenModes.front());
    fs::remove(fs::path(traceFile()));
    EXPECT_TRUE(planClassData(m_properties, m_jvm).options.empty());
    EXPECT_NE(traced().find("Class data not used: " + cfgtest::ascii(folder()) + " "), std::string::npos)
        << traced();
}

#if !defined(_WIN32)
TEST_F(ClassDataPlanTest, ALinkInTheFolderIsNeverFollowed) {
    // A link at the archive's name is refused, and so is one at this run's class list: nothing is written
    // through it, and the file it leads to keeps its bytes.
    const ClassDataPlan first = planClassData(m_properties, m_jvm);
    recordArchive(first);
    planClassData(m_properties, m_jvm);
    const fs::path archive(first.archive);
    // The link leads to the whole, valid archive, so the link itself is the only ground for
    // refusing it.
    fs::rename(archive, fs::path(m_dir.file(L"elsewhere.jsa")));
    fs::create_symlink(fs::path(m_dir.file(L"elsewhere.jsa")), archive);
    EXPECT_TRUE(planClassData(m_properties, m_jvm).options.empty());
    EXPECT_NE(traced().find(cfgtest::ascii(first.archive) + " is a symbolic link"), std::string::npos)
        << traced();
    fs::remove(archive);

    m_dir.write(L"victim", "the victim's bytes");
    // The list's name can be foreseen from the archive's name and the process id. Creating the
    // list must fail on the link instead of opening the file behind it.
    fs::create_symlink(fs::path(m_dir.file(L"victim")), fs::path(first.classList));
    const ClassDataPlan planted = planClassData(m_properties, m_jvm);
    EXPECT_TRUE(planted.options.empty());
    // Finishing a plan that gave nothing must not touch the planted name either.
    finishClassData(planted);
    std::ifstream victim(fs::path(m_dir.file(L"victim")), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), std::istreambuf_iterator<char>()),
              "the victim's bytes");
    // The link stays in place: it was not made by this run, so it is not this run's to delete.
    EXPECT_TRUE(fs::is_symlink(fs::path(first.classList)));
}
#endif

TEST_F(ClassDataPlanTest, AFolderOnTheClassPathIsNeverRecorded) {
    m_dir.makeDir(L"app/classes");
    // The VM's class data covers classes from jars, not from folders of class files, so the plan
    // is refused before anything is recorded.
    m_properties.addJarInClasspath(m_dir.file(L"app/classes"));
    const ClassDataPlan plan = planClassData(m_properties, m_jvm);
    EXPECT_TRUE(plan.options.empty());
    EXPECT_NE(traced().find("Class data not recorded: the class path holds a folder"), std::string::npos)
        << traced();
}

TEST_F(ClassDataPlanTest, ARecordingNeedsRoomForWhatTheVmWrites) {
    // A fixed share for the class list is needed even with an empty class path; the rest grows
    // with the size of what is on it, here shown for 1000 bytes.
    EXPECT_EQ(recordingRoomFor(0), kClassListRoom);
    EXPECT_EQ(recordingRoomFor(1000), kClassListRoom + 1000 * kRecordingRoomPerClassPathByte);
}

TEST_F(ClassDataPlanTest, AJarReplacedWithTheSameSizeAndTimeNamesANewArchive) {
    const auto time = fs::last_write_time(fs::path(jar()));
    const std::wstring before = planClassData(m_properties, m_jvm).archive;
    // As cp -p does: a new file with the same size, written over the old name, given the old time.
    m_dir.write(L"app/new.jar", "JAR");
    // Size and time now match the old jar exactly, and only the content and the identity of the
    // file differ. Something beyond size and time therefore has to enter the name.
    fs::last_write_time(fs::path(m_dir.file(L"app/new.jar")), time);
    fs::rename(fs::path(m_dir.file(L"app/new.jar")), fs::path(jar()));
    // These two are preconditions: if either failed, a new name would prove nothing about the
    // replaced file.
    ASSERT_EQ(fs::file_size(fs::path(jar())), 3u);
    ASSERT_EQ(fs::last_write_time(fs::path(jar())), time);
    EXPECT_NE(planClassData(m_properties, m_jvm).archive, before);
}

TEST_F(ClassDataPlanTest, AHeapWithoutCompressedPointersNamesItsOwnArchive) {
    m_properties.addJavaSystemProperty(L"-Xmx64m");
    const std::wstring small = planClassData(m_properties, m_jvm).archive;
    // The last -Xmx counts, so the options are added one after another. 64m and 2g both allow
    // compressed pointers and share an archive; 40g is beyond the range of about 32 GB that they
    // cover, and objects are then laid out differently.
    m_properties.addJavaSystemProperty(L"-Xmx2g");
    EXPECT_EQ(planClassData(m_properties, m_jvm).archive, small);
    m_properties.addJavaSystemProperty(L"-Xmx40g");
    EXPECT_NE(planClassData(m_properties, m_jvm).archive, small);
}

TEST_F(ClassDataPlanTest, VersionFromTheHomeAboveALibraryOrFromTheRecord) {
    JVM byLibrary;
    // No home is set here, and the library lies two folders below it, so the version has to come
    // from the release file found on the way up.
    byLibrary.setJvmPath(m_dir.file(L"home") + L"/lib/server/libjvm.so");
    fs::create_directories(fs::path(m_dir.file(L"home")) / "lib" / "server");
    EXPECT_EQ(javaVersionOf(byLibrary), L"17.0.9");
    JVM registered;
    // With neither a home nor a library path to look in, the recorded version is what remains.
    registered.setVersion(L"21.0.1");
    EXPECT_EQ(javaVersionOf(registered), L"21.0.1");
}

} // namespace
