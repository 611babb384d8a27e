#pragma once

// config/, the launch settings and what fills them: the settings (here) with the record of a JVM they choose,
// the .lap reader with its keys, variables and folder scans, and the configured paths made absolute for
// another working directory. Uses base/ and platform/.

#include "platform/LogOutput.h"
#include "platform/Service.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class JVM;

// The service's settings beyond its name, display name, description and options. The defaults register and
// stop the service as the keys' absence always has.
struct ServiceSettings {
    // How long a stop waits for main to end before the VM is ended as System.exit(0) ends it; 0 waits for
    // ever.
    std::uint32_t stopTimeoutSeconds = 15;
    platform::ServiceStart start = platform::ServiceStart::demand;
    platform::ServiceAccount account = platform::ServiceAccount::localSystem;
    std::vector<std::wstring> dependencies;
    // The recovery after a failure: none unless the restart delay is set.
    std::optional<std::uint32_t> restartDelaySeconds;
    std::uint32_t restartResetSeconds = 86400;
    bool restartOnErrorExit = false;
};

// A line of the configuration that begins with "movra" but names no key: ignored, and listed by the debug
// trace.
struct UnknownKey {
    std::int32_t lineNumber = 0;
    std::wstring name;
};

// The launch settings: where the launcher lies, what its configuration asked for, which JVM was chosen, and
// the lists from which the VM's options and the Java main method's arguments are built. Strings and lists are
// held by value; the chosen JVM is referred to, never owned.
class Properties {
public:
    Properties() = default;
    Properties(const Properties&) = default;
    Properties& operator=(const Properties&) = default;
    virtual ~Properties() = default;

    // Entry: the executable path also fixes the home folder (its folder, or that folder's parent when the
    // folder is named exactly "bin"); a path without a separator leaves the home folder unchanged.
    void setFullPathAndNameOfExe(const std::wstring& path);
    void setCallerDir(const std::wstring& dir) { m_callerDir = dir; }
    void setNumCommandLineArguments(std::uint32_t count) { m_numCommandLineArguments = count; }
    // Grows the sparse argument list with empty strings to at least index + 1 elements, then stores text
    // there.
    void setCommandLineArgument(std::size_t index, const std::wstring& text);

    // Configuration: a main argument from the entry beginning on file line lineNumber (counted from 1) is
    // stored at index m_numCommandLineArguments + lineNumber, replacing what was there. A line number below 1
    // stores nothing.
    void setMainArgument(std::int32_t lineNumber, const std::wstring& value);
    void addJavaSystemProperty(const std::wstring& option) { m_javaSystemProperties.push_back(option); }
    // Replaces the option at index (an existing element), as the class and library path completion does.
    void setJavaSystemProperty(std::size_t index, const std::wstring& option);
    void setChosenJvm(const JVM* jvm) { m_chosenJvm = jvm; }
    // Appends the path-list separator and the element to the class path jar list / the library path.
    void addJarInClasspath(const std::wstring& jarPath);
    void addLibraryPath(const std::wstring& dir);
    void addUnknownKey(std::int32_t lineNumber, const std::wstring& name) {
        m_unknownKeys.push_back({lineNumber, name});
    }

