#pragma once

// jvm/, the choice of the Java VM: the selection (here), the registry and the folders it finds installations
// in, the settings' version limits and its debug trace. Uses config/, base/ and platform/.

#include "config/JVM.h"
#include "jvm/WindowsRegistry.h"
#include "platform/JavaLayout.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class Properties;

// Discovery and selection of the Java VM for one run: a configured VM library wins, then a configured Java
// home, then the best registered installation within the version limits, ranked by version first and by the
// bundle and VM-type settings among equal versions. Reads the settings; never writes them.
//
// Installed Java comes from the machine's JavaSoft keys first (the list the choice is made from when nothing
// else is installed), then from the sources added after them: other vendors' keys, every key under
// HKEY_CURRENT_USER, and the folders of platform::installedJavaFolders. An added source takes a home's
// version from its release file when it has one. A VM library that an added source finds again is one
// candidate, unless the earlier one is refused by the version limits. How the choice was made is traced after
// the launch's own trace lines, and on a failed choice before the failure is shown.
class JVMSelector {
public:
    // On the system's registry and folders.
    explicit JVMSelector(const Properties& properties)
        : JVMSelector(properties, platformRegistry(), platform::installedJavaFolders()) {}
    // On the registry given and the folders given (none by default), as tests need.
    JVMSelector(const Properties& properties, const RegistryAccess& registry,
                std::vector<std::wstring> javaFolders = {})
        : m_properties(properties), m_registry(registry), m_javaFolders(std::move(javaFolders)) {}

    // The chosen VM; never null, every way of finding none ends the process with its message. The record
    // stays valid until the process ends, beyond the life of this selector.
    const JVM* getMostAppropriateJvm();

    // The selection sources, tried in this order by getMostAppropriateJvm.
    // The configured VM library (m_customJvmPath); none when not set; fails when it has vanished.
    std::optional<JVM> getJvmFromCustomJvmPath() const;
    // The VM of the configured Java home (m_customJavaHomePath) of the types the VM-type setting tries; none
    // when not set; fails when that home holds none of them.
    std::optional<JVM> getJvmFromCustomJavaPath() const;
    // The best acceptable registered VM; fails when there is none.
    JVM getBestRegisteredJvm() const;

    // The VM of javaHomePath and binJvmDir: <home>\bin\<dir>\jvm.dll, else <home>\jre\bin\<dir>\jvm.dll
    // (whose Java home is then <home>\jre); none when neither exists.
    std::optional<JVM> getJvmFromJavaHomePath(const std::wstring& javaHomePath,
                                              const std::wstring& binJvmDir) const;

    // The steps of the registry source, in order.
    // Appends the development kits, then runtimes of the machine's JavaSoft keys (older keys first, then
    // those of Java 9+).
    void locateJvms(std::vector<JVM>& jvms) const;
    // Appends the candidates of the added sources, in order: the other vendors' keys of the machine, the
    // JavaSoft and vendors' keys of the current user, the Java homes in the folders.
    void locateAddedJvms(std::vector<JVM>& jvms) const;
    // Gives each installation one candidate per VM type whose library exists: the client VM in its place,
    // a server twin at the end of the list; drops installations with neither (into dropped, when given).
    void separateClientServerJvms(std::vector<JVM>& jvms, std::vector<JVM>* dropped = nullptr) const;
    // Applies the version limits and sets each candidate's comparable version with its codes.
    void determineVersions(std::vector<JVM>& jvms) const;
    // Removes the candidates that are not acceptable, keeping the order of the rest.
    void removeUnacceptableVersions(std::vector<JVM>& jvms) const;

private:
    // Writes the trace of a failed choice now, since no launch will; nothing when no debug file is set.
    void traceFailedChoice(std::vector<std::wstring> lines) const;

    const Properties& m_properties;
    const RegistryAccess& m_registry;
    std::vector<std::wstring> m_javaFolders;
};
