#pragma once

// No exception leaves the library: the entry points that work with the inventory or with C++ containers run
// their bodies through these guards, which turn an exception into a result.

#include "vrk/vrk.h"

#include <new>

namespace vrk {

// The body's OperationResult; OutOfMemory or Failure when it throws.
template <typename Body> uint32_t guardedCode(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return QOM_RESULT_OUT_OF_MEMORY;
    } catch (...) {
        return QOM_RESULT_FAILURE;
    }
}

// The body's value, or fallback when it throws.
template <typename Body, typename Value> Value guardedValue(Body body, Value fallback) {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

} // namespace vrk
