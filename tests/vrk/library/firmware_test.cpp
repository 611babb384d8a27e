// Firmware images: the library reads the payload length from the header, reads no further than the length the
// image block carries, and refuses a truncated or corrupted image, keeping the old firmware. The images are
// made by vrkimage.

#include "ChildProcess.h"
#include "TestHome.h"
#include "vrk/vrk.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vrktest::setField;

// Asks the library through its public query, so the tests see the version a client would see after
// an upgrade. A failed query is recorded as a test failure but does not stop the caller.
std::string firmwareVersion(const std::string& target) {
    QomGetInfoArgs args{};
    setField(args.target, target);
    auto info = std::make_unique<QomGetInfoResult>();
    EXPECT_EQ(qomApiGetInfo(&args, info.get()), QOM_RESULT_SUCCESS);
    return info->firmwareVersion;
}

class Firmware : public testing::Test {
protected:
    void SetUp() override {
        home.writePrivilege(2);
        home.writeInventory(
            vrktest::inventoryOf({vrktest::sasDevice("drive0"), vrktest::zulnDevice("nvme0")}));
        std::string payload;
        for (int i = 0; i < 3 * 1024 * 1024; ++i) {
            // The i / 4096 term makes neighbouring 4 KiB blocks differ: byte 0 is 0, while byte
            // 4096 is 28672 + 1, which is 1 in its low eight bits. With i * 7 alone every block
            // would be the same.
            payload += char(i * 7 + i / 4096);
        }
        image = makeImage(payload, "4.3.0");
        // The tests cut and damage the image by position, so its layout must be one header
        // followed by the payload. A fatal failure here keeps the test body from running.
        ASSERT_EQ(image.size(), payload.size() + QOM_FIRMWARE_IMAGE_HEADER_SIZE);
    }

    // An image made by vrkimage (also left in the home as fw.img).
    std::string makeImage(const std::string& payload, const std::string& version) {
        // Both file names are fixed, so a second call replaces the payload and the fw.img that
        // SetUp left.
        vrktest::writeText(home.file("payload.bin"), payload);
        vrktest::ChildProcess tool(vrktest::programPath("vrkimage"), {home.file("payload.bin").string(),
                                                                      home.file("fw.img").string(), version});
        EXPECT_TRUE(tool.started());
        EXPECT_EQ(tool.wait(), 0);
        return vrktest::readText(home.file("fw.img"));
    }

    // The bytes in an image block of their length, as qomcmd reads a file.
    uint32_t upgrade(const std::string& target, const std::string& bytes) {
        // The block comes from the library's allocator and must go back through
        // qomFirmwareImageFree. It is released right after the call, whatever the code, so nothing
        // may refer to it later.
        uint8_t* block = qomFirmwareImageNew(bytes.size());
        std::memcpy(block, bytes.data(), bytes.size());
        QomFirmwareUpgradeArgs args{};
        setField(args.target, target);
        args.firmwareImage = block;
        QomFirmwareUpgradeResult result{};
        uint32_t code = qomApiFirmwareUpgrade(&args, &result);
        qomFirmwareImageFree(block);
        // The code is reported twice, as the return value and in the record, and the two must
        // agree for refused images as well.
        EXPECT_EQ(result.operationResult, code);
        return code;
    }

    vrktest::TestHome home;
    // The 4.3.0 image from SetUp. Tests that damage it work on copies.
    std::string image;
};

TEST_F(Firmware, AWholeImageInstallsItsVersion) {
    EXPECT_EQ(upgrade("gen4sas:drive0", image), QOM_RESULT_SUCCESS);
    EXPECT_EQ(firmwareVersion("gen4sas:drive0"), "4.3.0");
}

TEST_F(Firmware, BadImagesAreRefusedAndTheOldFirmwareStays) {
    std::string corrupted = image;
    // Flips a single bit about 1.5 MiB in, well past the header, so the length stays right and
    // only the content check can refuse it.
    corrupted[corrupted.size() / 2] ^= 0x40;
    std::string badMagic = image;
    badMagic[0] = 'X';
    std::string badHeaderSize = image;
    // The positions 8 and 20 used here and below are tied to the header layout and must follow it
    // if it changes. Byte 20 has to be the first of the version for a zero there to make it empty.
    badHeaderSize[8] = 31;
    std::string noVersion = image;
    noVersion[20] = '\0';
    std::string unterminatedVersion = image; // every byte of the version field used: no zero ends it
    // Replaces exactly as many bytes as it inserts, so the image keeps its length. This holds
    // while the version field is no longer than the 26 letters available.
    unterminatedVersion.replace(
        offsetof(QomFirmwareImageHeader, version), QOM_FIRMWARE_VERSION_SIZE,
        std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, QOM_FIRMWARE_VERSION_SIZE));
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    };
    // The expected codes separate three faults: a header that is cut or wrong is invalid, a sound
    // header with too little payload is truncated, and a full-length payload with changed bytes is
    // corrupted.
    const Case cases[] = {
        {"truncated by one byte", image.substr(0, image.size() - 1), QOM_RESULT_IMAGE_TRUNCATED},
        {"header only", image.substr(0, QOM_FIRMWARE_IMAGE_HEADER_SIZE), QOM_RESULT_IMAGE_TRUNCATED},
        {"shorter than a header", image.substr(0, 20), QOM_RESULT_IMAGE_INVALID},
        {"corrupted payload", corrupted, QOM_RESULT_IMAGE_CORRUPTED},
        {"wrong magic", badMagic, QOM_RESULT_IMAGE_INVALID},
        {"wrong header size", badHeaderSize, QOM_RESULT_IMAGE_INVALID},
        {"no version", noVersion, QOM_RESULT_IMAGE_INVALID},
        {"a version without its terminating zero", unterminatedVersion, QOM_RESULT_IMAGE_INVALID},
    };
    // All cases run against the same drive, so the version is read after each one; an image
    // wrongly installed is then reported under its own name.
    for (const Case& test : cases) {
        uint32_t code = upgrade("gen4sas:drive0", test.bytes);
        EXPECT_EQ(code, test.expected) << test.what;
        EXPECT_EQ(firmwareVersion("gen4sas:drive0"), "4.2.1") << test.what;
    }
}

