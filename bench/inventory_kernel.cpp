// Prints the kernel the device library's inventory check runs on here (icelake, haswell or the portable
// fallback), as the library chooses it from simdjson's pick for this processor; bench/qomcmd-scale shows it.
#include "InventoryKernel.h"

#include <cstdio>
#include <simdjson.h>
#include <string>

int main() {
    const std::string simdjsonKernel = simdjson::get_active_implementation()->name();
    const std::string kernel(vrk::inventoryKernelFor(simdjsonKernel));
    std::printf("%s\n", kernel.c_str());
    return 0;
}
