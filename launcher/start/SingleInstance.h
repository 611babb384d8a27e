#pragma once

#include "platform/SingleInstance.h"

#include <condition_variable>
#include <deque>
#include <jni.h>
#include <mutex>
#include <string>
#include <thread>

class Properties;

// One running copy per configured name: a later start hands its arguments and working directory to the copy
// that runs and ends; the running copy passes them to its main class's static secondInstance(String[]), on a
// thread of its own, with the system property movra.instance.dir set to the later start's working directory.
// Every start that ended as handed over gets its call: once main has returned no start is taken any more,
// and those taken before are called before the VM goes.
class SingleInstance {
public:
    // Claims the name that movra.single.instance gives (nothing without the key). True when a running copy
    // took this start's arguments: the process then ends with 0 and starts no VM. Every other outcome starts
    // normally; the debug trace says why a name could not be used.
    bool handOverToRunningCopy(const Properties& properties);

    // From now on, what later starts handed over (already, and from here on) goes to the main class's
    // secondInstance. mainClass is the name as FindClass takes it.
    void deliverTo(JavaVM* vm, const std::string& mainClass);

    // Takes no more later starts (they wait for the name to be free), makes the calls of those taken, and
    // stops; the name stays held until this object goes.
    void stopDelivering();

    ~SingleInstance();

private:
    void receive(platform::InstanceMessage message);
    void deliverLoop();
    void deliver(JNIEnv* env, const platform::InstanceMessage& message);
    void trace(const std::wstring& text) const;

    std::wstring m_debugFile;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<platform::InstanceMessage> m_pending;
    bool m_stopping = false;
    JavaVM* m_vm = nullptr;
    std::string m_mainClass;
    std::thread m_deliverer;
    // Declared last: released first, so the listener stops before what it feeds goes.
    std::shared_ptr<platform::InstanceHold> m_hold;
};
