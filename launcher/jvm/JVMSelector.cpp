// Choosing the VM: the configured VM library, else the configured Java home, else the best registered
// installation. Each source is a small step that either finds a VM or passes to the next.
#include "jvm/JVMSelector.h"

#include "config/Properties.h"
#include "config/Vocabulary.h"
#include "core/ErrorReporting.h"
#include "core/StringHelpers.h"
#include "jvm/JvmMessages.h"
#include "platform/FileSystem.h"
#include "platform/JavaLayout.h"

#include <algorithm>
#include <array>
#include <deque>

namespace {

// The registry keys read, in order; the two of Java 9 and later come after the older two, so every order
// among the older keys' candidates stays as it was.
struct RegistryLocation {
    std::wstring_view keyPath;
    std::wstring_view javaBundle;
    HomeLayout layout;
};
constexpr RegistryLocation kRegistryLocations[] = {
    {L"SOFTWARE\\JavaSoft\\Java Development Kit", vocab::kBundleSdk, HomeLayout::classic},
    {L"SOFTWARE\\JavaSoft\\Java Runtime Environment", vocab::kBundleJre, HomeLayout::classic},
    {L"SOFTWARE\\JavaSoft\\JDK", vocab::kBundleSdk, HomeLayout::modular},
    {L"SOFTWARE\\JavaSoft\\JRE", vocab::kBundleJre, HomeLayout::modular},
};

// The VM types a configured Java home is searched for, by VM-type setting, and the message when none is
// there. A setting not in the table searches as kDefaultHomeSearch.
struct HomeSearch {
    std::wstring_view setting;
    std::array<std::wstring_view, 2> vmTypes; // an empty second type: only the first is tried
    const wchar_t* notFound;
};
constexpr HomeSearch kHomeSearches[] = {
    {vocab::kVmTypeRequireServer, {vocab::kVmTypeServer, L""}, jvmmsg::kServerNotFoundForHome},
    {vocab::kVmTypeRequireClient, {vocab::kVmTypeClient, L""}, jvmmsg::kClientNotFoundForHome},
    {vocab::kVmTypePreferServer, {vocab::kVmTypeServer, vocab::kVmTypeClient}, jvmmsg::kNoneFoundForHome},
};
constexpr HomeSearch kDefaultHomeSearch{
    L"", {vocab::kVmTypeClient, vocab::kVmTypeServer}, jvmmsg::kNoneFoundForHome};

const HomeSearch& homeSearchFor(const std::wstring& binJvmDir) {
    const auto row = std::find_if(std::begin(kHomeSearches), std::end(kHomeSearches),
                                  [&](const HomeSearch& search) { return search.setting == binJvmDir; });
    return row == std::end(kHomeSearches) ? kDefaultHomeSearch : *row;
}

bool isJavaBundleRequired(const Properties& properties) {
    const std::wstring& bundle = properties.getDesiredJavaBundle();
    return bundle == vocab::kBundleRequireJre || bundle == vocab::kBundleRequireSdk;
}

// Whether the bundle code goes before the VM-type code in the comparable version: an explicit bundle
// preference outranks an explicit VM-type preference, an explicit preference outranks a default one.
bool isBundleCodeFirst(const Properties& properties) {
    return (properties.getCustomBinJvmDir().empty() && properties.getDesiredJavaBundle().empty()) ||
           isJavaBundleRequired(properties) ||
           (properties.isJavaBundlePreferred() && !properties.isBinJvmDirRequired());
}

// The candidate keeps its VM type and the path of its VM library.
void assignVmType(JVM& jvm, const std::wstring& binJvmDir) {
    jvm.setBinJvmDir(binJvmDir);
    jvm.setJvmPath(jvm.getJvmDllPath(binJvmDir));
}

// The server VM of an installation whose client VM keeps the registry place.
JVM makeServerTwin(const JVM& jvm) {
    JVM twin;
    twin.setJavaHomePath(jvm.getJavaHomePath());
    twin.setJavaBundle(jvm.getJavaBundle());
    twin.setVersion(jvm.getVersion());
    twin.setHomeLayout(jvm.getHomeLayout());
    assignVmType(twin, std::wstring(vocab::kVmTypeServer));
    return twin;
}

// The chosen records live until the process ends, past the selector and past exit-time clean-up, since the
// settings refer to them without owning them.
const JVM* keepForProcess(JVM jvm) {
    static auto* const chosen = new std::deque<JVM>;
    chosen->push_back(std::move(jvm));
    return &chosen->back();
}

} // namespace

const JVM* JVMSelector::getMostAppropriateJvm() {
    return guarded(HandlerForm::passing, jvmmsg::kMostAppropriateContext, [&] {
        if (std::optional<JVM> jvm = getJvmFromCustomJvmPath()) {
            return keepForProcess(std::move(*jvm));
        }
        if (std::optional<JVM> jvm = getJvmFromCustomJavaPath()) {
            return keepForProcess(std::move(*jvm));
        }
        return keepForProcess(getBestRegisteredJvm());
    });
}

std::optional<JVM> JVMSelector::getJvmFromCustomJvmPath() const {
    return guarded(HandlerForm::passing, jvmmsg::kCustomJvmPathContext, [&]() -> std::optional<JVM> {
        const std::wstring& path = m_properties.getCustomJvmPath();
        if (path.empty()) {
            return std::nullopt;
        }
        if (!fileExists(path)) {
            fail(jvmmsg::kJvmFileNotFound + path);
        }
        JVM jvm;
        jvm.setJvmPath(path);
        return jvm;
    });
}

