/*
 * Makes and destroys an invisible-sized, disabled popup without a taskbar button; Windows requires
 * the creating thread to destroy it.
 */
#include "platform/Window.h"

#include <windows.h>

namespace platform {

WindowHandle createPlaceholderWindow() {
    return CreateWindowExW(WS_EX_TOOLWINDOW, L"EDIT", L"MovraDummy", WS_POPUP | WS_VISIBLE | WS_DISABLED, 0,
                           0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void destroyWindow(WindowHandle window) {
    DestroyWindow(static_cast<HWND>(window));
}

} // namespace platform
