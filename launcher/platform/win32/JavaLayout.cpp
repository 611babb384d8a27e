#include "platform/JavaLayout.h"

#include "platform/Process.h"

namespace platform {

const std::wstring_view kJvmLibraryName = L"jvm.dll";
const std::wstring_view kVmFolderParent = L"bin";
const std::wstring_view kJavaCompilerName = L"javac.exe";
const std::wstring_view kJavaProgramName = L"java.exe";

namespace {

// The folders below Program Files where vendors' installers and zip installs put their Java homes.
constexpr std::wstring_view kVendorFolders[] = {
    L"Java", L"Eclipse Adoptium", L"Microsoft", L"Zulu", L"BellSoft", L"Amazon Corretto", L"Semeru",
};

} // namespace

std::vector<std::wstring> installedJavaFolders() {
    const std::wstring programFiles = getEnvironmentVariable(L"ProgramFiles");
    std::vector<std::wstring> folders;
    if (programFiles.empty()) {
        return folders;
    }
    for (const std::wstring_view vendor : kVendorFolders) {
        folders.push_back(programFiles + L"\\" + std::wstring(vendor));
    }
    return folders;
}

} // namespace platform
