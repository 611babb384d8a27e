// The library's services: the default path, the log, device references, and the calls without a target.

#include "TestHome.h"
#include "vrk/vrk.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using vrktest::setField;

// Splits at newlines so that the log tests can count entries. A final newline adds no empty last
// entry, and text without one still yields its last line: "a\nb" and "a\nb\n" both give two
// entries, while empty text gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Without a further newline, end is npos and the length becomes huge; substr cuts it down
        // to what is left of the text.
        result.push_back(text.substr(start, end - start));
        // Moving to the end of the text is what stops the loop after an unterminated last line.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return result;
}

// What a log line holds after its time stamp and process id.
std::string message(const std::string& line) {
    // Cuts at the first "] ", so a bracket later in the message stays part of it.
    return line.substr(line.find("] ") + 2);
}

// Callers can append a file name directly to the path, so the separator has to be there exactly
// once, whether or not VRK_HOME brings its own.
TEST(DefaultPath, IsVrkHomeEndingInASeparator) {
    vrktest::TestHome home;
    char path[QOM_PATH_SIZE];
    ASSERT_NE(qomGetDefaultPath(path), 0);
    std::string expected = home.path().string();
    EXPECT_EQ(std::string(path).substr(0, expected.size()), expected);
    // Exactly one character more than the home, which the next check requires to be a separator of
    // either kind.
    EXPECT_EQ(std::string(path).size(), expected.size() + 1);
    char last = path[expected.size()];
    EXPECT_TRUE(last == '/' || last == '\\');

    // A home that already ends in a separator must come back unchanged, not with a second one.
    vrktest::setEnvironment("VRK_HOME", home.path().string() + "/");
    ASSERT_NE(qomGetDefaultPath(path), 0);
    EXPECT_EQ(std::string(path), home.path().string() + "/");

    QomEmptyArgs empty{};
    QomGetDefaultPathResult result{};
    EXPECT_EQ(qomApiGetDefaultPath(&empty, &result), QOM_RESULT_SUCCESS);
    // path still holds the answer of the direct call, so both entry points must agree.
    EXPECT_STREQ(result.path, path);

    // 300 characters are more than the path may hold. The direct call can only answer 0, while the
    // API call gives the reason.
    vrktest::setEnvironment("VRK_HOME", std::string(300, 'x'));
    EXPECT_EQ(qomGetDefaultPath(path), 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(qomApiGetDefaultPath(&empty, &result), QOM_RESULT_DATA_TOO_LARGE);
}

TEST(DefaultPath, HasAPerSystemDefault) {
    vrktest::TestHome home;
    vrktest::unsetEnvironment("VRK_HOME");
    char path[QOM_PATH_SIZE];
    ASSERT_NE(qomGetDefaultPath(path), 0);
#if defined(_WIN32)
    // Only the last five characters are compared, which leaves the folder in front of them open.
    EXPECT_EQ(std::string(path).substr(std::string(path).size() - 5), "\\vrk\\");
#else
    EXPECT_STREQ(path, "/var/lib/vrk/");
#endif
}

TEST(Log, OneLinePerCallAppended) {
    vrktest::TestHome home;
    QomOpenLogArgs open{};
    setField(open.filename, "vrklogfile.txt");
    QomOpenLogResult opened{};
    ASSERT_EQ(qomApiOpenLog(&open, &opened), QOM_RESULT_SUCCESS);
    EXPECT_EQ(opened.operationResult, QOM_RESULT_SUCCESS);
    qomLog(0, "ERROR: (%s) memory allocation failed.\n", "cmdGetInfo");
    qomLog(0, "getArgByteArr read nb returned %d maxCount = %d", 300, 512);
    qomLog(0, "two\nlines");
    QomLogMessageArgs logMessage{};
    setField(logMessage.message, "from Java");
    QomLogMessageResult logged{};
    EXPECT_EQ(qomApiLogMessage(&logMessage, &logged), QOM_RESULT_SUCCESS);
    std::vector<std::string> written = lines(vrktest::readText(home.file("vrklogfile.txt")));
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(message(written[0]), "ERROR: (cmdGetInfo) memory allocation failed.");
    EXPECT_EQ(message(written[1]), "getArgByteArr read nb returned 300 maxCount = 512");
    EXPECT_EQ(message(written[2]), "two lines");
    EXPECT_EQ(message(written[3]), "from Java");
    // A second opening appends.
    ASSERT_EQ(qomApiOpenLog(&open, &opened), QOM_RESULT_SUCCESS);
    qomLog(0, "again");
    EXPECT_EQ(lines(vrktest::readText(home.file("vrklogfile.txt"))).size(), 5u);
}

#ifndef _WIN32
// A line past the process's file-size limit (ulimit -f) is a write that fails, whether the log is the home's
// or one named with its folder, and ends no process, whatever the program does on SIGXFSZ.
TEST(Log, ALinePastTheFileSizeLimitEndsNoProcess) {
    vrktest::TestHome home;
    for (const std::string& name : {std::string("vrklogfile.txt"), (home.path() / "named.log").string()}) {
        SCOPED_TRACE(name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const struct rlimit limit = {16, 16};
            ::signal(SIGXFSZ, SIG_DFL);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            QomOpenLogArgs open{};
            setField(open.filename, name);
            QomOpenLogResult opened{};
            const bool logOpen = qomApiOpenLog(&open, &opened) == QOM_RESULT_SUCCESS;
            qomLog(0, "%s", std::string(64, 'x').c_str());
            ::_exit(logOpen ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
#endif

// Here the name is a full path, which is used as it is, whereas the bare name in the test above
// ends up in the home.
TEST(Log, OpenLogNamesAnotherFileAndCloseLogStops) {
    vrktest::TestHome home;
    std::string other = (home.path() / "other.log").string();
    QomOpenLogArgs open{};
    setField(open.filename, other);
    QomOpenLogResult result{};
    ASSERT_EQ(qomApiOpenLog(&open, &result), QOM_RESULT_SUCCESS);
    qomLog(0, "to the other file");
    QomCloseLogResult closed{};
    EXPECT_EQ(qomApiCloseLog(nullptr, &closed), QOM_RESULT_SUCCESS);
    // After closing, the line is dropped: the other file keeps its single entry, and no log
    // appears under the usual name in the home either.
    qomLog(0, "nowhere");
    EXPECT_EQ(lines(vrktest::readText(other)).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(home.file("vrklogfile.txt")));

    // The folder does not exist and opening the log does not create it, so the call fails.
    setField(open.filename, (home.path() / "missing" / "x.log").string());
    EXPECT_EQ(qomApiOpenLog(&open, &result), QOM_RESULT_LOG_NOT_OPEN);
    setField(open.filename, "");
    EXPECT_EQ(qomApiOpenLog(&open, &result), QOM_RESULT_INVALID_ARGUMENT);
    // The refused openings leave nothing behind that blocks a later valid one.
    setField(open.filename, "vrklogfile.txt");
    EXPECT_EQ(qomApiOpenLog(&open, &result), QOM_RESULT_SUCCESS);
}

TEST(DeviceReference, OpsNameIsTheTextBeforeTheFirstColon) {
    struct Case {
        const char* reference;
        int ok;
        const char* opsName;
    };
    // The cases pin the edges: a second colon belongs to the rest, a name before the colon is
    // required, and the name may have 31 characters but not 32, as the last two rows show.
    const Case cases[] = {
        {"gen4sas:drive0", 1, "gen4sas"},
        {"ZULN:nvme0:x", 1, "ZULN"},
        {"nocolon", 0, ""},
        {":drive0", 0, ""},
        {"abcdefghijklmnopqrstuvwxyz01234:d", 1, "abcdefghijklmnopqrstuvwxyz01234"},
        {"abcdefghijklmnopqrstuvwxyz012345:d", 0, ""},
    };
    for (const Case& test : cases) {
        char opsName[QOM_OPS_NAME_SIZE];
        // Both sides are reduced to true or false, so any nonzero answer counts as success.
        EXPECT_EQ(qomDevRefExtractOpsName(test.reference, opsName) != 0, test.ok != 0) << test.reference;
        // opsName starts uninitialised and is compared after refusals too, so the call must write
        // a terminated string in either outcome.
        EXPECT_STREQ(opsName, test.opsName) << test.reference;
    }
}

TEST(Services, VersionBuildChecksumAndSystemName) {
    QomEmptyArgs empty{};
    QomGetVersionResult version{};
    EXPECT_EQ(qomApiGetVersion(&empty, &version), QOM_RESULT_SUCCESS);
    EXPECT_STREQ(version.version, qomGetVersion());
    EXPECT_STRNE(version.version, "");
    QomGetStorelibVersionResult storelib{};
    qomApiGetStorelibVersion(&empty, &storelib);
    EXPECT_STRNE(storelib.name, "");
    QomGetBuildInfoResult build{};
    EXPECT_EQ(qomApiGetBuildInfo(&empty, &build), QOM_RESULT_SUCCESS);
    // These are pointers rather than text held in the record, so they are checked for null.
    ASSERT_NE(build.commit, nullptr);
    ASSERT_NE(build.config, nullptr);
    QomGetChecksumResult checksum{};
    EXPECT_EQ(qomApiGetChecksum(&empty, &checksum), QOM_RESULT_SUCCESS);
    QomGetSystemNameResult system{};
    EXPECT_EQ(qomApiGetSystemName(&empty, &system), QOM_RESULT_SUCCESS);
    char hostName[QOM_HOST_NAME_SIZE] = {};
    uint32_t major = 0, minor = 0;
    uint64_t number = 0;
    EXPECT_NE(qomGetSystemName(&major, &minor, &number, hostName), 0);
    EXPECT_STRNE(hostName, "");
    // The record's host name field can be shorter than the buffer of the direct call. The longer
    // name is therefore cut to the field's size less its terminator before the two are compared.
    EXPECT_EQ(std::string(hostName).substr(0, sizeof system.hostName - 1), system.hostName);
    EXPECT_EQ(system.majorName, major);
}

// Zero is the boundary: it is accepted, and -1 is refused.
TEST(Services, DelayRefusesANegativeCount) {
    QomDelayArgs args{-1};
    QomDelayResult result{};
    EXPECT_EQ(qomApiDelay(&args, &result), QOM_RESULT_INVALID_ARGUMENT);
    args.delay = 0;
    EXPECT_EQ(qomApiDelay(&args, &result), QOM_RESULT_SUCCESS);
}

TEST(Services, ClearPrivilegeFilesNameTheHostAndItsDrives) {
    vrktest::TestHome home;
    // The turbo device is built on the same drive0 that the inventory lists by itself, so a file
    // that named both devices would show two entries instead of the one expected below.
    home.writeInventory(
        vrktest::inventoryOf({vrktest::sasDevice("drive0"), vrktest::turboDevice("t0", {"gen4sas:drive0"})}));
    QomFileNameArgs args{};
    setField(args.filename, home.file("clear.json").string());
    QomGenerateClearPrivilegeFileResult result{};
    EXPECT_EQ(qomApiGenerateClearPrivilegeFile(&args, &result), QOM_RESULT_SUCCESS);
    nlohmann::json clear = nlohmann::json::parse(vrktest::readText(home.file("clear.json")));
    ASSERT_EQ(clear["drives"].size(), 1u);
    EXPECT_EQ(clear["drives"][0]["serialNumber"], "S-drive0");
    setField(args.filename, home.file("fae.json").string());
    EXPECT_EQ(qomApiGenerateFaeClearPrivilegeFile(&args, &result), QOM_RESULT_SUCCESS);
    nlohmann::json fae = nlohmann::json::parse(vrktest::readText(home.file("fae.json")));
    // Both kinds of file must name the same host.
    EXPECT_EQ(fae["hostName"], clear["hostName"]);
    // A missing folder is reported as a file error, not created.
    setField(args.filename, (home.path() / "missing" / "x.json").string());
    EXPECT_EQ(qomApiGenerateFaeClearPrivilegeFile(&args, &result), QOM_RESULT_FILE_ERROR);
}

} // namespace
