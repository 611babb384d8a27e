#pragma once

// Which of the inventory check's kernels runs: the one named as the kernel simdjson picks for this processor
// (its first structural pass runs there; SIMDJSON_FORCE_IMPLEMENTATION may name another), else the portable
// one. Read by the library and by the benchmarks, which print it.

#include <string_view>

namespace vrk {

// The kernels the check is built for, the best first; the last is the portable one.
inline constexpr std::string_view kInventoryKernels[] = {"icelake", "haswell", "fallback"};

// The kernel of the check for simdjson's kernel of this name.
inline std::string_view inventoryKernelFor(std::string_view simdjsonKernel) {
    for (std::string_view kernel : kInventoryKernels) {
        if (kernel == simdjsonKernel) {
            return kernel;
        }
    }
    return kInventoryKernels[std::size(kInventoryKernels) - 1];
}

} // namespace vrk