// Firmware padding ends in zero bytes, which a heap block's slack also holds: an image missing some of them
// must still be refused, however the heap rounds the block up.
TEST_F(Firmware, APaddedImageShortOfItsLastZeroBytesIsRefused) {
    // The payload is 13 + 4096 = 4109 bytes, so even the largest cut, 3000, removes nothing but
    // zeros.
    const std::string padded = makeImage("firmware code" + std::string(4096, '\0'), "4.4.0");
    for (size_t missing : {1, 2, 8, 16, 3000}) {
        EXPECT_EQ(upgrade("gen4sas:drive0", padded.substr(0, padded.size() - missing)),
                  QOM_RESULT_IMAGE_TRUNCATED)
            << missing << " bytes short";
    }
    EXPECT_EQ(firmwareVersion("gen4sas:drive0"), "4.2.1");
    // The uncut image installs on the same drive, which shows that the refusals came from the
    // missing bytes and not from the padding itself.
    EXPECT_EQ(upgrade("gen4sas:drive0", padded), QOM_RESULT_SUCCESS);
    EXPECT_EQ(firmwareVersion("gen4sas:drive0"), "4.4.0");
}

TEST_F(Firmware, ZulnDrivesReadTheFirmwareFile) {
    QomFirmwareUpgradeArgs args{};
    setField(args.target, "ZULN:nvme0");
    setField(args.firmwareFile, home.file("fw.img").string());
    QomFirmwareUpgradeResult result{};
    EXPECT_EQ(qomApiFirmwareUpgrade(&args, &result), QOM_RESULT_SUCCESS);
    EXPECT_EQ(firmwareVersion("ZULN:nvme0"), "4.3.0");

    // Only the file name changes between these calls. The drive already runs 4.3.0 from the first
    // call, so that is the version the failures must leave in place.
    setField(args.firmwareFile, home.file("nosuch.img").string());
    EXPECT_EQ(qomApiFirmwareUpgrade(&args, &result), QOM_RESULT_FILE_ERROR);
    vrktest::writeText(home.file("short.img"), image.substr(0, 1000));
    setField(args.firmwareFile, home.file("short.img").string());
    EXPECT_EQ(qomApiFirmwareUpgrade(&args, &result), QOM_RESULT_IMAGE_TRUNCATED);
    EXPECT_EQ(firmwareVersion("ZULN:nvme0"), "4.3.0");
    // A ZULN drive takes no image in memory; other drives take no file.
    EXPECT_EQ(upgrade("ZULN:nvme0", image), QOM_RESULT_NOT_SUPPORTED);
    setField(args.target, "gen4sas:drive0");
    setField(args.firmwareFile, home.file("fw.img").string());
    EXPECT_EQ(qomApiFirmwareUpgrade(&args, &result), QOM_RESULT_NOT_SUPPORTED);
    // With neither a file nor an image the argument itself is invalid, which is a different answer
    // from giving the wrong kind of source.
    QomFirmwareUpgradeArgs none{};
    setField(none.target, "gen4sas:drive0");
    EXPECT_EQ(qomApiFirmwareUpgrade(&none, &result), QOM_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(firmwareVersion("gen4sas:drive0"), "4.2.1");
}

// The tool ends with 2 for a command line it does not accept and with 1 when the work itself
// fails, here on an input that does not exist.
TEST(FirmwareTool, RefusesABadCommandLine) {
    vrktest::TestHome home;
    vrktest::ChildProcess noArguments(vrktest::programPath("vrkimage"), {});
    EXPECT_EQ(noArguments.wait(), 2);
    // The version has 12 characters, and the exit code 2 shows that it is refused as a bad
    // argument.
    vrktest::ChildProcess longVersion(vrktest::programPath("vrkimage"),
                                      {"in", home.file("out").string(), "123456789012"});
    EXPECT_EQ(longVersion.wait(), 2);
    vrktest::ChildProcess missing(vrktest::programPath("vrkimage"),
                                  {home.file("missing").string(), home.file("out").string(), "1.0"});
    EXPECT_EQ(missing.wait(), 1);
    // Both failing runs named this output, and neither may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(home.file("out")));
}

} // namespace
