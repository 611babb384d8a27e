#pragma once

// start/, the start of the Java program: the launch through JNI (here), the VM's options, the class data
// archive, the single instance and the start clock. Uses jvm/, config/, base/ and platform/.

#include "start/ClassData.h"
#include "start/SingleInstance.h"

#include <atomic>
#include <jni.h>
#include <mutex>
#include <string>

class Properties;

// Starts the Java program described by the launch settings inside this process: loads the chosen VM library,
// creates the VM, calls the main class's static main(String[]) and destroys the VM when main returns.
class JVMLauncher {
public:
    // Refers to the settings without owning them; becomes s_currentLauncher.
    explicit JVMLauncher(Properties& properties);
    virtual ~JVMLauncher() = default;

    JVMLauncher(const JVMLauncher&) = delete;
    JVMLauncher& operator=(const JVMLauncher&) = delete;

    // Returns after main has returned and the VM has been destroyed; every failure ends the process.
    void launch();

    // Asks the Java program to end by calling its main class's static initiateExit(0), when it has one.
    // Runs on the thread that delivers the console control event.
    void requestJavaExit();

    // The console control handler: true when the event was handled.
    static bool consoleCtrlHandler(unsigned long ctrlType);

    // The most recently constructed launcher; the console control handler reaches the VM through it.
    static JVMLauncher* s_currentLauncher;

    // Ends the VM as System.exit(code) does (shutdown hooks run, then the VM's exit hook); returns only when
    // there is no VM to end. Runs on a thread of its own.
    void exitJava(int code);

    // Called on the launching thread right before main is called, when set; service mode reports the service
    // running from it.
    static void (*s_mainEnteredHook)();

    // Called with the code when the program ends the VM itself (System.exit), after the class data is
    // finished; the process then ends. When set, the VM is always given its exit hook.
    static void (*s_vmExitHook)(int code);

private:
    void launchGuarded();

    // Finishes the class data of this run, once, whichever way the VM ends.
    void finishClassDataOnce();
    // The VM's exit hook while the run records class data or s_vmExitHook is set: the program ended the VM
    // itself and never returns.
    static void JNICALL vmExitHook(jint code);

    Properties& m_properties;
    JavaVM* m_javaVM = nullptr;
    // The main class as FindClass takes it; fixed before the console control handler is installed.
    std::string m_mainClassForVm;
    // Held while an exit request runs, so that the VM is not destroyed while that request is still attached.
    std::mutex m_exitRequestMutex;
    ClassDataPlan m_classData;
    std::atomic<bool> m_classDataFinished{false};
    SingleInstance m_singleInstance;
};
