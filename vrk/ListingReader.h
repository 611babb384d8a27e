#pragma once

// The listing's reading of one device: its text in the checked inventory, read in one forward pass into the
// records GetInfo, GetState and GetStatistics would give. Written once (ListingReaderKernel.inc) and built on
// each kernel of the parser, as the inventory check is; the listing reads on the kernel the check runs on.

#include "InventoryCheck.h"
#include "vrk/vrk.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <simdjson.h>
#include <string_view>

namespace vrk::listing {

// The operations whose answers a listing gives: GetInfo for the info section, GetState for the state,
// GetStatistics for the statistics.
enum Operation { kGetInfo, kGetState, kGetStatistics, kOperations };
inline constexpr const char* kOperationNames[kOperations] = {"GetInfo", "GetState", "GetStatistics"};

// What a device's text says beside its sections about the operations the listing answers.
struct DeviceRules {
    std::optional<int64_t> capability[kOperations]; // the device's own Capability for the operation
    uint32_t failure[kOperations] = {}; // the result the inventory asks the operation to fail with
    uint32_t lastDiagnostic = QOM_DIAGNOSTIC_NONE;
};

// The records to fill (null: not asked).
struct Records {
    QomGetInfoResult* info = nullptr;
    QomGetStateResult* state = nullptr;
    QomGetStatisticsResult* statistics = nullptr;
};

class DeviceReader {
public:
    virtual ~DeviceReader() = default;
    // Reads the parts of one device's text (kParserRoom readable bytes follow it) that the listing needs,
    // where the check found them: the sections asked for into their records (the fields it does not give
    // hold their defaults), and its rules for the listed operations. False when a part cannot be read.
    virtual bool read(std::string_view text, const TextExtent (&parts)[kListedParts], const Records& records,
                      DeviceRules& rules) = 0;
};

#define VRK_DECLARE_LISTING_KERNEL(kernel)                                                                   \
    namespace kernel {                                                                                       \
    std::unique_ptr<DeviceReader> newReader();                                                               \
    }
VRK_DECLARE_LISTING_KERNEL(fallback)
#if SIMDJSON_IMPLEMENTATION_HASWELL
VRK_DECLARE_LISTING_KERNEL(haswell)
#endif
#if SIMDJSON_IMPLEMENTATION_ICELAKE
VRK_DECLARE_LISTING_KERNEL(icelake)
#endif
#undef VRK_DECLARE_LISTING_KERNEL

} // namespace vrk::listing