std::optional<JVM> JVMSelector::getJvmFromCustomJavaPath() const {
    return guarded(HandlerForm::passing, jvmmsg::kCustomJavaPathContext, [&]() -> std::optional<JVM> {
        const std::wstring& home = m_properties.getCustomJavaHomePath();
        if (home.empty()) {
            return std::nullopt;
        }
        const HomeSearch& search = homeSearchFor(m_properties.getCustomBinJvmDir());
        for (const std::wstring_view vmType : search.vmTypes) {
            if (vmType.empty()) {
                continue;
            }
            if (std::optional<JVM> jvm = getJvmFromJavaHomePath(home, std::wstring(vmType))) {
                return jvm;
            }
        }
        fail(search.notFound + home);
    });
}

JVM JVMSelector::getBestRegisteredJvm() const {
    std::vector<JVM> jvms;
    locateJvms(jvms);
    separateClientServerJvms(jvms);
    determineVersions(jvms);
    removeUnacceptableVersions(jvms);
    if (jvms.empty()) {
        fail(jvmmsg::kNoAcceptableJvm);
    }
    // The first of the greatest comparable versions: an exact tie keeps the earlier candidate.
    const JVM* best = &jvms.front();
    for (const JVM& jvm : jvms) {
        if (best->getComparableVersion() < jvm.getComparableVersion()) {
            best = &jvm;
        }
    }
    return *best;
}

std::optional<JVM> JVMSelector::getJvmFromJavaHomePath(const std::wstring& javaHomePath,
                                                       const std::wstring& binJvmDir) const {
    return guarded(HandlerForm::passing, jvmmsg::kJavaHomePathContext, [&]() -> std::optional<JVM> {
        const std::wstring separator(1, platform::kPathSeparator);
        const std::wstring inHome = separator + std::wstring(platform::kVmFolderParent) + separator +
                                    binJvmDir + separator + std::wstring(platform::kJvmLibraryName);
        const std::wstring embeddedJreHome =
            javaHomePath + separator + std::wstring(platform::kEmbeddedJreFolder);
        for (const std::wstring& home : {javaHomePath, embeddedJreHome}) {
            if (fileExists(home + inHome)) {
                JVM jvm;
                jvm.setJvmPath(home + inHome);
                jvm.setJavaHomePath(home);
                return jvm;
            }
        }
        return std::nullopt;
    });
}

void JVMSelector::locateJvms(std::vector<JVM>& jvms) const {
    guarded(HandlerForm::passing, jvmmsg::kLocateContext, [&] {
        const WindowsRegistry registry(m_registry);
        for (const RegistryLocation& location : kRegistryLocations) {
            registry.getJvmPaths(std::wstring(location.keyPath), std::wstring(location.javaBundle), jvms,
                                 location.layout);
        }
    });
}

void JVMSelector::separateClientServerJvms(std::vector<JVM>& jvms) const {
    guarded(HandlerForm::passing, jvmmsg::kSeparateContext, [&] {
        const std::wstring client(vocab::kVmTypeClient);
        const std::wstring server(vocab::kVmTypeServer);
        std::vector<JVM> serverTwins;
        for (std::size_t index = jvms.size(); index-- > 0;) {
            JVM& jvm = jvms[index];
            const bool hasClient = jvm.jvmDllExists(client);
            const bool hasServer = jvm.jvmDllExists(server);
            if (hasClient && hasServer) {
                serverTwins.push_back(
                    guarded(HandlerForm::passing, nullptr, [&] { return makeServerTwin(jvm); }));
                assignVmType(jvm, client);
            } else if (hasClient) {
                assignVmType(jvm, client);
            } else if (hasServer) {
                assignVmType(jvm, server);
            } else {
                jvms.erase(jvms.begin() + static_cast<std::ptrdiff_t>(index));
            }
        }
        jvms.insert(jvms.end(), serverTwins.begin(), serverTwins.end());
    });
}

void JVMSelector::determineVersions(std::vector<JVM>& jvms) const {
    guarded(HandlerForm::passing, jvmmsg::kDetermineVersionsContext, [&] {
        const bool bundleFirst = isBundleCodeFirst(m_properties);
        const std::wstring& bundle = m_properties.getDesiredJavaBundle();
        const std::wstring& binJvmDir = m_properties.getCustomBinJvmDir();
        for (JVM& jvm : jvms) {
            if (!m_properties.isVersionAtLeastMin(jvm.getVersion()) ||
                !m_properties.isVersionAtMostMax(jvm.getVersion())) {
                jvm.setAcceptable(false);
            }
            jvm.setComparableVersion(JVM::getComparableVersion(jvm.getVersion()));
            if (bundleFirst) {
                jvm.adjustComparableVersionForBundle(bundle);
                jvm.adjustComparableVersionForBinJvmDir(binJvmDir);
            } else {
                jvm.adjustComparableVersionForBinJvmDir(binJvmDir);
                jvm.adjustComparableVersionForBundle(bundle);
            }
        }
    });
}

void JVMSelector::removeUnacceptableVersions(std::vector<JVM>& jvms) const {
    guarded(HandlerForm::passing, jvmmsg::kRemoveUnacceptableContext,
            [&] { std::erase_if(jvms, [](const JVM& jvm) { return !jvm.isAcceptable(); }); });
}
