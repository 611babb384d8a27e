#pragma once

// Linkage of the device library's interface. vrk's own sources define VRK_BUILDING_LIBRARY, so its functions
// and data are exported; every other translation unit imports them. On Windows imported data needs dllimport.

#if defined(_WIN32)
#if defined(VRK_BUILDING_LIBRARY)
#define QOM_API __declspec(dllexport)
#define QOM_DATA __declspec(dllexport)
#else
#define QOM_API __declspec(dllimport)
#define QOM_DATA __declspec(dllimport)
#endif
#else
#define QOM_API __attribute__((visibility("default")))
#define QOM_DATA __attribute__((visibility("default")))
#endif

// The additions to the interface, which a vendor's library may lack (callers find them at run time): exported as
// the rest, except from the build that stands for a library of the base interface alone (VRK_BASE_INTERFACE),
// which keeps them inside.
#if !defined(VRK_BASE_INTERFACE)
#define QOM_ADDITION QOM_API
#elif defined(_WIN32)
#define QOM_ADDITION
#else
#define QOM_ADDITION __attribute__((visibility("hidden")))
#endif

#if defined(__GNUC__)
#define QOM_PRINTF_FORMAT(formatIndex, firstArgument)                                                        \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define QOM_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

#ifdef __cplusplus
#define QOM_EXTERN_C_BEGIN extern "C" {
#define QOM_EXTERN_C_END }
#else
#define QOM_EXTERN_C_BEGIN
#define QOM_EXTERN_C_END
#endif
