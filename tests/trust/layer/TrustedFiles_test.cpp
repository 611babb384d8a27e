// The trust layer against real files, folders and links: who may own each folder from the root down, what a
// link or a second name at a trusted name does, and where an output's bytes go, decided on the object opened.
// Cases that need another owner run as root (chown); they are skipped otherwise.

#include "trust/TrustedFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <vector>
#include <windows.h>
#include <winioctl.h>
#else
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class TrustLayer : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("movra-trust-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
#if !defined(_WIN32)
        ::chmod(root.c_str(), 0755);
#endif
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    trust::Outcome read(const fs::path& path, std::string& data, trust::Problem& problem,
                        trust::Rule rule = {}) const {
        return trust::readTrustedFile(path.native(), rule, data, problem);
    }
    fs::path root;
};

TEST_F(TrustLayer, ATrustedFileIsReadThroughWhatWasChecked) {
    writeText(root / "file", "bytes");
    std::string data;
    trust::Problem problem;
    EXPECT_EQ(read(root / "file", data, problem), trust::Outcome::Trusted) << problem.what;
    EXPECT_EQ(data, "bytes");
    EXPECT_EQ(read(root / "missing", data, problem), trust::Outcome::Missing);
    EXPECT_EQ(read(root / "missing" / "file", data, problem), trust::Outcome::Missing);
}

// A folder lock has one holder at a time, whichever thread or process asks, and goes with its holder.
TEST_F(TrustLayer, AFolderLockHasOneHolderAtATime) {
    const auto heldByAnother = [&] {
        bool held = false;
        std::thread([&] { held = trust::FolderLock(root.native(), 50).held(); }).join();
        return held;
    };
    {
        const trust::FolderLock first(root.native(), 0);
        ASSERT_TRUE(first.held());
        EXPECT_FALSE(heldByAnother());
    }
    EXPECT_TRUE(heldByAnother());
}

#if !defined(_WIN32)

std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool isRoot() {
    return ::geteuid() == 0;
}

