/*
 * Names the parts of a Java home on Linux and the folder that holds the installed ones.
 */
#include "platform/JavaLayout.h"

namespace platform {

const std::wstring_view kJvmLibraryName = L"libjvm.so";
const std::wstring_view kVmFolderParent = L"lib";
const std::wstring_view kJavaCompilerName = L"javac";
const std::wstring_view kJavaProgramName = L"java";

std::vector<std::wstring> installedJavaFolders() {
    return {L"/usr/lib/jvm"};
}

} // namespace platform
