#include "platform/JavaLayout.h"

namespace platform {

const std::wstring_view kJvmLibraryName = L"libjvm.so";
const std::wstring_view kVmFolderParent = L"lib";

} // namespace platform
