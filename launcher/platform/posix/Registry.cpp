// Linux has no registry: no key opens, and the Java homes are found by the folder scan instead.
#include "platform/Registry.h"

namespace platform {

struct OpenRegistryKey {};

void RegistryKeyCloser::operator()(OpenRegistryKey* key) const {
    delete key;
}

RegistryKey openKey(RegistryRoot, const std::wstring&) {
    return nullptr;
}

bool enumerateSubkey(OpenRegistryKey&, std::uint32_t, std::size_t, std::wstring&) {
    return false;
}

bool queryValue(OpenRegistryKey&, const std::wstring&, std::size_t, std::wstring&) {
    return false;
}

} // namespace platform
