// Physical memory and the address-space regions, on the real system.
#include "platform/Memory.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The checks use relations that hold on any machine, since real sizes vary: available memory
// against total, an address in use against its region, and the sum of free regions against the
// address limit. The last test steps through the regions by adding each size to its base.
TEST(MemoryStatus, TotalAndAvailable) {
    platform::MemoryStatus status;
    ASSERT_TRUE(platform::getMemoryStatus(status));
    EXPECT_GT(status.totalPhysical, 0u);
    EXPECT_GT(status.availablePhysical, 0u);
    EXPECT_LE(status.availablePhysical, status.totalPhysical);
}

TEST(AddressSpace, PageSizeAndLimit) {
    const platform::AddressSpaceInfo info = platform::getAddressSpaceInfo();
    EXPECT_GE(info.pageSize, 4096u);
    // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, while 6144 & 6143 is
    // 4096.
    EXPECT_EQ(info.pageSize & (info.pageSize - 1), 0u);
    int local = 0;
    EXPECT_GT(info.maxApplicationAddress, reinterpret_cast<std::uintptr_t>(&local));
}

TEST(AddressSpace, UsedMemoryIsNotFree) {
    std::vector<char> block(1 << 20);
    // One address lies in the vector's heap buffer, the other on the stack.
    for (const std::uint64_t address :
         {reinterpret_cast<std::uint64_t>(block.data()), reinterpret_cast<std::uint64_t>(&block)}) {
        platform::AddressRegion region;
        ASSERT_TRUE(platform::queryAddressRegion(address, region));
        EXPECT_FALSE(region.isFree);
        EXPECT_LE(region.base, address);
        EXPECT_GT(region.base + region.size, address);
    }
}

// The walk that measures the free address space: region after region from address 0 up to the limit.
TEST(AddressSpace, RegionsCoverTheSpaceAndSomeAreFree) {
    const platform::AddressSpaceInfo info = platform::getAddressSpaceInfo();
    std::uint64_t address = 0;
    std::uint64_t free = 0;
    std::uint64_t largest = 0;
    std::size_t regions = 0;
    // The cap ends the walk should regions stop advancing.
    while (address < info.maxApplicationAddress && regions < 1000000) {
        platform::AddressRegion region;
        if (!platform::queryAddressRegion(address, region)) {
            // An address that cannot be queried is passed one page at a time and not counted.
            address += info.pageSize;
            continue;
        }
        ++regions;
        ASSERT_LE(region.base, address);
        ASSERT_GT(region.size, 0u);
        if (region.isFree) {
            free += region.size;
            largest = std::max(largest, region.size);
        }
        address = region.base + region.size;
    }
    EXPECT_GT(regions, 1u);
    EXPECT_GT(largest, 0u);
    EXPECT_LE(largest, free);
    EXPECT_LT(free, info.maxApplicationAddress + 1);
}

} // namespace