// Anyone who may read a folder may open it and hold an flock on it: the folder lock is none of theirs to
// take, its file is the user's alone.
TEST_F(TrustLayer, AFolderLockIsNotHeldByWhoeverMayReadTheFolder) {
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const int reader = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);
    {
        const trust::FolderLock lock(root.native(), 0);
        EXPECT_TRUE(lock.held());
    }
    ::close(reader);
    struct stat status {};
    ASSERT_EQ(::lstat((root / std::string(trust::kFolderLockName)).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// Each row: how a folder or the file is laid out, whether the file is then trusted, and the words of the
// refusal, naming the entry at fault.
struct Layout {
    const char* name;
    void (*make)(const fs::path& root); // makes root/a/b/file
    trust::Outcome expected;
    const char* at;   // the entry named by the problem, below root
    const char* what; // the start of its reason
    bool needsRoot;
};

void plain(const fs::path& root) {
    fs::create_directories(root / "a" / "b");
    writeText(root / "a" / "b" / "file", "x");
}

const Layout kLayouts[] = {
    {"plain", plain, trust::Outcome::Trusted, "", "", false},
    {"folder above another user's",
     [](const fs::path& root) {
         plain(root);
         ::chown((root / "a").c_str(), 4242, 4242);
     },
     trust::Outcome::Refused, "a", "belongs to user 4242, neither this user nor root", true},
    {"folder above another user's, sticky",
     [](const fs::path& root) {
         plain(root);
         ::chown((root / "a").c_str(), 4242, 4242);
         ::chmod((root / "a").c_str(), 01777);
     },
     trust::Outcome::Refused, "a", "belongs to user 4242", true},
    {"folder above everyone's, sticky, the user's",
     [](const fs::path& root) {
         plain(root);
         ::chmod((root / "a").c_str(), 01777);
     },
     trust::Outcome::Trusted, "", "", false},
    {"folder above everyone's",
     [](const fs::path& root) {
         plain(root);
         ::chmod((root / "a").c_str(), 0777);
     },
     trust::Outcome::Refused, "a", "can be written by every user (mode 0777)", false},
    {"folder above its group's",
     [](const fs::path& root) {
         plain(root);
         ::chmod((root / "a").c_str(), 0775);
     },
     trust::Outcome::Refused, "a", "can be written by group", false},
    {"the file's folder sticky (own folder required)",
     [](const fs::path& root) {
         plain(root);
         ::chmod((root / "a" / "b").c_str(), 01777);
     },
     trust::Outcome::Refused, "a/b", "can be written by every user (mode 1777)", false},
    {"the file group-writable",
     [](const fs::path& root) {
         plain(root);
         ::chmod((root / "a" / "b" / "file").c_str(), 0620);
     },
     trust::Outcome::Refused, "a/b/file", "can be written by group", false},
    {"the file another user's",
     [](const fs::path& root) {
         plain(root);
         ::chown((root / "a" / "b" / "file").c_str(), 4242, 4242);
     },
     trust::Outcome::Refused, "a/b/file", "belongs to user 4242", true},
    {"the file with a second name",
     [](const fs::path& root) {
         plain(root);
         fs::create_hard_link(root / "a" / "b" / "file", root / "second");
     },
     trust::Outcome::Refused, "a/b/file", "has 2 names", false},
    {"a link at the name",
     [](const fs::path& root) {
         fs::create_directories(root / "a" / "b");
         writeText(root / "elsewhere", "x");
         fs::create_symlink(root / "elsewhere", root / "a" / "b" / "file");
     },
     trust::Outcome::Refused, "a/b/file", "is a symbolic link, which is not followed", false},
    {"a trusted link on the way",
     [](const fs::path& root) {
         fs::create_directories(root / "a" / "real");
         writeText(root / "a" / "real" / "file", "x");
         fs::create_directory_symlink("real", root / "a" / "b");
     },
     trust::Outcome::Trusted, "", "", false},
    {"another user's link on the way",
     [](const fs::path& root) {
         fs::create_directories(root / "a" / "real");
         writeText(root / "a" / "real" / "file", "x");
         fs::create_directory_symlink("real", root / "a" / "b");
         ::lchown((root / "a" / "b").c_str(), 4242, 4242);
     },
     trust::Outcome::Refused, "a/b", "is a link that belongs to user 4242", true},
};

TEST_F(TrustLayer, EveryFolderFromTheRootDownIsChecked) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        if (layout.needsRoot && !isRoot()) {
            continue;
        }
        fs::remove_all(root);
        fs::create_directories(root);
        ::chmod(root.c_str(), 0755);
        layout.make(root);
        std::string data;
        trust::Problem problem;
        EXPECT_EQ(read(root / "a" / "b" / "file", data, problem), layout.expected) << problem.what;
        if (layout.expected != trust::Outcome::Trusted) {
            EXPECT_EQ(problem.path, (root / layout.at).string());
            EXPECT_EQ(problem.what.rfind(layout.what, 0), 0u) << problem.what;
            EXPECT_TRUE(data.empty());
        }
    }
}

