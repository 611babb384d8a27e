// Run-time lookup of the device library's additions (see LibraryAdditions.h).
#include "base/LibraryAdditions.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// A function of the documented interface, so its address lies in the device library that is loaded.
void* interfaceAnchor() {
    return reinterpret_cast<void*>(&qomApiGetHostPrivilege);
}

template <class Function> Function lookUp(const char* name) {
    return reinterpret_cast<Function>(findLibraryFunction(name));
}

} // namespace

void* findLibraryFunction(const char* name) {
#ifdef _WIN32
    HMODULE library = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(interfaceAnchor()), &library)) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(library, name));
#else
    Dl_info information{};
    if (dladdr(interfaceAnchor(), &information) == 0 || information.dli_fname == nullptr) {
        return nullptr;
    }
    void* library = dlopen(information.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return nullptr;
    }
    void* function = dlsym(library, name);
    dlclose(library);
    return function;
#endif
}

InventoryRefusalReasonFunction inventoryRefusalReasonFunction() {
    static const auto function = lookUp<InventoryRefusalReasonFunction>("qomGetInventoryRefusalReason");
    return function;
}

ScanLocalTotalFunction scanLocalTotalFunction() {
    static const auto function = lookUp<ScanLocalTotalFunction>("qomGetScanLocalTotal");
    return function;
}

HostPrivilegeReasonFunction hostPrivilegeReasonFunction() {
    static const auto function = lookUp<HostPrivilegeReasonFunction>("qomGetHostPrivilegeReason");
    return function;
}

FinishTraceWithFunction finishTraceWithFunction() {
    static const auto function = lookUp<FinishTraceWithFunction>("qomFinishTraceWith");
    return function;
}

FileFailureReasonFunction fileFailureReasonFunction() {
    static const auto function = lookUp<FileFailureReasonFunction>("qomGetFileFailureReason");
    return function;
}

ListDevicesFunction listDevicesFunction() {
    static const auto function = lookUp<ListDevicesFunction>("qomListDevices");
    return function;
}

ListSectionsFunction listSectionsFunction() {
    static const auto function = lookUp<ListSectionsFunction>("qomListSections");
    return function;
}
