// The reason behind an InventoryMissing or InventoryMalformed result, which the output alone does not give
// (ScanLocal then asks whether the user is root): the inventory's path and what is wrong with it.
#pragma once

#include <cstdint>
#include <string>

// A diagnostic line for a result code of 7 or 8, else empty. The inventory is the documented
// vrkinventory.json in the library's default path.
std::string diagnoseInventory(std::uint32_t operationResult);
