// One candidate VM: its paths, its ranking key and its text form.
#include "config/JVM.h"

#include "base/ErrorReporting.h"
#include "base/StringHelpers.h"
#include "config/ConfigMessages.h"
#include "config/Vocabulary.h"
#include "platform/FileSystem.h"
#include "platform/JavaLayout.h"

#include <string_view>

namespace {

constexpr std::wstring_view kVersionSeparators = L"._";
constexpr std::size_t kVersionComponents = 4;
constexpr std::size_t kComponentWidth = 3;

// A ranking code's row: the setting and the codes it gives the two kinds of candidate.
struct CodeRow {
    std::wstring_view setting;
    unsigned firstKindCode;
    unsigned secondKindCode;
};

// Bundle codes: first kind "sdk", second kind "jre".
constexpr CodeRow kBundleCodes[] = {
    {vocab::kBundleRequireSdk, 3, 0}, {vocab::kBundlePreferSdk, 2, 1},
    {vocab::kBundlePreferJre, 1, 2},  {L"", 1, 2},
    {vocab::kBundleRequireJre, 0, 3},
};

// VM-type codes: first kind "client", second kind "server".
constexpr CodeRow kBinJvmDirCodes[] = {
    {vocab::kVmTypeRequireClient, 3, 0}, {vocab::kVmTypePreferClient, 2, 1},  {L"", 2, 1},
    {vocab::kVmTypePreferServer, 1, 2},  {vocab::kVmTypeRequireServer, 0, 3},
};

// The code the setting gives a candidate of the first or second kind; fails with wrongSetting when the
// setting is not in the table.
template <std::size_t N>
unsigned codeFor(const CodeRow (&table)[N], const std::wstring& setting, bool firstKind,
                 const wchar_t* wrongSetting) {
    for (const CodeRow& row : table) {
        if (row.setting == setting) {
            return firstKind ? row.firstKindCode : row.secondKindCode;
        }
    }
    fail(wrongSetting);
}

std::wstring codeText(wchar_t letter, unsigned code) {
    return std::wstring(1, letter) + std::to_wstring(code) + L".";
}

std::wstring separator() {
    return std::wstring(1, platform::kPathSeparator);
}

} // namespace

const std::wstring& JVM::getJrePath() {
    return guarded(HandlerForm::passing, configmsg::kJrePathContext, [&]() -> const std::wstring& {
        if (!m_jrePath.empty()) {
            return m_jrePath;
        }
        const std::wstring vmParent = separator() + std::wstring(platform::kVmFolderParent) + separator();
        if (m_javaBundle == vocab::kBundleJre ||
            (m_javaBundle == vocab::kBundleSdk && m_homeLayout == HomeLayout::modular)) {
            m_jrePath = m_javaHomePath + vmParent;
        } else if (m_javaBundle == vocab::kBundleSdk) {
            m_jrePath = m_javaHomePath + separator() + std::wstring(platform::kEmbeddedJreFolder) + vmParent;
        } else {
            fail(configmsg::kJrePathUnknownHome);
        }
        return m_jrePath;
    });
}

std::wstring JVM::getJvmDllPath(const std::wstring& binJvmDir) {
    return guarded(HandlerForm::passing, configmsg::kJvmDllPathContext, [&] {
        return getJrePath() + binJvmDir + separator() + std::wstring(platform::kJvmLibraryName);
    });
}

bool JVM::jvmDllExists(const std::wstring& binJvmDir) {
    return guarded(HandlerForm::passing, configmsg::kJvmDllExistsContext,
                   [&] { return fileExists(getJvmDllPath(binJvmDir)); });
}

std::wstring JVM::getComparableVersion(const std::wstring& version) {
    return guarded(HandlerForm::passing, configmsg::kComparableVersionContext, [&] {
        std::wstring comparable;
        std::size_t components = 0;
        std::size_t position = version.find_first_not_of(kVersionSeparators);
        while (components < kVersionComponents && position != std::wstring::npos) {
            const std::size_t end = version.find_first_of(kVersionSeparators, position);
            const std::wstring token = version.substr(position, end - position);
            if (token.size() < kComponentWidth) {
                comparable.append(kComponentWidth - token.size(), L'0');
            }
            comparable += token + L".";
            ++components;
            position = version.find_first_not_of(kVersionSeparators, end);
        }
        for (; components < kVersionComponents; ++components) {
            comparable += L"000.";
        }
        return comparable;
    });
}

void JVM::adjustComparableVersionForBundle(const std::wstring& desiredJavaBundle) {
    guarded(HandlerForm::passing, configmsg::kBundleContext, [&] {
        if (m_javaBundle != vocab::kBundleSdk && m_javaBundle != vocab::kBundleJre) {
            fail(configmsg::kBundleNotSet);
        }
        const unsigned code = codeFor(kBundleCodes, desiredJavaBundle, m_javaBundle == vocab::kBundleSdk,
                                      configmsg::kBundleSettingWrong);
        if (code == 0) {
            m_acceptable = false;
        }
        m_comparableVersion += codeText(L'B', code);
    });
}

void JVM::adjustComparableVersionForBinJvmDir(const std::wstring& customBinJvmDir) {
    guarded(HandlerForm::passing, configmsg::kBinJvmDirContext, [&] {
        if (m_binJvmDir != vocab::kVmTypeClient && m_binJvmDir != vocab::kVmTypeServer) {
            fail(configmsg::kBinJvmDirNotSet);
        }
        const unsigned code = codeFor(kBinJvmDirCodes, customBinJvmDir, m_binJvmDir == vocab::kVmTypeClient,
                                      configmsg::kBinJvmDirSettingWrong);
        if (code == 0) {
            m_acceptable = false;
        }
        m_comparableVersion += codeText(L'D', code);
    });
}

std::wstring JVM::getLibrarySearchDir() const {
    const std::size_t vmFolderEnd = m_jvmPath.find_last_of(platform::kPathSeparators);
    if (vmFolderEnd == std::wstring::npos || vmFolderEnd == 0) {
        return {};
    }
    const std::size_t parentEnd = m_jvmPath.find_last_of(platform::kPathSeparators, vmFolderEnd - 1);
    if (parentEnd == std::wstring::npos || parentEnd == 0) {
        return {};
    }
    const std::wstring dir = m_jvmPath.substr(0, parentEnd);
    return fileExists(dir) ? dir : std::wstring();
}

std::wstring JVM::toString() const {
    return L"m_jvmPath=" + m_jvmPath + L",m_javaBundle=" + m_javaBundle + L",m_binJvmDir=" + m_binJvmDir +
           L",m_comparableVersion=" + m_comparableVersion + L",m_javaHomePath=" + m_javaHomePath +
           L",m_version=" + m_version + L",m_jrePath=" + m_jrePath + L",m_acceptable=" +
           (m_acceptable ? L"true" : L"false");
}
