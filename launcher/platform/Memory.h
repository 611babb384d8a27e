#pragma once

#include <cstdint>

// Physical memory and the process's address space.
namespace platform {

// Physical memory of the computer, in bytes.
struct MemoryStatus {
    std::uint64_t totalPhysical = 0;
    std::uint64_t availablePhysical = 0;
};

// Windows: GlobalMemoryStatusEx (ullTotalPhys, ullAvailPhys). Linux: MemTotal and MemAvailable of
// /proc/meminfo. False (and zeros) when it cannot be read.
bool getMemoryStatus(MemoryStatus& status);

// What GetSystemInfo tells about the address space.
struct AddressSpaceInfo {
    std::uint64_t pageSize = 0;
    std::uint64_t maxApplicationAddress = 0; // the highest address a region of the process can hold
};

// Windows: GetSystemInfo (dwPageSize, lpMaximumApplicationAddress). Linux: sysconf(_SC_PAGESIZE) and the top
// of the user address space (the last byte below 2^47).
AddressSpaceInfo getAddressSpaceInfo();

// One region of the address space, as VirtualQuery describes it.
struct AddressRegion {
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    bool isFree = false; // MEM_FREE: nothing is reserved or mapped there
};

// The region that holds address. Windows: VirtualQuery (the region from the address's page on). Linux: the
// mapping of /proc/self/maps that holds the address, or the gap between two mappings (free), from the address
// on. False when the address cannot be queried.
bool queryAddressRegion(std::uint64_t address, AddressRegion& region);

} // namespace platform
