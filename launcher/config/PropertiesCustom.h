#pragma once

#include <string_view>

// Tells the launcher lines of the .lap file from its custom lines.
class PropertiesCustom {
public:
    // True when text begins with exactly "movra" (case-sensitive; the dot is not part of the test).
    static bool isLauncherProperty(std::wstring_view text);
};
