#pragma once

#include "jvm/JVM.h"
#include "jvm/WindowsRegistry.h"

#include <optional>
#include <string>
#include <vector>

class Properties;

// Discovery and selection of the Java VM for one run: a configured VM library wins, then a configured Java
// home, then the best registered installation within the version limits, ranked by version first and by the
// bundle and VM-type settings among equal versions. Reads the settings; never writes them.
class JVMSelector {
public:
    explicit JVMSelector(const Properties& properties, const RegistryAccess& registry = platformRegistry())
        : m_properties(properties), m_registry(registry) {}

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
    // Appends the registered development kits, then runtimes (older keys first, then those of Java 9+).
    void locateJvms(std::vector<JVM>& jvms) const;
    // Gives each installation one candidate per VM type whose library exists: the client VM in its place,
    // a server twin at the end of the list; drops installations with neither.
    void separateClientServerJvms(std::vector<JVM>& jvms) const;
    // Applies the version limits and sets each candidate's comparable version with its codes.
    void determineVersions(std::vector<JVM>& jvms) const;
    // Removes the candidates that are not acceptable, keeping the order of the rest.
    void removeUnacceptableVersions(std::vector<JVM>& jvms) const;

private:
    const Properties& m_properties;
    const RegistryAccess& m_registry;
};
