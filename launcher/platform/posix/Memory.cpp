// Linux memory facts: /proc/meminfo for the physical memory, /proc/self/maps for the address space.
#include "platform/Memory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

// The top of the user address space of x86-64 Linux (47-bit addresses).
constexpr std::uint64_t kUserAddressLimit = 0x800000000000ULL;

} // namespace

bool getMemoryStatus(MemoryStatus& status) {
    status = MemoryStatus{};
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    bool total = false, available = false;
    while (std::getline(meminfo, line)) {
        unsigned long long kib = 0;
        if (std::sscanf(line.c_str(), "MemTotal: %llu kB", &kib) == 1) {
            status.totalPhysical = kib * 1024;
            total = true;
        } else if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1) {
            status.availablePhysical = kib * 1024;
            available = true;
        }
    }
    return total && available;
}

AddressSpaceInfo getAddressSpaceInfo() {
    AddressSpaceInfo info;
    const long pageSize = sysconf(_SC_PAGESIZE);
    info.pageSize = pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 4096;
    info.maxApplicationAddress = kUserAddressLimit - 1;
    return info;
}

bool queryAddressRegion(std::uint64_t address, AddressRegion& region) {
    if (address >= kUserAddressLimit) {
        return false;
    }
    std::ifstream maps("/proc/self/maps");
    if (!maps) {
        return false;
    }
    // The mappings are listed in address order; the region is the mapping that holds the address, or the gap
    // from the address to the next mapping.
    std::uint64_t gapEnd = kUserAddressLimit;
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) != 2) {
            continue;
        }
        if (address < start) {
            // The last gap ends at the user address limit, not at the kernel's mappings above it.
            gapEnd = std::min<std::uint64_t>(start, kUserAddressLimit);
            break;
        }
        if (address < end) {
            region = AddressRegion{address, end - address, false};
            return true;
        }
    }
    region = AddressRegion{address, gapEnd - address, true};
    return true;
}

} // namespace platform
