#include "platform/JavaLayout.h"

namespace platform {

const std::wstring_view kJvmLibraryName = L"jvm.dll";
const std::wstring_view kVmFolderParent = L"bin";

} // namespace platform
