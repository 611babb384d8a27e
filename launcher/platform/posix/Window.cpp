#include "platform/Window.h"

namespace platform {

// There is no window system to account for on Linux.
WindowHandle createPlaceholderWindow() {
    return nullptr;
}

void destroyWindow(WindowHandle) {}

} // namespace platform
