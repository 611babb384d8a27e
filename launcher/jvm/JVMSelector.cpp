// Choosing the VM: the configured VM library, else the configured Java home, else the best registered
// installation. Each source is a small step that either finds a VM or passes to the next.
#include "jvm/JVMSelector.h"

#include "base/DebugTrace.h"
#include "base/ErrorReporting.h"
#include "base/StringHelpers.h"
#include "config/Properties.h"
#include "config/Vocabulary.h"
#include "jvm/InstalledJavaFolders.h"
#include "jvm/JvmMessages.h"
#include "jvm/SelectionTrace.h"
#include "platform/FileSystem.h"
#include "platform/JavaLayout.h"

#include <algorithm>
#include <array>
#include <deque>

namespace {

// The JavaSoft keys that Oracle's installers write, in the order they are read; the two of Java 9 and later
// come after the older two, so every order among the older keys' candidates stays as it was.
struct JavaSoftLocation {
    std::wstring_view keyPath;
    std::wstring_view javaBundle;
    HomeLayout layout;
};
constexpr JavaSoftLocation kJavaSoftLocations[] = {
    {L"SOFTWARE\\JavaSoft\\Java Development Kit", vocab::kBundleSdk, HomeLayout::classic},
    {L"SOFTWARE\\JavaSoft\\Java Runtime Environment", vocab::kBundleJre, HomeLayout::classic},
    {L"SOFTWARE\\JavaSoft\\JDK", vocab::kBundleSdk, HomeLayout::modular},
    {L"SOFTWARE\\JavaSoft\\JRE", vocab::kBundleJre, HomeLayout::modular},
};

// The keys other vendors' installers write. Each subkey is one installation; its home is the value homeValue
// of the key homeSubkey below it. Where the subkey names a version, the row gives the bundle; where it names
// a product (Zulu), the home's release file gives version and bundle.
struct VendorLocation {
    std::wstring_view keyPath;
    std::wstring_view javaBundle; // empty: the subkey names a product, not a version
    std::wstring_view homeSubkey;
    std::wstring_view homeValue;
};
constexpr std::wstring_view kMsiHotspot = L"\\hotspot\\MSI";
constexpr VendorLocation kVendorLocations[] = {
    {L"SOFTWARE\\Eclipse Adoptium\\JDK", vocab::kBundleSdk, kMsiHotspot, L"Path"},
    {L"SOFTWARE\\Eclipse Adoptium\\JRE", vocab::kBundleJre, kMsiHotspot, L"Path"},
    {L"SOFTWARE\\Eclipse Foundation\\JDK", vocab::kBundleSdk, kMsiHotspot, L"Path"},
    {L"SOFTWARE\\Eclipse Foundation\\JRE", vocab::kBundleJre, kMsiHotspot, L"Path"},
    {L"SOFTWARE\\AdoptOpenJDK\\JDK", vocab::kBundleSdk, kMsiHotspot, L"Path"},
    {L"SOFTWARE\\AdoptOpenJDK\\JRE", vocab::kBundleJre, kMsiHotspot, L"Path"},
    {L"SOFTWARE\\Microsoft\\JDK", vocab::kBundleSdk, kMsiHotspot, L"Path"},
    {L"SOFTWARE\\Microsoft\\JRE", vocab::kBundleJre, kMsiHotspot, L"Path"},
    {L"SOFTWARE\\Azul Systems\\Zulu", L"", L"", L"InstallationPath"},
    {L"SOFTWARE\\Semeru\\JDK", vocab::kBundleSdk, L"\\openj9\\MSI", L"Path"},
    {L"SOFTWARE\\Semeru\\JRE", vocab::kBundleJre, L"\\openj9\\MSI", L"Path"},
};

std::wstring sourceName(RegistryRoot root, std::wstring_view keyPath) {
    return (root == RegistryRoot::currentUser ? jvmmsg::kSourceCurrentUser : jvmmsg::kSourceLocalMachine) +
           std::wstring(keyPath);
}

bool isSeparator(wchar_t c) {
    return std::wstring_view(platform::kPathSeparators).find(c) != std::wstring_view::npos;
}

// A home as an added source names it: installers write it with a final separator, which is dropped so that
// its VM library path matches the one a folder scan gives.
std::wstring withoutFinalSeparators(std::wstring home) {
    while (home.size() > 1 && isSeparator(home.back())) {
        home.pop_back();
    }
    return home;
}

// The layout of a home found by an added source: the Java 9+ layout, except a development kit that still
// holds a "jre" folder (Java 8 and older).
HomeLayout layoutOfHome(const std::wstring& home, std::wstring_view javaBundle) {
    const bool embeddedJre =
        fileExists(home + platform::kPathSeparator + std::wstring(platform::kEmbeddedJreFolder));
    return javaBundle == vocab::kBundleSdk && embeddedJre ? HomeLayout::classic : HomeLayout::modular;
}

JVM addedCandidate(const std::wstring& source, const std::wstring& home, const std::wstring& version,
                   std::wstring_view javaBundle) {
    JVM jvm;
    jvm.setSource(source);
    jvm.setJavaHomePath(home);
    jvm.setVersion(version);
    jvm.setJavaBundle(std::wstring(javaBundle));
    jvm.setHomeLayout(layoutOfHome(home, javaBundle));
    return jvm;
}

std::wstring_view bundleOf(const InstalledJavaHome& home) {
    return home.developmentKit ? vocab::kBundleSdk : vocab::kBundleJre;
}

// The version of a home that an added source names: its release file's when it has one, since vendors name
// their keys by installer version (8.0.392.8 for the Java 1.8.0_392), else the name the source gives.
std::wstring versionOfHome(const std::wstring& home, const std::wstring& named) {
    const std::optional<InstalledJavaHome> described = describeJavaHome(home);
    return described ? described->version : named;
}

// The added sources, each a small step that appends what it finds. The machine's JavaSoft keys keep the
// versions their subkeys name; the current user's take the release file's, as every added source does.
void javaSoftCandidates(const WindowsRegistry& registry, RegistryRoot root, std::vector<JVM>& jvms) {
    for (const JavaSoftLocation& location : kJavaSoftLocations) {
        const std::size_t first = jvms.size();
        registry.getJvmPaths(std::wstring(location.keyPath), std::wstring(location.javaBundle), jvms,
                             location.layout, root);
        for (std::size_t i = first; i < jvms.size(); ++i) {
            jvms[i].setSource(sourceName(root, location.keyPath));
            if (root != RegistryRoot::localMachine) {
                jvms[i].setVersion(versionOfHome(jvms[i].getJavaHomePath(), jvms[i].getVersion()));
            }
        }
    }
}

void vendorCandidates(const WindowsRegistry& registry, RegistryRoot root, std::vector<JVM>& jvms) {
    for (const VendorLocation& location : kVendorLocations) {
        const std::wstring source = sourceName(root, location.keyPath);
        for (const RegisteredHome& registered : registry.getRegisteredHomes(
                 root, std::wstring(location.keyPath), location.homeSubkey, location.homeValue)) {
            const std::wstring home = withoutFinalSeparators(registered.javaHome);
            if (!location.javaBundle.empty()) {
                jvms.push_back(addedCandidate(source, home, versionOfHome(home, registered.subkeyName),
                                              location.javaBundle));
            } else if (const std::optional<InstalledJavaHome> described = describeJavaHome(home)) {
                jvms.push_back(addedCandidate(source, home, described->version, bundleOf(*described)));
            }
        }
    }
}

void folderCandidates(const std::vector<std::wstring>& folders, std::vector<JVM>& jvms) {
    for (const std::wstring& folder : folders) {
        for (const InstalledJavaHome& home : listInstalledJavaHomes(folder)) {
            jvms.push_back(addedCandidate(folder, home.path, home.version, bundleOf(home)));
        }
    }
}

// A VM library path in the form in which two paths of one file compare equal: lower-cased where the file
// system ignores case, each run of separators one separator.
std::wstring vmIdentity(const std::wstring& jvmPath) {
    std::wstring identity;
    for (const wchar_t c : jvmPath) {
        if (isSeparator(c)) {
            if (identity.empty() || identity.back() != platform::kPathSeparator) {
                identity.push_back(platform::kPathSeparator);
            }
        } else {
            identity.push_back(c);
        }
    }
    return platform::kFileNamesIgnoreCase ? lowerCaseAsciiLetters(identity) : identity;
}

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
    twin.setSource(jvm.getSource());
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

// Appends to jvms each added candidate whose VM library no acceptable candidate of another source holds yet
// (a twin refused by the limits leaves the candidate its own chance); returns the trace lines of those left
// out. The candidates' versions are determined.
std::vector<std::wstring> appendNewVms(std::vector<JVM>& jvms, std::vector<JVM> added) {
    std::vector<std::wstring> duplicates;
    for (JVM& jvm : added) {
        const auto earlier = std::find_if(jvms.begin(), jvms.end(), [&](const JVM& other) {
            return other.isAcceptable() && other.getSource() != jvm.getSource() &&
                   vmIdentity(other.getJvmPath()) == vmIdentity(jvm.getJvmPath());
        });
        if (earlier == jvms.end()) {
            jvms.push_back(std::move(jvm));
        } else {
            duplicates.push_back(
                selectiontrace::candidateLine(jvm, selectiontrace::duplicateVerdict(*earlier)));
        }
    }
    return duplicates;
}

// No installed VM fits: the failure, offering the download page when one is configured.
[[noreturn]] void failNoAcceptableJvm(const std::wstring& downloadUrl) {
    if (!downloadUrl.empty()) {
        failOfferingPage(jvmmsg::kNoAcceptableJvm, downloadUrl);
    }
    fail(jvmmsg::kNoAcceptableJvm);
}

} // namespace

