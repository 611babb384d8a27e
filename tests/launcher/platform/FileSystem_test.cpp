// The file system layer on real folders: the find-first search (order, pattern, type bits, links), the
// current directory, reading the configuration file and appending to the debug trace.
#include "platform/FileSystem.h"
#include "platform/Text.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Most tests here build a small tree with std::filesystem in the fixture's folder, call the
// platform functions with wide paths made by in(), and compare the answers with literal
// expectations or with what the standard library sees. The fixture creates the folder before a
// test and deletes it afterwards, so a test may leave files or a changed current directory behind.
// Where the systems differ, the separator constant picks the expectation, which lets one source
// serve both. Tests that need symbolic links skip themselves, or skip that part, where links
// cannot be made.
bool onWindows() {
    return platform::kPathSeparator == L'\\';
}

// A fresh folder per test, removed afterwards.
class FileSystemTest : public testing::Test {
protected:
    void SetUp() override {
        // The test's own name goes into the folder name, so tests of this fixture do not meet in
        // one folder. Removing it first clears what an interrupted run may have left.
        m_root = fs::temp_directory_path() / (std::string("movra-platform-") +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override {
        // A test may have made a folder below m_root the current directory. Windows refuses to
        // delete a process's current directory, so the process has to step out before the removal.
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(m_root);
    }

    // The folder's path as the launcher writes it, with the platform's separator.
    std::wstring root() const { return m_root.wstring(); }
    std::wstring in(const std::wstring& name) const { return root() + platform::kPathSeparator + name; }

    void makeFile(const fs::path& path, const std::string& content = "x") const {
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the code under test opens the file. Binary mode keeps "\n" from turning into
        // "\r\n" on Windows, which the byte comparisons rely on.
        std::ofstream(path, std::ios::binary) << content;
    }

    static std::vector<std::wstring> names(const std::vector<platform::FoundEntry>& entries) {
        std::vector<std::wstring> result;
        for (const auto& entry : entries) {
            result.push_back(entry.name);
        }
        return result;
    }

    static std::string readAll(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    fs::path m_root;
};

TEST_F(FileSystemTest, EntriesListedDotsFirstThenByNameIgnoringCase) {
    for (const char* name :
         {"zeta.jar", "Mike.jar", "2.jar", "beta.jar", "10.jar", "Echo.jar", "alpha.jar"}) {
        // The creation order is deliberately unsorted. The expected order compares names character
        // by character, so 10.jar comes before 2.jar, and without regard to case, so Echo.jar
        // falls between beta.jar and Mike.jar.
        makeFile(m_root / name);
    }
    EXPECT_EQ(names(platform::findEntries(in(L"*"))),
              (std::vector<std::wstring>{L".", L"..", L"10.jar", L"2.jar", L"alpha.jar", L"beta.jar",
                                         L"Echo.jar", L"Mike.jar", L"zeta.jar"}));
}

TEST_F(FileSystemTest, PatternRule) {
    for (const char* name : {"a.jar", "b.txt", "ab.jar", "sub"}) {
        makeFile(m_root / name);
    }
    EXPECT_EQ(names(platform::findEntries(in(L"*.jar"))), (std::vector<std::wstring>{L"a.jar", L"ab.jar"}));
    // The question mark stands for exactly one character, so ab.jar is left out.
    EXPECT_EQ(names(platform::findEntries(in(L"?.jar"))), (std::vector<std::wstring>{L"a.jar"}));
    EXPECT_EQ(names(platform::findEntries(in(L"b.txt"))), (std::vector<std::wstring>{L"b.txt"}));
    EXPECT_EQ(names(platform::findEntries(in(L"a*"))), (std::vector<std::wstring>{L"a.jar", L"ab.jar"}));
    EXPECT_TRUE(platform::findEntries(in(L"c*")).empty());
    // A search in a folder that does not exist gives an empty list, the same answer as a pattern
    // without a match.
    EXPECT_TRUE(platform::findEntries(in(L"missing") + platform::kPathSeparator + L"*").empty());
    EXPECT_TRUE(platform::findAny(in(L"*.txt")));
    // Without a wildcard the last part of the path is a plain name, so this finds the folder
    // itself rather than its content.
    EXPECT_TRUE(platform::findAny(root()));
    EXPECT_FALSE(platform::findAny(in(L"*.exe")));
}

TEST_F(FileSystemTest, DirectoryBit) {
    fs::create_directory(m_root / "folder.jar");
    makeFile(m_root / "file.jar");
    for (const platform::FoundEntry& entry : platform::findEntries(in(L"*"))) {
        // The search also returns "." and "..", which must carry the directory bit, so file.jar is
        // the single entry without it. The folder named folder.jar shows that the extension has no
        // say.
        EXPECT_EQ(entry.isDirectory, entry.name != L"file.jar") << testing::PrintToString(entry.name);
        EXPECT_FALSE(entry.isLink) << testing::PrintToString(entry.name);
    }
}

// A walk as the folder scans do it: into every folder but ".", ".." and links.
void walk(const std::wstring& folder, std::vector<std::wstring>& found, int depth = 0) {
    // The limit turns an endless descent into a test failure. A fatal assertion returns only from
    // the current call, so the outer calls carry on with their remaining entries.
    ASSERT_LT(depth, 20) << "the walk went into a loop";
    for (const platform::FoundEntry& entry :
         platform::findEntries(folder + platform::kPathSeparator + L"*")) {
        if (entry.name == L"." || entry.name == L"..") {
            continue;
        }
        const std::wstring path = folder + platform::kPathSeparator + entry.name;
        if (entry.isDirectory && !entry.isLink) {
            // A link to a folder that is reported as a directory takes neither branch: it is not
            // entered and not recorded. Files and links that are not directories are recorded.
            walk(path, found, depth + 1);
        } else if (!entry.isDirectory) {
            found.push_back(path);
        }
    }
}

TEST_F(FileSystemTest, LinksAreNeverFoldersToDescendInto) {
    fs::create_directories(m_root / "a" / "b");
    makeFile(m_root / "a" / "b" / "x.jar");
    std::error_code error;
    // A link back to the top would make every walk endless.
    fs::create_directory_symlink(m_root, m_root / "a" / "loop", error);
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    bool sawLink = false;
    for (const platform::FoundEntry& entry :
         platform::findEntries(in(L"a") + platform::kPathSeparator + L"*")) {
        if (entry.name == L"loop") {
            // The flag proves that the link was listed at all; without it the check on isLink
            // could pass by never running.
            sawLink = true;
            EXPECT_TRUE(entry.isLink);
        }
    }
    EXPECT_TRUE(sawLink);
    std::vector<std::wstring> found;
    walk(root(), found);
    const std::wstring expected =
        in(L"a") + platform::kPathSeparator + L"b" + platform::kPathSeparator + L"x.jar";
    for (const std::wstring& path : found) {
        // A path with "loop" in it is tolerated because a system may report the link as something
        // other than a directory, and walk() then records it like a file. What has to hold is that
        // the walk ends and finds x.jar under its real path.
        EXPECT_TRUE(path == expected || path.find(L"loop") != std::wstring::npos)
            << testing::PrintToString(path);
    }
    EXPECT_NE(std::find(found.begin(), found.end(), expected), found.end());
}

// An entry's kind is what it names; whether it is a link is the entry's own.
TEST_F(FileSystemTest, ALinkHasTheKindOfWhatItNames) {
    fs::create_directory(m_root / "folder");
    makeFile(m_root / "file");
    std::error_code error;
    fs::create_directory_symlink(m_root / "folder", m_root / "folder.jar", error);
    fs::create_symlink(m_root / "file", m_root / "file.jar", error);
    fs::create_symlink(m_root / "missing", m_root / "dangling.jar", error);
    if (error || onWindows()) {
        GTEST_SKIP() << "no symbolic links to files and folders here";
    }
    struct Kind {
        bool isDirectory;
        bool isLink;
    };
    // The kind comes from the target and isLink from the entry, so folder.jar is both a directory
    // and a link. The dangling link has no target to take a kind from and counts as not a
    // directory.
    const std::map<std::wstring, Kind> expected{{L"dangling.jar", {false, true}},
                                                {L"file", {false, false}},
                                                {L"file.jar", {false, true}},
                                                {L"folder", {true, false}},
                                                {L"folder.jar", {true, true}}};
    for (const platform::FoundEntry& entry : platform::findEntries(in(L"*"))) {
        const auto kind = expected.find(entry.name);
        // The search also lists "." and "..", which are not in the table and are passed over.
        if (kind != expected.end()) {
            EXPECT_EQ(entry.isDirectory, kind->second.isDirectory) << testing::PrintToString(entry.name);
            EXPECT_EQ(entry.isLink, kind->second.isLink) << testing::PrintToString(entry.name);
        }
    }
}

TEST_F(FileSystemTest, NameThatIsNotUtf8ComesBackUnchanged) {
    if (onWindows()) {
        GTEST_SKIP() << "Windows names are UTF-16";
    }
    // The byte E9 followed by a dot is not valid UTF-8. decodeUtf8 keeps it as the lone surrogate
    // U+DCE9, and the file can be opened by the listed name only if that is turned back into the
    // same byte.
    makeFile(m_root / fs::path(std::string("caf\xE9.jar")), "bytes");
    const std::vector<platform::FoundEntry> entries = platform::findEntries(in(L"*.jar"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, platform::decodeUtf8("caf\xE9.jar"));
    std::string bytes;
    EXPECT_EQ(platform::readFileBytes(in(entries[0].name), bytes), platform::FileRead::read);
    EXPECT_EQ(bytes, "bytes");
    EXPECT_TRUE(platform::findAny(in(entries[0].name)));
}

TEST_F(FileSystemTest, ReadFileBytesExactlyAsStored) {
    // The length is given because the text holds a NUL, at which a plain C string would end: 13
    // bytes before it, the NUL, and 3 after it make 17. The CR LF pair and the 0x1A byte are ones
    // that a text-mode read on Windows would alter or stop at.
    const std::string content("k=v\r\n\xE9\x1A tail\n\0end", 17);
    makeFile(m_root / "Tool.lap", content);
    // The old content checks that a read replaces the string and does not append to it.
    std::string bytes = "left over";
    ASSERT_EQ(platform::readFileBytes(in(L"Tool.lap"), bytes), platform::FileRead::read);
    EXPECT_EQ(bytes, content);
}

// A file above the limit is refused from its size; a large sparse one shows that nothing of it is read.
TEST_F(FileSystemTest, ReadFileBytesRefusesAFileAboveTheLimit) {
    makeFile(m_root / "Tool.lap", "12345");
    std::string bytes = "left over";
    // The limit is inclusive: 5 bytes pass a limit of 5 and are refused at 4. A refusal also
    // empties the output string, so no earlier content can be taken for the file's.
    EXPECT_EQ(platform::readFileBytes(in(L"Tool.lap"), bytes, 5), platform::FileRead::read);
    EXPECT_EQ(bytes, "12345");
    EXPECT_EQ(platform::readFileBytes(in(L"Tool.lap"), bytes, 4), platform::FileRead::tooLarge);
    EXPECT_EQ(bytes, "");
    // The file grows to 1 GiB against a limit of 16 MiB.
    fs::resize_file(m_root / "Tool.lap", 1ULL << 30);
    EXPECT_EQ(platform::readFileBytes(in(L"Tool.lap"), bytes, 16u << 20), platform::FileRead::tooLarge);
    EXPECT_EQ(bytes, "");
}

TEST_F(FileSystemTest, ReadFileBytesRefusesFolderAndMissingFile) {
    fs::create_directory(m_root / "Tool.lap");
    std::string bytes;
    // A folder and a missing file give the same result, so a caller cannot tell them apart by it.
    EXPECT_EQ(platform::readFileBytes(in(L"Tool.lap"), bytes), platform::FileRead::unreadable);
    EXPECT_EQ(platform::readFileBytes(in(L"Missing.lap"), bytes), platform::FileRead::unreadable);
}

#ifndef _WIN32
// A FIFO that nobody writes or reads must not hold the launcher: it is refused like a missing file.
TEST_F(FileSystemTest, FifoIsRefusedWithoutWaiting) {
    // An ordinary open of a FIFO blocks until the other end is opened too, so a call that waited
    // would hang this test instead of failing it. Both directions are tried, since reading and
    // appending each open the path.
    ASSERT_EQ(mkfifo((m_root / "Tool.lap").c_str(), 0600), 0);
    std::string bytes;
    EXPECT_EQ(platform::readFileBytes(in(L"Tool.lap"), bytes), platform::FileRead::unreadable);
    EXPECT_FALSE(platform::appendLineToFile(in(L"Tool.lap"), L"line"));
}
#endif

TEST_F(FileSystemTest, AppendLineKeepsEarlierLines) {
    makeFile(m_root / "trace.txt", "earlier\n");
    const std::string end = onWindows() ? "\r\n" : "\n";
    ASSERT_TRUE(platform::appendLineToFile(in(L"trace.txt"), L"one, x=1"));
    ASSERT_TRUE(platform::appendLineToFile(in(L"trace.txt"), std::wstring(L"two \x416 three")));
    // U+0416 has no byte in the Western code page that the Windows run uses, so it becomes a
    // question mark there; on Linux it is the UTF-8 pair D0 96. The line end is added by the call,
    // and the earlier "\n" stays as it was.
    const std::string two = onWindows() ? "two ? three" : "two \xD0\x96 three";
    EXPECT_EQ(readAll(m_root / "trace.txt"), "earlier\none, x=1" + end + two + end);
}

TEST_F(FileSystemTest, AppendLineCreatesTheFile) {
    // No file exists beforehand, so the append has to create it, and the first line gets no blank
    // line before it.
    ASSERT_TRUE(platform::appendLineToFile(in(L"new.txt"), L"line"));
    EXPECT_EQ(readAll(m_root / "new.txt"), onWindows() ? "line\r\n" : "line\n");
}

TEST_F(FileSystemTest, AppendLineWhereNoFileCanBe) {
    makeFile(m_root / "file");
    const std::wstring belowFile = in(L"file") + platform::kPathSeparator + L"trace.txt";
    const std::wstring inMissingFolder = in(L"missing") + platform::kPathSeparator + L"trace.txt";
    EXPECT_FALSE(platform::appendLineToFile(belowFile, L"line"));
    EXPECT_FALSE(platform::appendLineToFile(inMissingFolder, L"line"));
    // Appending creates a missing file but not a missing folder.
    EXPECT_FALSE(fs::exists(m_root / "missing"));
}

TEST_F(FileSystemTest, CurrentDirectoryChangesAndReads) {
    fs::create_directory(m_root / "home");
    ASSERT_TRUE(platform::changeDirectory(in(L"home")));
    // The folders are compared by identity, not by text, because the temporary path may run
    // through a link and the system may then report another spelling.
    EXPECT_TRUE(fs::equivalent(fs::path(platform::getCurrentDirectory()), m_root / "home"));
    EXPECT_FALSE(platform::changeDirectory(in(L"missing")));
    // A failed change must leave the previous current directory in force.
    EXPECT_TRUE(fs::equivalent(fs::path(platform::getCurrentDirectory()), m_root / "home"));
}

// A relative path gets the current directory before it; a fully qualified one stays exactly as written.
TEST_F(FileSystemTest, AbsolutePathAgainstTheCurrentDirectory) {
    fs::create_directory(m_root / "home");
    ASSERT_TRUE(platform::changeDirectory(in(L"home")));
    // The expectations start from the directory as the system reports it, which may be spelled
    // differently from in(L"home").
    const std::wstring home = platform::getCurrentDirectory();
    const std::wstring sep(1, platform::kPathSeparator);
    EXPECT_EQ(platform::absolutePath(L"lib"), home + sep + L"lib");
    EXPECT_EQ(platform::absolutePath(L"lib" + sep + L"a.jar"), home + sep + L"lib" + sep + L"a.jar");
    EXPECT_EQ(platform::absolutePath(in(L"x")), in(L"x"));
    if (onWindows()) {
        for (const wchar_t* written : {L"C:/x/../y", L"c:\\x", L"\\\\server\\share\\a"}) {
            // These forms already name a drive or a share, so even the forward slashes and the
            // ".." are left alone.
            EXPECT_EQ(platform::absolutePath(written), written);
        }
        // Drive-relative forms are completed as the system reads them.
        EXPECT_EQ(platform::absolutePath(L"\\top"), home.substr(0, 2) + L"\\top");
        // Completing a relative path on Windows also resolves "..": lib/../x loses both parts and
        // becomes x below home. On Linux the text is only joined, so "./lib" keeps its dot.
        EXPECT_EQ(platform::absolutePath(L"lib/../x"), home + L"\\x");
    } else {
        EXPECT_EQ(platform::absolutePath(L"/"), L"/");
        EXPECT_EQ(platform::absolutePath(L"./lib"), home + L"/./lib");
    }
}

TEST_F(FileSystemTest, SameFolderHoweverWritten) {
    fs::create_directories(m_root / "home" / "sub");
    fs::create_directory(m_root / "other");
    makeFile(m_root / "file");
    const std::wstring sep(1, platform::kPathSeparator);
    EXPECT_TRUE(platform::isSameFolder(in(L"home"), in(L"home")));
    EXPECT_TRUE(platform::isSameFolder(in(L"home"), in(L"home") + sep + L"sub" + sep + L".."));
    EXPECT_TRUE(platform::isSameFolder(in(L"home"), in(L"home") + sep));
    EXPECT_FALSE(platform::isSameFolder(in(L"home"), in(L"other")));
    // Equal text is not enough: both paths must name an existing folder, so a missing path and a
    // plain file are not even the same as themselves.
    EXPECT_FALSE(platform::isSameFolder(in(L"missing"), in(L"missing")));
    EXPECT_FALSE(platform::isSameFolder(in(L"file"), in(L"file")));
    // Only home exists, so HOME names the same folder where case is ignored and nothing at all
    // elsewhere.
    EXPECT_EQ(platform::isSameFolder(in(L"home"), in(L"HOME")), onWindows());
    std::error_code error;
    fs::create_directory_symlink(m_root / "home", m_root / "link", error);
    if (!error) {
        EXPECT_TRUE(platform::isSameFolder(in(L"home"), in(L"link")));
    }
}

// A NUL would cut the path short and name the folder before it; such a path names nothing.
TEST_F(FileSystemTest, PathWithNulNamesNothing) {
    makeFile(m_root / "a.lap");
    // The part before the NUL is a real folder, so a call that cut the path there would succeed
    // and be noticed.
    const std::wstring withNul = root() + std::wstring(1, L'\0') + platform::kPathSeparator + L"x";
    EXPECT_TRUE(platform::findEntries(withNul + platform::kPathSeparator + L"*").empty());
    EXPECT_TRUE(platform::findEntries(withNul).empty());
    EXPECT_FALSE(platform::findAny(root() + std::wstring(1, L'\0')));
    std::string bytes;
    EXPECT_EQ(platform::readFileBytes(in(L"a.lap") + std::wstring(1, L'\0') + L"b", bytes),
              platform::FileRead::unreadable);
    EXPECT_FALSE(platform::appendLineToFile(in(L"a.lap") + std::wstring(1, L'\0') + L"b", L"line"));
    // The unchanged content shows that the refused append did not reach a.lap, the name before the
    // NUL.
    EXPECT_EQ(readAll(m_root / "a.lap"), "x");
    EXPECT_FALSE(platform::changeDirectory(root() + std::wstring(1, L'\0') + L"x"));
}

TEST(PathConstants, SeparatorsOfTheSystem) {
    if (onWindows()) {
        // The path separator is not checked in this branch because onWindows() is itself derived
        // from it.
        EXPECT_EQ(platform::kPathListSeparator, L';');
        EXPECT_TRUE(platform::kFileNamesIgnoreCase);
    } else {
        EXPECT_EQ(platform::kPathSeparator, L'/');
        EXPECT_EQ(platform::kPathListSeparator, L':');
        EXPECT_FALSE(platform::kFileNamesIgnoreCase);
    }
}

} // namespace
