#pragma once

#include <string_view>

// The configuration vocabulary: the key names of the .lap file, the bundle and VM-type words, and the
// variable names. Declared once and shared by the configuration reader and the JVM selection.
namespace vocab {

// Every key of the launcher begins with this; so does every launcher line of the file (no dot required).
inline constexpr std::wstring_view kLauncherPrefix = L"movra";

// Keys of the .lap file.
inline constexpr std::wstring_view kKeyMainClass = L"movra.main.class";
inline constexpr std::wstring_view kKeyMainArgument = L"movra.main.argument";
inline constexpr std::wstring_view kKeyJavaBundle = L"movra.java.bundle";
inline constexpr std::wstring_view kKeyBinJvmDir = L"movra.bin.jvm.dir";
inline constexpr std::wstring_view kKeyJvmPath = L"movra.jvm.path";
inline constexpr std::wstring_view kKeyJavaHomePath = L"movra.java.home.path";
inline constexpr std::wstring_view kKeyMinJavaVersion = L"movra.min.java.version";
inline constexpr std::wstring_view kKeyMaxJavaVersion = L"movra.max.java.version";
inline constexpr std::wstring_view kKeyJavaDownloadUrl = L"movra.java.download.url";
inline constexpr std::wstring_view kKeyClasspathJarsDir = L"movra.classpath.jars.dir";
inline constexpr std::wstring_view kKeyClasspathJarsDirRecursive = L"movra.classpath.jars.dir.recursive";
inline constexpr std::wstring_view kKeyLibraryPathDir = L"movra.library.path.dir";
inline constexpr std::wstring_view kKeyLibraryPathDirRecursive = L"movra.library.path.dir.recursive";
inline constexpr std::wstring_view kKeySyspropProcessId = L"movra.sysprop.process.id";
inline constexpr std::wstring_view kKeyTrapConsoleCtrl = L"movra.trap.console.ctrl";
inline constexpr std::wstring_view kKeyDebugFile = L"movra.debug.file";
inline constexpr std::wstring_view kKeyWorkingDir = L"movra.working.dir";
inline constexpr std::wstring_view kKeySplash = L"movra.splash";
inline constexpr std::wstring_view kKeyErrorDefaultText = L"movra.error.default.text";
inline constexpr std::wstring_view kKeyErrorShowDetail = L"movra.error.show.detail";
inline constexpr std::wstring_view kKeyMemoryCheckLimits = L"movra.memory.check.limits";
inline constexpr std::wstring_view kKeyMemoryMaxAvailablePercent = L"movra.memory.max.available.percent";
inline constexpr std::wstring_view kKeyMemoryMaxTotalPercent = L"movra.memory.max.total.percent";
inline constexpr std::wstring_view kKeyMemoryInitAvailablePercent = L"movra.memory.init.available.percent";
inline constexpr std::wstring_view kKeyMemoryInitTotalPercent = L"movra.memory.init.total.percent";
inline constexpr std::wstring_view kKeyMemoryMaxUpperLimit = L"movra.memory.max.upper.limit";
inline constexpr std::wstring_view kKeyMemoryMaxLowerLimit = L"movra.memory.max.lower.limit";
inline constexpr std::wstring_view kKeyMemoryInitUpperLimit = L"movra.memory.init.upper.limit";
inline constexpr std::wstring_view kKeyMemoryInitLowerLimit = L"movra.memory.init.lower.limit";
inline constexpr std::wstring_view kKeyServiceName = L"movra.service.name";
inline constexpr std::wstring_view kKeyServiceDisplayName = L"movra.service.display.name";
inline constexpr std::wstring_view kKeyServiceDescription = L"movra.service.description";
inline constexpr std::wstring_view kKeyServiceOptionInstall = L"movra.service.option.install";
inline constexpr std::wstring_view kKeyServiceOptionUninstall = L"movra.service.option.uninstall";
inline constexpr std::wstring_view kKeyServiceStopTimeout = L"movra.service.stop.timeout";
inline constexpr std::wstring_view kKeyServiceStart = L"movra.service.start";
inline constexpr std::wstring_view kKeyServiceAccount = L"movra.service.account";
inline constexpr std::wstring_view kKeyServiceDependencies = L"movra.service.dependencies";
inline constexpr std::wstring_view kKeyServiceRestartDelay = L"movra.service.restart.delay";
inline constexpr std::wstring_view kKeyServiceRestartReset = L"movra.service.restart.reset";
inline constexpr std::wstring_view kKeyServiceRestartOnErrorExit = L"movra.service.restart.on.error.exit";
inline constexpr std::wstring_view kKeyLogFile = L"movra.log.file";
inline constexpr std::wstring_view kKeyLogFileSize = L"movra.log.file.size";
inline constexpr std::wstring_view kKeyLogFileCount = L"movra.log.file.count";
inline constexpr std::wstring_view kKeyClassData = L"movra.java.class.data";
inline constexpr std::wstring_view kKeyClassDataDir = L"movra.java.class.data.dir";
inline constexpr std::wstring_view kKeySingleInstance = L"movra.single.instance";

// Words of "movra.java.class.data": "auto" keeps a class-data archive for the program; anything else, like
// "no", keeps none.
inline constexpr std::wstring_view kClassDataAuto = L"auto";

// Words of "movra.service.start" and "movra.service.account" (the account words compared ignoring case).
inline constexpr std::wstring_view kServiceStartDemand = L"demand";
inline constexpr std::wstring_view kServiceStartAuto = L"auto";
inline constexpr std::wstring_view kServiceStartDelayedAuto = L"delayed-auto";
inline constexpr std::wstring_view kServiceAccountLocalSystem = L"LocalSystem";
inline constexpr std::wstring_view kServiceAccountLocalService = L"LocalService";
inline constexpr std::wstring_view kServiceAccountNetworkService = L"NetworkService";

// Bundle words of "movra.java.bundle", as the settings hold them ("jre" and "sdk" are widened to the
// requirements when the key is applied).
inline constexpr std::wstring_view kBundleJre = L"jre";
inline constexpr std::wstring_view kBundleSdk = L"sdk";
inline constexpr std::wstring_view kBundlePreferJre = L"prefer_jre";
inline constexpr std::wstring_view kBundlePreferSdk = L"prefer_sdk";
inline constexpr std::wstring_view kBundleRequireJre = L"require_jre";
inline constexpr std::wstring_view kBundleRequireSdk = L"require_sdk";

// VM-type words of "movra.bin.jvm.dir"; "client" and "server" are also the names of the VM folders.
inline constexpr std::wstring_view kVmTypeClient = L"client";
inline constexpr std::wstring_view kVmTypeServer = L"server";
inline constexpr std::wstring_view kVmTypePreferClient = L"prefer_client";
inline constexpr std::wstring_view kVmTypePreferServer = L"prefer_server";
inline constexpr std::wstring_view kVmTypeRequireClient = L"require_client";
inline constexpr std::wstring_view kVmTypeRequireServer = L"require_server";

// A reference to a variable is written "${" name "}".
inline constexpr std::wstring_view kVariableOpen = L"${";
inline constexpr std::wstring_view kVariableClose = L"}";

// Variable names. "FOUND_JAVA_HOME" is late (known after the JVM selection); the others are early.
inline constexpr std::wstring_view kVarFoundJavaHome = L"FOUND_JAVA_HOME";
inline constexpr std::wstring_view kVarSelfHome = L"SELF_HOME";
inline constexpr std::wstring_view kVarFoundExeFolder = L"FOUND_EXE_FOLDER";
inline constexpr std::wstring_view kVarCallerDir = L"CALLER_DIR";
// Followed by the name of an environment variable.
inline constexpr std::wstring_view kVarEnvPrefix = L"env.";

} // namespace vocab
