// Windows memory facts: GlobalMemoryStatusEx, GetSystemInfo and VirtualQuery.
#include "platform/Memory.h"

// windows.h comes before the other system headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on

namespace platform {

bool getMemoryStatus(MemoryStatus& status) {
    status = MemoryStatus{};
    MEMORYSTATUSEX info{};
    info.dwLength = sizeof info;
    if (!GlobalMemoryStatusEx(&info)) {
        return false;
    }
    status.totalPhysical = info.ullTotalPhys;
    status.availablePhysical = info.ullAvailPhys;
    return true;
}

AddressSpaceInfo getAddressSpaceInfo() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return AddressSpaceInfo{info.dwPageSize,
                            reinterpret_cast<std::uintptr_t>(info.lpMaximumApplicationAddress)};
}

bool queryAddressRegion(std::uint64_t address, AddressRegion& region) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), &info,
                     sizeof info) == 0) {
        return false;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
    region = AddressRegion{base, info.RegionSize, info.State == MEM_FREE};
    return true;
}

} // namespace platform