// Appended files are created the owner's alone, and a second name or a link is never appended to.
TEST_F(TrustLayer, AnAppendedFileIsTheUsersAlone) {
    trust::Folder folder;
    trust::Path name;
    trust::Problem problem;
    trust::Rule shared;
    shared.sharedFolder = true;
    ASSERT_EQ(folder.locate((root / "log").string(), shared, name, problem), trust::Outcome::Trusted);
    trust::Handle file;
    trust::Info info;
    ::umask(022);
    ASSERT_EQ(folder.openForAppend(name, shared, 0600, file, info, problem), trust::Outcome::Trusted);
    struct stat status {};
    ASSERT_EQ(::stat((root / "log").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    file.reset();
    fs::create_hard_link(root / "log", root / "profile");
    EXPECT_EQ(folder.openForAppend(name, shared, 0600, file, info, problem), trust::Outcome::Refused);
    EXPECT_FALSE(file.valid());
}

// A change is acknowledged only once the folder's sync succeeded too (the failing sync is injected by the
// device library's tests with strace); here: the new bytes replace the old whole, a link at the name is
// replaced, its target kept.
TEST_F(TrustLayer, ReplacingNeverFollowsALinkAtTheName) {
    writeText(root / "target", "kept");
    fs::create_symlink(root / "target", root / "state");
    trust::Folder folder;
    trust::Path name;
    trust::Problem problem;
    ASSERT_EQ(folder.locate((root / "state").string(), trust::Rule{}, name, problem),
              trust::Outcome::Trusted);
    const std::string_view pieces[] = {"new ", "state"};
    std::string failure;
    ASSERT_TRUE(trust::replaceDurably(folder, name, pieces, 0644, true, 0, failure)) << failure;
    EXPECT_FALSE(fs::is_symlink(root / "state"));
    EXPECT_EQ(readText(root / "state"), "new state");
    EXPECT_EQ(readText(root / "target"), "kept");
}

// ---- Outputs

struct Written {
    bool ok;
    std::string reason;
};

Written writeOutput(const std::string& path, const std::string& text) {
    trust::Output output;
    const bool ok = output.open(path) && output.write(text) && output.commit();
    return {ok, output.reason()};
}

// A regular file is never written in place, wherever its name is: a new file replaces it whole (the old bytes
// all gone), and a link at the name is replaced, its target untouched.
TEST_F(TrustLayer, ARegularFileOutputIsANewFileRenamedOverTheName) {
    writeText(root / "big", std::string(2000000, 'o'));
    ASSERT_TRUE(writeOutput((root / "big").string(), "metrics\n").ok);
    EXPECT_EQ(readText(root / "big"), "metrics\n");

    writeText(root / "passwd", "root:x:0:0\n");
    fs::create_symlink(root / "passwd", root / "q.prom");
    ASSERT_TRUE(writeOutput((root / "q.prom").string(), "metrics\n").ok);
    EXPECT_FALSE(fs::is_symlink(root / "q.prom"));
    EXPECT_EQ(readText(root / "passwd"), "root:x:0:0\n");
    EXPECT_EQ(readText(root / "q.prom"), "metrics\n");
}

// A descriptor of the process, reached through /proc/self/fd, is written in place even when it is a regular
// file: at its offset, after what the process wrote there, and the file keeps its name and identity.
TEST_F(TrustLayer, ADescriptorOfTheProcessIsWrittenInPlace) {
    const int fd = ::open((root / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "first\n", 6), 6);
    struct stat before {};
    ::fstat(fd, &before);
    const Written written = writeOutput("/proc/self/fd/" + std::to_string(fd), "second\n");
    EXPECT_TRUE(written.ok) << written.reason;
    ::close(fd);
    struct stat after {};
    ::stat((root / "stdout").c_str(), &after);
    EXPECT_EQ(readText(root / "stdout"), "first\nsecond\n");
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// A character device and a FIFO take the bytes in place; a block device is refused even through a link
// outside /dev, and the link stays.
TEST_F(TrustLayer, WhatIsNoRegularFileIsWrittenInPlaceAndABlockDeviceIsRefused) {
    fs::create_symlink("/dev/null", root / "sink");
    EXPECT_TRUE(writeOutput((root / "sink").string(), "gone\n").ok);
    EXPECT_TRUE(fs::is_symlink(root / "sink"));
    if (!isRoot()) {
        GTEST_SKIP() << "needs root to make a block device node";
    }
    // A loop device number no loop device uses: nothing could reach a disk.
    ASSERT_EQ(::mknod((root / "blockdev").c_str(), S_IFBLK | 0600, makedev(7, 250)), 0);
    fs::create_symlink(root / "blockdev", root / "disk");
    const Written written = writeOutput((root / "disk").string(), "data");
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.reason, "a block device is not an output");
    EXPECT_TRUE(fs::is_symlink(root / "disk"));
    EXPECT_EQ(fs::read_symlink(root / "disk"), root / "blockdev");
}

std::atomic<int> g_fileSizeSignals{0};
void countFileSizeSignal(int) {
    ++g_fileSizeSignals;
}

// What a write past the file-size limit did, in a child that set SIGXFSZ to disposition first: whether it
// wrote all, its error, how often another thread found the disposition changed during the write, whether it
// is changed after, and whether the signal is left pending or blocked, or reached the handler.
std::string writePastTheLimit(const fs::path& file, void (*disposition)(int)) {
    int report[2];
    if (::pipe(report) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        struct sigaction set {};
        set.sa_handler = disposition;
        ::sigemptyset(&set.sa_mask);
        ::sigaction(SIGXFSZ, &set, nullptr);
        const struct rlimit limit = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::atomic<bool> writing{true};
        std::atomic<int> changes{0};
        std::thread watcher([&] {
            while (writing) {
                struct sigaction now {};
                ::sigaction(SIGXFSZ, nullptr, &now);
                changes += now.sa_handler != disposition;
            }
        });
        const trust::Handle out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        int error = 0;
        const bool written = trust::writeAll(out, std::string(3 * 4096, 'x'), error);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        writing = false;
        watcher.join();
        struct sigaction after {};
        ::sigaction(SIGXFSZ, nullptr, &after);
        sigset_t pending;
        ::sigpending(&pending);
        sigset_t blocked;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
        const std::string text = "written " + std::to_string(written) + ", error " + trust::errorText(error) +
                                 ", changed during " + std::to_string(changes.load() > 0) + ", after " +
                                 std::to_string(after.sa_handler != disposition) + ", pending " +
                                 std::to_string(::sigismember(&pending, SIGXFSZ)) + ", blocked " +
                                 std::to_string(::sigismember(&blocked, SIGXFSZ)) + ", handled " +
                                 std::to_string(g_fileSizeSignals.load());
        (void)!::write(report[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, std::size_t(got));
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        text += "ended by signal " + std::to_string(WTERMSIG(status));
    }
    return text;
}

// A write past a file-size limit (ulimit -f, LimitFSIZE=) fails with EFBIG and ends nothing, whatever the
// disposition of SIGXFSZ, which no write changes, not even for a moment: another thread (a Java VM's) may set
// its own meanwhile. The signal the write raised is taken, never left pending or handed to a handler, and the
// thread's signal mask is as it was.
TEST_F(TrustLayer, AWritePastTheFileSizeLimitLeavesTheSignalAlone) {
    const std::string expected = "written 0, error " + trust::errorText(EFBIG) +
                                 ", changed during 0, after 0, pending 0, blocked 0, handled 0";
    const std::pair<const char*, void (*)(int)> dispositions[] = {
        {"default", SIG_DFL}, {"ignored", SIG_IGN}, {"a handler", countFileSizeSignal}};
    for (const auto& [name, disposition] : dispositions) {
        SCOPED_TRACE(name);
        EXPECT_EQ(writePastTheLimit(root / "big", disposition), expected);
        EXPECT_EQ(fs::file_size(root / "big"), 4096u) << "what the limit allows is written";
    }
}

#else

// Makes a junction (a mount-point reparse point) at link to the folder target, as mklink /J does.
bool makeJunction(const fs::path& link, const fs::path& target) {
    fs::create_directory(link);
    HANDLE folder = CreateFileW(link.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::wstring substitute = L"\\??\\" + target.wstring();
    const std::wstring print = target.wstring();
    std::vector<BYTE> buffer(8 + 8 + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
    auto* header = reinterpret_cast<DWORD*>(buffer.data());
    header[0] = IO_REPARSE_TAG_MOUNT_POINT;
    reinterpret_cast<WORD*>(buffer.data())[2] = WORD(buffer.size() - 8);
    auto* names = reinterpret_cast<WORD*>(buffer.data() + 8);
    names[0] = 0;
    names[1] = WORD(substitute.size() * sizeof(wchar_t));
    names[2] = WORD((substitute.size() + 1) * sizeof(wchar_t));
    names[3] = WORD(print.size() * sizeof(wchar_t));
    auto* text = reinterpret_cast<wchar_t*>(buffer.data() + 16);
    std::copy(substitute.begin(), substitute.end(), text);
    std::copy(print.begin(), print.end(), text + substitute.size() + 1);
    DWORD returned = 0;
    const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
    CloseHandle(folder);
    return made;
}

// Windows: a junction in the way is refused, never followed; a name in the device namespace is no output.
TEST_F(TrustLayer, AJunctionOnTheWayIsRefused) {
    fs::create_directories(root / "real");
    writeText(root / "real" / "file", "x");
    if (!makeJunction(root / "junction", root / "real") || !fs::exists(root / "junction" / "file")) {
        GTEST_SKIP() << "no junction can be made here";
    }
    std::string data;
    trust::Problem problem;
    EXPECT_EQ(read(root / "junction" / "file", data, problem), trust::Outcome::Refused);
    EXPECT_EQ(problem.path, (root / "junction").wstring());
    EXPECT_NE(problem.what.find("reparse point"), std::string::npos) << problem.what;
}

TEST_F(TrustLayer, ADeviceNamespaceNameIsNoOutput) {
    for (const wchar_t* name : {L"\\\\.\\PhysicalDrive0", L"\\\\.\\C:", L"//./PhysicalDrive1"}) {
        trust::Output output;
        EXPECT_FALSE(output.open(name));
        EXPECT_EQ(output.reason(), "a disk is not an output");
    }
    trust::Output nul;
    EXPECT_TRUE(nul.open(L"NUL") && nul.write("x") && nul.commit()) << nul.reason();
}

#endif

} // namespace
