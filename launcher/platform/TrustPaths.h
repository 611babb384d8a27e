#pragma once

#include "trust/TrustedFiles.h"

#include <optional>
#include <string>

// The launcher's paths (wide text) as the trust layer takes them, and back. Windows: the same UTF-16. Linux:
// UTF-8 with surrogateescape, as everywhere in the platform layer; a path holding a NUL or a lone surrogate
// names nothing.
namespace platform {

std::optional<trust::Path> trustPath(const std::wstring& path);
std::wstring fromTrustPath(const trust::Path& path);

} // namespace platform
