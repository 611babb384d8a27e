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

// Makes durable the bytes of a file that another process wrote, checked and opened for reading as checked
// (Folder::openFile; info is what the check found). Linux syncs the checked descriptor. Windows flushes only
// through a handle with write access, which the checked handle's sharing keeps out: it lets that handle go,
// opens the name in the held folder for writing (clearing the read-only mark the VM gives its archives) and
// flushes it when it is the same file. False when the bytes are not known durable.
bool syncCheckedFile(const trust::Folder& folder, const trust::Path& name, trust::Handle& checked,
                     const trust::Info& info);

} // namespace platform
