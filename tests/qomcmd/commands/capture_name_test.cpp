// The file names of a turbo device's field-data captures: the member's device name goes before the base name.
#include "commands/FileCommands.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct CaptureNameCase {
    const char* name;
    const char* member;
    const char* fileName;
    const char* expected;
};
// A backslash separates folders on Windows only; on Linux it is part of the name.
// "\\" separates folders on Windows only; on Linux it is part of the name.
#ifdef _WIN32
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

class CaptureFileName : public testing::TestWithParam<CaptureNameCase> {};

TEST_P(CaptureFileName, PutsTheDeviceNameBeforeTheBaseName) {
    const CaptureNameCase& c = GetParam();
    EXPECT_EQ(memberCaptureFileName(c.member, c.fileName), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CaptureFileName,
    testing::Values(
        CaptureNameCase{"Bare", "x:drive0", "cap.bin", "drive0_cap.bin"},
        CaptureNameCase{"RelativeFolder", "x:drive1", "out/cap.bin", "out/drive1_cap.bin"},
        CaptureNameCase{"AbsoluteFolder", "x:drive0", "/var/tmp/run/cap", "/var/tmp/run/drive0_cap"},
        CaptureNameCase{"WindowsFolder", "x:drive0", "C:\\captures\\cap.bin",
                        kBackslashSeparates ? "C:\\captures\\drive0_cap.bin"
                                            : "drive0_C:\\captures\\cap.bin"},
        CaptureNameCase{"MixedSeparators", "x:drive0", "out\\sub/cap.bin", "out\\sub/drive0_cap.bin"},
        CaptureNameCase{"BackslashLast", "x:drive0", "out/sub\\cap.bin",
                        kBackslashSeparates ? "out/sub\\drive0_cap.bin" : "out/drive0_sub\\cap.bin"},
        // The name after the last ":" only; a reference without one is used whole.
        CaptureNameCase{"LastColon", "ops:shelf:d7", "cap.bin", "d7_cap.bin"},
        CaptureNameCase{"NoColon", "plain", "cap.bin", "plain_cap.bin"}),
    [](const testing::TestParamInfo<CaptureNameCase>& info) { return std::string(info.param.name); });

} // namespace
