// The reason behind an InventoryMissing or InventoryMalformed result, which the output alone does not give
// (ScanLocal then asks whether the user is root). The library says why, where it can (qomcmd never opens the
// inventory itself: it would read it differently, and a FIFO or a device in its place would stop the run).
#pragma once

#include "base/LibraryAdditions.h"

#include <cstdint>
#include <string>

// A diagnostic line for a result code of 7 or 8, else empty: the library's reason, or, from a library that
// cannot give one (reason null or without an answer), the inventory's path and the result.
std::string diagnoseInventory(std::uint32_t operationResult, InventoryRefusalReasonFunction reason);
// The same with the library's own reason function, when it has one; for InventoryWriteFailed, the library's
// reason for the write that failed (which file, which right), else empty.
std::string diagnoseInventory(std::uint32_t operationResult);
// Why the library could not write one of its own files (file: QOM_OWN_FILE_LOG or QOM_OWN_FILE_INVENTORY),
// from a library that can say; else empty.
std::string fileFailureReason(std::uint32_t file);
