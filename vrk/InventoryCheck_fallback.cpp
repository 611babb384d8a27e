// The inventory check and the listing's reader on simdjson's portable kernel, for the processors that have
// none of the others.

#define SIMDJSON_BUILTIN_IMPLEMENTATION fallback
#include "DeviceRecords.h"
#include "InventoryCheckParts.h"

#include <algorithm>

// The check and the reader themselves, on this kernel.
#include "InventoryCheckKernel.inc"
#include "ListingReaderKernel.inc"