    // Plain setters, one per field that a configuration key sets.
    void setCustomJavaHomePath(const std::wstring& v) { m_customJavaHomePath = v; }
    void setMainClass(const std::wstring& v) { m_mainClass = v; }
    void setCustomJvmPath(const std::wstring& v) { m_customJvmPath = v; }
    void setCustomBinJvmDir(const std::wstring& v) { m_customBinJvmDir = v; }
    void setDesiredJavaBundle(const std::wstring& v) { m_desiredJavaBundle = v; }
    // Only the field: the process-wide failure settings are changed through ::setErrorDefaultText and
    // ::setErrorShowDetail (base/ErrorReporting.h), which the key applies beside these.
    void setErrorDefaultText(const std::wstring& v) { m_errorDefaultText = v; }
    void setErrorShowDetail(bool v) { m_errorShowDetail = v; }
    void setMinJavaVersion(const std::wstring& v) { m_minJavaVersion = v; }
    void setMaxJavaVersion(const std::wstring& v) { m_maxJavaVersion = v; }
    void setTrapConsoleCtrl(const std::wstring& v) { m_trapConsoleCtrl = v; }
    void setJarsInClasspath(const std::wstring& v) { m_jarsInClasspath = v; }
    void setDebugFile(const std::wstring& v) { m_debugFile = v; }
    void setLibraryPath(const std::wstring& v) { m_libraryPath = v; }
    void setWorkingDir(const std::wstring& v) { m_workingDir = v; }
    void setServiceName(const std::wstring& v) { m_serviceName = v; }
    void setServiceDisplayName(const std::wstring& v) { m_serviceDisplayName = v; }
    void setServiceDescription(const std::wstring& v) { m_serviceDescription = v; }
    void setServiceOptionInstall(const std::wstring& v) { m_serviceOptionInstall = v; }
    void setServiceOptionUninstall(const std::wstring& v) { m_serviceOptionUninstall = v; }
    void setMemoryCheckLimits(bool v) { m_memoryCheckLimits = v; }
    void setMaxMemory(std::int32_t kib) { m_maxMemory = kib; }
    void setMaxMemoryUpperLimit(std::int32_t kib) { m_maxMemoryUpperLimit = kib; }
    void setMaxMemoryLowerLimit(std::int32_t kib) { m_maxMemoryLowerLimit = kib; }
    void setInitMemory(std::int32_t kib) { m_initMemory = kib; }
    void setInitMemoryUpperLimit(std::int32_t kib) { m_initMemoryUpperLimit = kib; }
    void setInitMemoryLowerLimit(std::int32_t kib) { m_initMemoryLowerLimit = kib; }
    void setSplashFile(const std::wstring& v) { m_splashFile = v; }
    void setClassData(const std::wstring& v) { m_classData = v; }
    void setClassDataDir(const std::wstring& v) { m_classDataDir = v; }
    void setSingleInstanceName(const std::wstring& v) { m_singleInstanceName = v; }
    void setJavaDownloadUrl(const std::wstring& v) { m_javaDownloadUrl = v; }
    ServiceSettings& serviceSettings() { return m_serviceSettings; }
    // Keeps the first refusal of a key's value; the loading reports it once the entries of its pass are
    // applied (inside an entry every failure reads as the entry's context message).
    void refuseKeyValue(const std::wstring& message) {
        if (m_keyValueRefusal.empty()) {
            m_keyValueRefusal = message;
        }
    }

    // Plain readers: each returns its field.
    const std::wstring& getFullPathAndNameOfExe() const { return m_fullPathAndNameOfExe; }
    const std::wstring& getSelfHomePath() const { return m_selfHomePath; }
    const std::wstring& getCustomJavaHomePath() const { return m_customJavaHomePath; }
    const std::wstring& getMainClass() const { return m_mainClass; }
    const std::wstring& getCustomJvmPath() const { return m_customJvmPath; }
    const std::wstring& getCustomBinJvmDir() const { return m_customBinJvmDir; }
    const std::wstring& getDesiredJavaBundle() const { return m_desiredJavaBundle; }
    const std::wstring& getErrorDefaultText() const { return m_errorDefaultText; }
    bool getErrorShowDetail() const { return m_errorShowDetail; }
    const std::vector<std::wstring>& getJavaSystemProperties() const { return m_javaSystemProperties; }
    const std::vector<std::wstring>& getCommandLineArguments() const { return m_commandLineArguments; }
    const std::wstring& getMinJavaVersion() const { return m_minJavaVersion; }
    const std::wstring& getMaxJavaVersion() const { return m_maxJavaVersion; }
    const std::wstring& getTrapConsoleCtrl() const { return m_trapConsoleCtrl; }
    const std::wstring& getJarsInClasspath() const { return m_jarsInClasspath; }
    const JVM* getChosenJvm() const { return m_chosenJvm; }
    const std::wstring& getDebugFile() const { return m_debugFile; }
    const std::wstring& getLibraryPath() const { return m_libraryPath; }
    const std::wstring& getWorkingDir() const { return m_workingDir; }
    const std::wstring& getCallerDir() const { return m_callerDir; }
    const std::wstring& getServiceName() const { return m_serviceName; }
    const std::wstring& getServiceDisplayName() const { return m_serviceDisplayName; }
    const std::wstring& getServiceDescription() const { return m_serviceDescription; }
    const std::wstring& getServiceOptionInstall() const { return m_serviceOptionInstall; }
    const std::wstring& getServiceOptionUninstall() const { return m_serviceOptionUninstall; }
    std::uint32_t getNumCommandLineArguments() const { return m_numCommandLineArguments; }
    bool getMemoryCheckLimits() const { return m_memoryCheckLimits; }
    std::int32_t getMaxMemory() const { return m_maxMemory; }
    std::int32_t getMaxMemoryUpperLimit() const { return m_maxMemoryUpperLimit; }
    std::int32_t getMaxMemoryLowerLimit() const { return m_maxMemoryLowerLimit; }
    std::int32_t getInitMemory() const { return m_initMemory; }
    std::int32_t getInitMemoryUpperLimit() const { return m_initMemoryUpperLimit; }
    std::int32_t getInitMemoryLowerLimit() const { return m_initMemoryLowerLimit; }
    const std::wstring& getSplashFile() const { return m_splashFile; }
    const std::wstring& getClassData() const { return m_classData; }
    const std::wstring& getClassDataDir() const { return m_classDataDir; }
    const std::wstring& getSingleInstanceName() const { return m_singleInstanceName; }
    // In the order the entries were applied.
    const std::vector<UnknownKey>& getUnknownKeys() const { return m_unknownKeys; }
    // Where Java can be downloaded, offered when no acceptable JVM is found; empty when not set.
    const std::wstring& getJavaDownloadUrl() const { return m_javaDownloadUrl; }
    const ServiceSettings& getServiceSettings() const { return m_serviceSettings; }
    const std::wstring& getKeyValueRefusal() const { return m_keyValueRefusal; }
    // The log that keeps the program's output; no path: none. 10 MiB and 5 old files unless set.
    const platform::LogFileSettings& getLogFile() const { return m_logFile; }
    platform::LogFileSettings& logFile() { return m_logFile; }
    // True when the first command-line argument is the configured service's install or uninstall option: a
    // request that needs the service keys alone, never a JVM.
    bool isServiceRequest() const;
    // The two halves of a service request: the install option, the uninstall option.
    bool isServiceInstallRequest() const;
    bool isServiceUninstallRequest() const;