const JVM* JVMSelector::getMostAppropriateJvm() {
    return guarded(HandlerForm::passing, jvmmsg::kMostAppropriateContext, [&] {
        // A VM that a setting names needs no explanation: the trace's first line names it.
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
    std::vector<JVM> missingVm;
    std::vector<JVM> jvms;
    locateJvms(jvms);
    separateClientServerJvms(jvms, &missingVm);
    // The added sources are separated on their own, so the JavaSoft keys' list stays exactly theirs and
    // leads.
    std::vector<JVM> added;
    locateAddedJvms(added);
    separateClientServerJvms(added, &missingVm);
    determineVersions(jvms);
    determineVersions(added);
    const std::vector<std::wstring> duplicates = appendNewVms(jvms, std::move(added));
    std::vector<std::wstring> trace;
    for (const JVM& jvm : jvms) {
        trace.push_back(
            selectiontrace::candidateLine(jvm, selectiontrace::rankingVerdict(jvm, m_properties)));
    }
    trace.insert(trace.end(), duplicates.begin(), duplicates.end());
    for (const JVM& jvm : missingVm) {
        trace.push_back(selectiontrace::candidateLine(jvm, selectiontrace::missingVmVerdict(jvm)));
    }
    removeUnacceptableVersions(jvms);
    if (jvms.empty()) {
        trace.push_back(selectiontrace::noChoiceLine());
        traceFailedChoice(std::move(trace));
        failNoAcceptableJvm(m_properties.getJavaDownloadUrl());
    }
    // The first of the greatest comparable versions: an exact tie keeps the earlier candidate.
    const JVM* best = &jvms.front();
    for (const JVM& jvm : jvms) {
        if (best->getComparableVersion() < jvm.getComparableVersion()) {
            best = &jvm;
        }
    }
    JVM chosen = *best;
    trace.push_back(selectiontrace::choiceLine(chosen));
    chosen.setSelectionTrace(std::move(trace));
    return chosen;
}

void JVMSelector::traceFailedChoice(std::vector<std::wstring> lines) const {
    std::wstring file = m_properties.getDebugFile();
    if (file.empty()) {
        return;
    }
    // A relative name is taken where the launch would write it: in the working folder when one is set.
    const std::wstring& workingDir = m_properties.getWorkingDir();
    if (!workingDir.empty() && platform::isRelativePath(file)) {
        file = workingDir + platform::kPathSeparator + file;
    }
    for (const std::wstring& line : lines) {
        writeDebugLine(file, line);
    }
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
    guarded(HandlerForm::passing, jvmmsg::kLocateContext,
            [&] { javaSoftCandidates(WindowsRegistry(m_registry), RegistryRoot::localMachine, jvms); });
}

void JVMSelector::locateAddedJvms(std::vector<JVM>& jvms) const {
    guarded(HandlerForm::passing, jvmmsg::kLocateContext, [&] {
        const WindowsRegistry registry(m_registry);
        using AddedSource =
            void (*)(const WindowsRegistry&, const std::vector<std::wstring>&, std::vector<JVM>&);
        constexpr AddedSource kAddedSources[] = {
            [](const WindowsRegistry& r, const std::vector<std::wstring>&, std::vector<JVM>& found) {
                vendorCandidates(r, RegistryRoot::localMachine, found);
            },
            [](const WindowsRegistry& r, const std::vector<std::wstring>&, std::vector<JVM>& found) {
                javaSoftCandidates(r, RegistryRoot::currentUser, found);
            },
            [](const WindowsRegistry& r, const std::vector<std::wstring>&, std::vector<JVM>& found) {
                vendorCandidates(r, RegistryRoot::currentUser, found);
            },
            [](const WindowsRegistry&, const std::vector<std::wstring>& folders, std::vector<JVM>& found) {
                folderCandidates(folders, found);
            },
        };
        for (const AddedSource source : kAddedSources) {
            source(registry, m_javaFolders, jvms);
        }
    });
}

void JVMSelector::separateClientServerJvms(std::vector<JVM>& jvms, std::vector<JVM>* dropped) const {
    guarded(HandlerForm::passing, jvmmsg::kSeparateContext, [&] {
        const std::wstring client(vocab::kVmTypeClient);
        const std::wstring server(vocab::kVmTypeServer);
        std::vector<JVM> serverTwins;
        std::vector<JVM> withoutVm; // last first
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
                withoutVm.push_back(std::move(jvm));
                jvms.erase(jvms.begin() + static_cast<std::ptrdiff_t>(index));
            }
        }
        jvms.insert(jvms.end(), serverTwins.begin(), serverTwins.end());
        if (dropped != nullptr) {
            dropped->insert(dropped->end(), withoutVm.rbegin(), withoutVm.rend());
        }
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
