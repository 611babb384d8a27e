#include "start/JVMLauncher.h"

#include "base/DebugTrace.h"
#include "base/ErrorReporting.h"
#include "config/JVM.h"
#include "config/Properties.h"
#include "config/UnknownKeyTrace.h"
#include "config/WorkingDirectoryPaths.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/Library.h"
#include "platform/LogOutput.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "start/ClassData.h"
#include "start/OptionAssembly.h"
#include "start/StartClock.h"
#include "start/StartMessages.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

JVMLauncher* JVMLauncher::s_currentLauncher = nullptr;
void (*JVMLauncher::s_mainEnteredHook)() = nullptr;
void (*JVMLauncher::s_vmExitHook)(int) = nullptr;

namespace {

using CreateJavaVm = jint(JNICALL*)(JavaVM** vm, void** env, void* arguments);
using SplashInit = void (*)();
using SplashLoadFile = int (*)(const char* fileName);
using SplashSetFileJarName = void (*)(const char* fileName, const char* jarName);

// System.exit(int), which a stop that outlasts its timeout calls.
constexpr const char* kSystemClass = "java/lang/System";
constexpr const char* kExitMethod = "exit";
constexpr const char* kExitSignature = "(I)V";

// The VM's own messages while the output is kept in a log: its C runtime may have set up its streams before
// the log began, so they are written to the process's standard error as it is now.
jint JNICALL logVmMessage(FILE*, const char* format, va_list arguments) {
    va_list sizing;
    va_copy(sizing, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length <= 0) {
        return length;
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();
    platform::writeStandardError(text);
    return length;
}

bool exceptionPending(JNIEnv* env) {
    return env->ExceptionOccurred() != nullptr;
}

// Every pending Java exception is printed by the VM (which clears it) before the failure is raised.
[[noreturn]] void failDescribingException(JNIEnv* env, const std::wstring& message) {
    if (exceptionPending(env)) {
        env->ExceptionDescribe();
    }
    fail(message);
}

void failOnPendingException(JNIEnv* env, const std::wstring& message) {
    if (exceptionPending(env)) {
        failDescribingException(env, message);
    }
}

void enterWorkingDirectory(const std::wstring& dir) {
    if (!dir.empty() && !platform::changeDirectory(dir)) {
        fail(startmsg::kCannotChangeDirectory + dir);
    }
}

void writeDebugTrace(const Properties& properties, const JVM& jvm) {
    const std::wstring& file = properties.getDebugFile();
    if (file.empty()) {
        return;
    }
    writeDebugLine(file, startmsg::kTraceChosenJvm + jvm.toString());
    writeDebugLine(file, startmsg::kTraceProperties + properties.toString());
    for (const std::wstring& line : jvm.getSelectionTrace()) {
        writeDebugLine(file, line);
    }
    writeUnknownKeyLines(file, properties.getUnknownKeys());
}

// Loads the runtime's C library; the modules stay loaded and a failure is no failure.
void preloadCRuntime(const std::wstring& javaHome) {
    for (const auto& path : platform::getJavaCRuntimePaths(javaHome)) {
        if (platform::loadLibrary(path) != nullptr) {
            return;
        }
    }
}

// Shows the splash image through the runtime's splash library; without the library, or without one of its
// entry points, there is no splash screen and no failure. A file name the library could only read mangled is
// refused. The library stays loaded.
void showSplash(const std::wstring& javaHome, const std::wstring& splashFile) {
    const platform::LibraryHandle library = platform::loadLibrary(platform::getSplashLibraryPath(javaHome));
    if (library == nullptr) {
        return;
    }
    const auto init =
        reinterpret_cast<SplashInit>(platform::findLibraryExport(library, startmsg::kSplashInitExport));
    const auto loadFile = reinterpret_cast<SplashLoadFile>(
        platform::findLibraryExport(library, startmsg::kSplashLoadFileExport));
    const auto setFileJarName = reinterpret_cast<SplashSetFileJarName>(
        platform::findLibraryExport(library, startmsg::kSplashSetFileJarNameExport));
    if (init == nullptr || loadFile == nullptr || setFileJarName == nullptr) {
        return;
    }
    const auto fileBytes = platform::toJvmBytes(splashFile);
    if (!fileBytes) {
        fail(startmsg::kSplashFileNotConvertible + splashFile);
    }
    init();
    loadFile(fileBytes->c_str());
    setFileJarName(fileBytes->c_str(), nullptr);
}

// The VM's own dependencies (the C runtime of a current Java) lie in the folder above its type folder;
// searching there lets the VM load on a machine without a separate C runtime.
void addVmDependencyFolder(const JVM& jvm) {
    const std::wstring folder = jvm.getLibrarySearchDir();
    if (!folder.empty()) {
        platform::setLibrarySearchFolder(folder);
    }
}

struct VmLibrary {
    platform::LibraryHandle handle = nullptr;
    CreateJavaVm createJavaVm = nullptr;
};

VmLibrary loadVmLibrary(const std::wstring& jvmPath) {
    VmLibrary library;
    library.handle = platform::loadLibrary(jvmPath);
    if (library.handle == nullptr) {
        fail(startmsg::kCannotLoadVmLibrary + jvmPath);
    }
    library.createJavaVm = reinterpret_cast<CreateJavaVm>(
        platform::findLibraryExport(library.handle, startmsg::kCreateJavaVmExport));
    if (library.createJavaVm == nullptr) {
        fail(startmsg::kVmLibraryLacksCreate + jvmPath);
    }
    return library;
}

jobjectArray makeArgumentArray(JNIEnv* env, const std::vector<std::wstring>& arguments,
                               const std::wstring& className) {
    const jstring initial = env->NewStringUTF("");
    const jclass stringClass = env->FindClass(startmsg::kStringClass);
    const jobjectArray array =
        env->NewObjectArray(static_cast<jsize>(arguments.size()), stringClass, initial);
    if (array == nullptr) {
        failDescribingException(env, startmsg::kCannotCreateArgumentArray);
    }
    // No further JNI call is made while an exception is pending; it is reported after the loop.
    for (std::size_t i = 0; i < arguments.size() && !exceptionPending(env); ++i) {
        const std::u16string text = platform::toUtf16(arguments[i]);
        const jstring element =
            env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
        env->SetObjectArrayElement(array, static_cast<jsize>(i), element);
    }
    failOnPendingException(env, startmsg::kExceptionSettingArguments + className);
    return array;
}

} // namespace

JVMLauncher::JVMLauncher(Properties& properties) : m_properties(properties) {
    s_currentLauncher = this;
}

void JVMLauncher::launch() {
    guarded(HandlerForm::passing, startmsg::kLaunchContext, [this] { launchGuarded(); });
}

void JVMLauncher::launchGuarded() {
    if (m_singleInstance.handOverToRunningCopy(m_properties)) {
        return;
    }
    std::optional<JVM> chosenWithAbsolutePaths;
    if (entersAnotherDirectory(m_properties)) {
        makeConfiguredPathsAbsolute(m_properties);
        if (const JVM* chosen = m_properties.getChosenJvm()) {
            chosenWithAbsolutePaths = withAbsolutePaths(*chosen);
        }
    }
    enterWorkingDirectory(m_properties.getWorkingDir());
    const JVM* jvm = chosenWithAbsolutePaths ? &*chosenWithAbsolutePaths : m_properties.getChosenJvm();
    if (jvm == nullptr) {
        fail(startmsg::kNoJvmChosen);
    }
    writeDebugTrace(m_properties, *jvm);

    const platform::WindowHandle window =
        m_properties.isMemoryCheckLimits() ? platform::createPlaceholderWindow() : nullptr;

    // Without a known Java home (a VM given by its library path) nothing is loaded from beside it.
    const std::wstring& javaHome = jvm->getJavaHomePath();
    if (!javaHome.empty()) {
        preloadCRuntime(javaHome);
        if (!m_properties.getSplashFile().empty()) {
            showSplash(javaHome, m_properties.getSplashFile());
        }
    }

    addVmDependencyFolder(*jvm);
    const auto loadStarted = std::chrono::steady_clock::now();
    const VmLibrary vmLibrary = loadVmLibrary(jvm->getJvmPath());
    const auto vmLibraryLoad = std::chrono::steady_clock::now() - loadStarted;

    m_properties.addMemoryOptions();
    m_classData = planClassData(m_properties, *jvm);
    addClassDataOptions(m_properties, m_classData);
    JavaVMInitArgs initArgs{};
    setupInitArgs(m_properties, initArgs);
    if (!m_classData.classList.empty() || s_vmExitHook != nullptr || platform::isLogOutputOn()) {
        addExitHook(initArgs, vmExitHook);
    }
    if (platform::isLogOutputOn()) {
        addVfprintfHook(initArgs, logVmMessage);
    }

    reportStartClock(vmLibraryLoad);

    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (vmLibrary.createJavaVm(&vm, reinterpret_cast<void**>(&env), &initArgs) < 0) {
        fail(startmsg::kCannotCreateVm);
    }
    failOnPendingException(env, startmsg::kExceptionCreatingVm);
    m_javaVM = vm;

    const std::wstring name = m_properties.getMainClassSlashed();
    m_mainClassForVm = platform::toModifiedUtf8(name);
    const jclass mainClass = env->FindClass(m_mainClassForVm.c_str());
    failOnPendingException(env, startmsg::kExceptionFindingClass + name);
    if (mainClass == nullptr) {
        fail(startmsg::kCannotFindMainClass + name);
    }

    const jmethodID mainMethod =
        env->GetStaticMethodID(mainClass, startmsg::kMainMethod, startmsg::kMainSignature);
    failOnPendingException(env, startmsg::kExceptionGettingMain + name);
    if (mainMethod == nullptr) {
        fail(startmsg::kCannotFindMainMethod);
    }

    const jobjectArray arguments = makeArgumentArray(env, m_properties.getMainArguments(), name);

    if (m_properties.isTrapConsoleCtrl() && !platform::addConsoleCtrlHandler(consoleCtrlHandler)) {
        fail(startmsg::kCannotTrapConsoleCtrl);
    }
    if (window != nullptr) {
        platform::destroyWindow(window);
    }

    if (s_mainEnteredHook != nullptr) {
        s_mainEnteredHook();
    }
    m_singleInstance.deliverTo(vm, m_mainClassForVm);
    env->CallStaticVoidMethod(mainClass, mainMethod, arguments);
    m_singleInstance.stopDelivering();
    failOnPendingException(env, startmsg::kExceptionCallingMain + name);

    // The exit request that made main return may still be detaching; a detach that meets the VM's teardown
    // blocks for ever, so it is let finish first.
    { const std::lock_guard finishedRequest(m_exitRequestMutex); }
    // The handler stays while DestroyJavaVM waits for the program's other threads, and goes before the VM
    // library does, so that no console event can reach unloaded code; it goes before the class data is
    // finished too, which can take a while, so that no event can reach the destroyed VM.
    m_javaVM->DestroyJavaVM();
    platform::removeConsoleCtrlHandler(consoleCtrlHandler);
    finishClassDataOnce();
    platform::freeLibrary(vmLibrary.handle);
}

void JVMLauncher::finishClassDataOnce() {
    if (!m_classDataFinished.exchange(true)) {
        finishClassData(m_classData);
    }
}

void JNICALL JVMLauncher::vmExitHook(jint code) {
    if (s_currentLauncher != nullptr) {
        s_currentLauncher->finishClassDataOnce();
    }
    // The VM's C runtime ends the process without this program's exit handlers.
    platform::finishLogOutput();
    if (s_vmExitHook != nullptr) {
        s_vmExitHook(code);
    }
}

bool JVMLauncher::consoleCtrlHandler(unsigned long ctrlType) {
    switch (ctrlType) {
    case platform::kCtrlCEvent:
    case platform::kCtrlBreakEvent:
    case platform::kCtrlCloseEvent:
    case platform::kCtrlShutdownEvent:
        if (s_currentLauncher != nullptr) {
            s_currentLauncher->requestJavaExit();
        }
        return true;
    case platform::kCtrlLogoffEvent:
        return true;
    default:
        return false;
    }
}

void JVMLauncher::requestJavaExit() {
    const std::lock_guard running(m_exitRequestMutex);
    JNIEnv* env = nullptr;
    if (m_javaVM == nullptr || m_javaVM->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) < 0) {
        return;
    }
    const jclass mainClass = env->FindClass(m_mainClassForVm.c_str());
    if (mainClass != nullptr) {
        const jmethodID initiateExit = env->GetStaticMethodID(mainClass, startmsg::kInitiateExitMethod,
                                                              startmsg::kInitiateExitSignature);
        if (initiateExit != nullptr) {
            env->CallStaticVoidMethod(mainClass, initiateExit, static_cast<jint>(0));
        }
    }
    if (exceptionPending(env)) {
        env->ExceptionDescribe();
    }
    m_javaVM->DetachCurrentThread();
}

void JVMLauncher::exitJava(int code) {
    // An exit request that is stuck in initiateExit holds the lock; the VM is not destroyed meanwhile, so the
    // exit goes ahead without it.
    const std::unique_lock running(m_exitRequestMutex, std::try_to_lock);
    JNIEnv* env = nullptr;
    if (m_javaVM == nullptr || m_javaVM->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) < 0) {
        return;
    }
    const jclass system = env->FindClass(kSystemClass);
    const jmethodID exit =
        system == nullptr ? nullptr : env->GetStaticMethodID(system, kExitMethod, kExitSignature);
    if (exit != nullptr) {
        env->CallStaticVoidMethod(system, exit, static_cast<jint>(code));
    }
    if (exceptionPending(env)) {
        env->ExceptionDescribe();
    }
    m_javaVM->DetachCurrentThread();
}
