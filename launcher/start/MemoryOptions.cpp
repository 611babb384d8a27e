#include "config/Properties.h"
#include "start/OptionAssembly.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr std::int32_t kNoLimit = INT32_MAX;
// Room left beside the heap in the largest free block, for the VM's own code and data.
constexpr std::int64_t kReservedBesideHeapKb = 204800;

// The heap cap the free address space allows: the largest free block less the reserve, never above the
// largest 32-bit count. Below the reserve it is negative, which gives no heap options at all.
std::int32_t getAddressSpaceLimitKb() {
    const std::uint64_t freeKb = std::min<std::uint64_t>(getLargestFreeBlockKb(), INT64_MAX);
    const std::int64_t limit = static_cast<std::int64_t>(freeKb) - kReservedBesideHeapKb;
    return static_cast<std::int32_t>(std::min<std::int64_t>(limit, kNoLimit));
}

std::wstring heapOption(const wchar_t* name, std::int32_t kib) {
    return name + std::to_wstring(kib) + L"k";
}

} // namespace

void Properties::addMemoryOptions() {
    const std::int32_t limit = m_memoryCheckLimits ? getAddressSpaceLimitKb() : kNoLimit;

    std::int32_t max = std::max(m_maxMemory, m_maxMemoryLowerLimit);
    max = std::min(max, m_maxMemoryUpperLimit);
    max = std::min(max, limit);
    m_maxMemory = max;
    if (max > 0) {
        addJavaSystemProperty(heapOption(L"-Xmx", max));
    }

    std::int32_t init = std::max(m_initMemory, m_initMemoryLowerLimit);
    init = std::min(init, m_initMemoryUpperLimit);
    init = std::min(init, max);
    m_initMemory = init;
    if (init > 0) {
        addJavaSystemProperty(heapOption(L"-Xms", init));
    }
}
