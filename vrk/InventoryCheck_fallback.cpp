// The inventory check on simdjson's portable kernel, for the processors that have none of the others.

#define SIMDJSON_BUILTIN_IMPLEMENTATION fallback
#include "InventoryCheckParts.h"

// The check itself, on this kernel.
#include "InventoryCheckKernel.inc"
