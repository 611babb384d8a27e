// The availability rules of the subcommand records: whether the privilege level in effect offers a
// subcommand, read from the capabilities the library gives the target.
#pragma once

#include "base/Command.h"
#include "vrk/vrk.h"

#include <cstdint>

// Reads the optional target into a 128-byte field as the listing does: empty when absent; a value of 128
// characters or more is cut to 127 and counts as failed. Returns 0 when a whole target was read. Nothing is
// printed: the listing reads the target for every row it checks, and the handler reports a bad one once.
int readListingTarget(CommandContext* context, char* field);

// The privilege level that decides the listing: the target's drive privilege (its first member's for a turbo
// device), else the host privilege.
int privilegeForListing(CommandContext* context);

// Availability rule of the records that are always offered.
int alwaysAvailable(int privilege, CommandContext* context);

// The standard availability check: the capability that the library gives the target (empty when absent) at
// this privilege level, read from one field of the capabilities record.
int deviceCapability(int privilege, CommandContext* context, std::uint32_t QomCapabilities::*capability);

template <std::uint32_t QomCapabilities::*Capability>
int availableWhen(int privilege, CommandContext* context) {
    return deviceCapability(privilege, context, Capability);
}
