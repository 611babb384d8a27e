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

// A heap size raised to its lower limit, then cut to its upper limit and to cap.
std::int32_t boundedHeapKb(std::int32_t size, std::int32_t lower, std::int32_t upper, std::int32_t cap) {
    return std::min({std::max(size, lower), upper, cap});
}

std::wstring heapOption(const wchar_t* name, std::int32_t kib) {
    return name + std::to_wstring(kib) + L"k";
}

} // namespace

void Properties::addMemoryOptions() {
    const std::int32_t limit = m_memoryCheckLimits ? getAddressSpaceLimitKb() : kNoLimit;

    m_maxMemory = boundedHeapKb(m_maxMemory, m_maxMemoryLowerLimit, m_maxMemoryUpperLimit, limit);
    if (m_maxMemory > 0) {
        addJavaSystemProperty(heapOption(L"-Xmx", m_maxMemory));
    }
    m_initMemory = boundedHeapKb(m_initMemory, m_initMemoryLowerLimit, m_initMemoryUpperLimit, m_maxMemory);
    if (m_initMemory > 0) {
        addJavaSystemProperty(heapOption(L"-Xms", m_initMemory));
    }
}
