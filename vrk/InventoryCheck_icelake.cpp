// The inventory check and the listing's reader on simdjson's AVX-512 kernel, for the processors that have it
// (chosen at run time).

#define SIMDJSON_BUILTIN_IMPLEMENTATION icelake
// Inlined as the compiler sees fit, not forced: the standard library's templates (a pair, built empty on an
// error path) lie outside the kernel's target and cannot take the kernel's functions in.
#define simdjson_inline inline
#include "DeviceRecords.h"
#include "InventoryCheckParts.h"

#include <algorithm>

#if SIMDJSON_IMPLEMENTATION_ICELAKE
// Compiled for the kernel's instructions, as simdjson compiles the kernel itself.
SIMDJSON_TARGET_REGION(
    "avx512f,avx512dq,avx512cd,avx512bw,avx512vbmi,avx512vbmi2,avx512vl,avx2,bmi,pclmul,lzcnt,popcnt")
#include "InventoryCheckKernel.inc"
#include "ListingReaderKernel.inc"
SIMDJSON_UNTARGET_REGION
#endif
