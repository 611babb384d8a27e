// qomcmd's own result formatters for GetState (SAS-style and SATA), GetInfo and GetStatistics page 0x37.
// Each has the shape of a library result formatter: a new vector, or null when nvvNew fails.
#pragma once

#include "vrk/vrk.h"

NameValueVector* formatStateSas(const void* record);
NameValueVector* formatStateSata(const void* record);
NameValueVector* formatInfo(const void* record);
NameValueVector* formatStatistics(const void* record);
