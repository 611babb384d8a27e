/*
 * Checks how the heap settings are brought within their limits and turned into -Xmx and -Xms
 * options. Each table case sets a size, a lower and an upper limit for both the maximum and the
 * initial heap, calls addMemoryOptions once, and compares the option list and the sizes stored
 * back in the settings. Two further tests turn on the check against free address space, once with
 * the largest sizes and once with a small one.
 */
#include "config/Properties.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kMax32 = INT32_MAX;

// One row of the table. Sizes and limits are in KiB, as the "k" suffix of the expected options
// shows. A limit of 0 below and kMax32 above leaves a size from 0 up unchanged.
struct MemoryCase {
    const char* name;
    std::int32_t maxMemory, maxLower, maxUpper;
    std::int32_t initMemory, initLower, initUpper;
    std::vector<std::wstring> expectedOptions;
    // The sizes that the settings must hold afterwards, which can differ from those put in: a
    // maximum of 1000 with a lower limit of 4096 ends as 4096.
    std::int32_t finalMax, finalInit;
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.name;
}

class AddMemoryOptionsTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(AddMemoryOptionsTest, FixesTheHeapSizesAndAppendsTheirOptions) {
    const MemoryCase& c = GetParam();
    Properties properties;
    // An option that is already there must stay first, with the memory options after it.
    properties.addJavaSystemProperty(L"-Xss1m");
    properties.setMaxMemory(c.maxMemory);
    properties.setMaxMemoryLowerLimit(c.maxLower);
    properties.setMaxMemoryUpperLimit(c.maxUpper);
    properties.setInitMemory(c.initMemory);
    properties.setInitMemoryLowerLimit(c.initLower);
    properties.setInitMemoryUpperLimit(c.initUpper);

    // All six values have to be set before this call, since it works out the final sizes and
    // appends the options in one go.
    properties.addMemoryOptions();

    std::vector<std::wstring> expected{L"-Xss1m"};
    expected.insert(expected.end(), c.expectedOptions.begin(), c.expectedOptions.end());
    EXPECT_EQ(properties.getJavaSystemProperties(), expected);
    EXPECT_EQ(properties.getMaxMemory(), c.finalMax);
    EXPECT_EQ(properties.getInitMemory(), c.finalInit);
}

// The upper limit is applied last: 0 is raised to 9000, then cut to 5000. The initial size may not
// exceed the final maximum, so 8192 with a maximum of 1024 becomes 1024, and 65536 with no maximum
// becomes 0. A size of zero or less gives no option: with -5 and -1 the maximum stays -5, the
// initial size drops to -5, and the list gains nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddMemoryOptionsTest,
    testing::Values(
        MemoryCase{"NoMemoryKeys", 0, 0, kMax32, 0, 0, kMax32, {}, 0, 0},
        MemoryCase{"MaxAndInit",
                   1048576,
                   0,
                   kMax32,
                   65536,
                   0,
                   kMax32,
                   {L"-Xmx1048576k", L"-Xms65536k"},
                   1048576,
                   65536},
        MemoryCase{"MaxRaisedToLowerLimit", 1000, 4096, kMax32, 0, 0, kMax32, {L"-Xmx4096k"}, 4096, 0},
        MemoryCase{"MaxCutToUpperLimit", 900000, 0, 524288, 0, 0, kMax32, {L"-Xmx524288k"}, 524288, 0},
        MemoryCase{"InitAboveMaxGetsMax",
                   1024,
                   0,
                   kMax32,
                   8192,
                   0,
                   kMax32,
                   {L"-Xmx1024k", L"-Xms1024k"},
                   1024,
                   1024},
        MemoryCase{"InitRaisedToLowerLimit",
                   8192,
                   0,
                   kMax32,
                   10,
                   2048,
                   kMax32,
                   {L"-Xmx8192k", L"-Xms2048k"},
                   8192,
                   2048},
        MemoryCase{
            "InitCutToUpperLimit", 8192, 0, kMax32, 6000, 0, 4000, {L"-Xmx8192k", L"-Xms4000k"}, 8192, 4000},
        MemoryCase{"NoMaxMeansNoInit", 0, 0, kMax32, 65536, 0, kMax32, {}, 0, 0},
        MemoryCase{"LowerAboveUpperUpperWins", 0, 9000, 5000, 0, 0, kMax32, {L"-Xmx5000k"}, 5000, 0},
        MemoryCase{"NegativeLimitsGiveNothing", -5, -10, kMax32, -1, -2, kMax32, {}, -5, -5},
        MemoryCase{"LargestSizes",
                   kMax32,
                   kMax32,
                   kMax32,
                   kMax32,
                   kMax32,
                   kMax32,
                   {L"-Xmx2147483647k", L"-Xms2147483647k"},
                   kMax32,
                   kMax32}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

TEST(AddMemoryOptions, FreeAddressSpaceCapsWithoutOverflow) {
    // A 64-bit process's largest free block is far above 2^31 KiB: the cap stays at the largest 32-bit size.
    Properties properties;
    properties.setMemoryCheckLimits(true);
    // Both sizes start at the top of the 32-bit range, so a free block size narrowed to 32 bits
    // before the comparison could wrap and cut them wrongly.
    properties.setMaxMemory(kMax32);
    properties.setInitMemory(kMax32);
    properties.addMemoryOptions();
    EXPECT_EQ(properties.getJavaSystemProperties(),
              (std::vector<std::wstring>{L"-Xmx2147483647k", L"-Xms2147483647k"}));
}

TEST(AddMemoryOptions, FreeAddressSpaceCheckLeavesSmallSizesAlone) {
    Properties properties;
    properties.setMemoryCheckLimits(true);
    // This is 256 MiB, far less than the free block of a 64-bit process, so the size stays as it
    // is. No initial size is set, so no -Xms option follows.
    properties.setMaxMemory(262144);
    properties.addMemoryOptions();
    EXPECT_EQ(properties.getJavaSystemProperties(), (std::vector<std::wstring>{L"-Xmx262144k"}));
}

} // namespace
