#pragma once

// The placeholder window that exists while the Java runtime's libraries load and the free address space is
// measured, so that what the window system takes of the address space is already taken then.
namespace platform {

// A window; null when none.
using WindowHandle = void*;

// Windows: a zero-sized, disabled tool window of class EDIT named MovraDummy. Linux: none. Null on failure.
WindowHandle createPlaceholderWindow();

// Windows: DestroyWindow. Linux: nothing.
void destroyWindow(WindowHandle window);

} // namespace platform