    // Replaces every "." of the main class by "/", keeps that form and returns it.
    const std::wstring& getMainClassSlashed();
    // The yes/no reading of m_trapConsoleCtrl (parseBoolean).
    bool isTrapConsoleCtrl() const;
    // A new list of the non-empty elements of the sparse argument list, in index order.
    std::vector<std::wstring> getMainArguments() const;
    bool isMemoryCheckLimits() const { return m_memoryCheckLimits; }

    // The settings in one line, as the debug trace writes them.
    std::wstring toString() const;

    // Defined in jvm/PropertiesJvmChecks.cpp: the version limits, and the VM-type and bundle settings'
    // readings.
    bool isVersionAtLeastMin(const std::wstring& version) const;
    bool isVersionAtMostMax(const std::wstring& version) const;
    bool isBinJvmDirRequired() const;
    bool isJavaBundlePreferred() const;

    // Defined in start/MemoryOptions.cpp: fixes the heap sizes and appends the -Xmx and -Xms options.
    void addMemoryOptions();

private:
    // True when a service is configured and the first command-line argument is option (never an empty one).
    bool firstArgumentIsServiceOption(const std::wstring& option) const;

    std::wstring m_fullPathAndNameOfExe;
    std::wstring m_selfHomePath;
    std::wstring m_customJavaHomePath;
    std::wstring m_mainClass;
    std::wstring m_customJvmPath;
    std::wstring m_customBinJvmDir;
    std::wstring m_desiredJavaBundle;
    std::wstring m_errorDefaultText;
    bool m_errorShowDetail = false;
    std::vector<std::wstring> m_javaSystemProperties;
    std::vector<std::wstring> m_commandLineArguments;
    std::wstring m_minJavaVersion;
    std::wstring m_maxJavaVersion;
    std::wstring m_trapConsoleCtrl;
    std::wstring m_jarsInClasspath;
    const JVM* m_chosenJvm = nullptr;
    std::wstring m_debugFile;
    std::wstring m_libraryPath;
    std::wstring m_workingDir;
    std::wstring m_callerDir;
    std::wstring m_serviceName;
    std::wstring m_serviceDisplayName;
    std::wstring m_serviceDescription;
    std::wstring m_serviceOptionInstall;
    std::wstring m_serviceOptionUninstall;
    std::uint32_t m_numCommandLineArguments = 0;
    bool m_memoryCheckLimits = false;
    std::int32_t m_maxMemory = 0;
    std::int32_t m_maxMemoryUpperLimit = 2147483647;
    std::int32_t m_maxMemoryLowerLimit = 0;
    std::int32_t m_initMemory = 0;
    std::int32_t m_initMemoryUpperLimit = 2147483647;
    std::int32_t m_initMemoryLowerLimit = 0;
    std::wstring m_splashFile;
    std::wstring m_classData;
    std::wstring m_classDataDir;
    std::wstring m_singleInstanceName;
    // Not part of the settings' description (toString).
    std::vector<UnknownKey> m_unknownKeys;
    std::wstring m_javaDownloadUrl;
    ServiceSettings m_serviceSettings;
    std::wstring m_keyValueRefusal;
    platform::LogFileSettings m_logFile{.path = {}, .maxBytes = 10u << 20, .keep = 5};
};
