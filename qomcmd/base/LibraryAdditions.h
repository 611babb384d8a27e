// The functions our device library adds to the interface (include/vrk/vrk.h, "Additions"). A vendor's library
// implements only the documented interface, so qomcmd never links against them: it looks each up in the
// loaded device library at run time and does without when it is missing.
#pragma once

#include "vrk/vrk.h"

// The address of the device library's exported function name, or null when the library has none.
void* findLibraryFunction(const char* name);

using InventoryRefusalReasonFunction = decltype(&qomGetInventoryRefusalReason);
using ScanLocalTotalFunction = decltype(&qomGetScanLocalTotal);
using HostPrivilegeReasonFunction = decltype(&qomGetHostPrivilegeReason);
using FinishTraceWithFunction = decltype(&qomFinishTraceWith);

// The additions qomcmd uses, each null when the library lacks it.
InventoryRefusalReasonFunction inventoryRefusalReasonFunction();
ScanLocalTotalFunction scanLocalTotalFunction();
HostPrivilegeReasonFunction hostPrivilegeReasonFunction();
FinishTraceWithFunction finishTraceWithFunction();

using FileFailureReasonFunction = decltype(&qomGetFileFailureReason);
FileFailureReasonFunction fileFailureReasonFunction();

using ListDevicesFunction = decltype(&qomListDevices);
using ListSectionsFunction = decltype(&qomListSections);
ListDevicesFunction listDevicesFunction();
ListSectionsFunction listSectionsFunction();
