// qomcmd's own result formatters for GetState (SAS-style and SATA), GetInfo and GetStatistics page 0x37.
// Each has the shape of a library result formatter: a new vector, or null when nvvNew fails.
#pragma once

#include "vrk/vrk.h"

#include <cstddef>

NameValueVector* formatStateSas(const void* record);
NameValueVector* formatStateSata(const void* record);
NameValueVector* formatInfo(const void* record);
NameValueVector* formatStatistics(const void* record);

// Whether GetState's layout shows the field at the byte offset of the record (a SAS-style or a SATA record):
// the rows and conditions formatStateSas and formatStateSata print by (a SATA drive's attribute set, the
// host's privilege), so what other outputs take from the record is what GetState shows of it.
bool stateShowsField(const void* record, bool sata, int hostPrivilege, std::size_t offset);
