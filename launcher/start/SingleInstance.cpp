#include "start/SingleInstance.h"

#include "base/DebugTrace.h"
#include "config/Properties.h"
#include "platform/Text.h"
#include "start/StartMessages.h"

namespace {

jstring newString(JNIEnv* env, const std::wstring& text) {
    const std::u16string utf16 = platform::toUtf16(text);
    return env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
}

// A String[] of the texts, or null with an exception pending.
jobjectArray newStringArray(JNIEnv* env, const std::vector<std::wstring>& texts) {
    const jclass stringClass = env->FindClass(startmsg::kStringClass);
    if (stringClass == nullptr) {
        return nullptr;
    }
    const jobjectArray array = env->NewObjectArray(static_cast<jsize>(texts.size()), stringClass, nullptr);
    // Stops at the first pending exception, since neither NewString nor SetObjectArrayElement may
    // be called with one outstanding.
    for (std::size_t i = 0; array != nullptr && i < texts.size() && !env->ExceptionCheck(); ++i) {
        env->SetObjectArrayElement(array, static_cast<jsize>(i), newString(env, texts[i]));
    }
    return env->ExceptionCheck() ? nullptr : array;
}

} // namespace

bool SingleInstance::handOverToRunningCopy(const Properties& properties) {
    const std::wstring& name = properties.getSingleInstanceName();
    if (name.empty()) {
        return false;
    }
    m_debugFile = properties.getDebugFile();
    if (!platform::isInstanceName(name)) {
        trace(startmsg::kInstanceNameRefused + name);
        return false;
    }
    const platform::InstanceMessage own{properties.getCallerDir(), properties.getMainArguments()};
    platform::InstanceClaim claim =
        platform::claimInstance(name, own, [this](platform::InstanceMessage message) { receive(message); });
    if (!claim.place.empty()) {
        trace(startmsg::kInstancePlace + claim.place);
    }
    switch (claim.outcome) {
    case platform::InstanceClaim::Outcome::first:
        m_hold = std::move(claim.hold);
        trace(startmsg::kInstanceFirst + name);
        return false;
    case platform::InstanceClaim::Outcome::handedOver:
        trace(startmsg::kInstanceHandedOver + name);
        return true;
    case platform::InstanceClaim::Outcome::unavailable:
        break;
    }
    trace(startmsg::kInstanceUnavailable + name + L": " + claim.detail);
    return false;
}

// The VM and class name are set before the thread starts, so it can read them without the lock.
// Messages queued earlier are delivered at once, because the wait tests the queue before sleeping.
void SingleInstance::deliverTo(JavaVM* vm, const std::string& mainClass) {
    if (!m_hold) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    m_vm = vm;
    m_mainClass = mainClass;
    m_deliverer = std::thread([this] { deliverLoop(); });
}

void SingleInstance::stopDelivering() {
    if (m_hold) {
        m_hold->stopTaking();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_deliverer.joinable()) {
        m_deliverer.join();
    }
}

SingleInstance::~SingleInstance() {
    stopDelivering();
}

// Only queues, as a message can arrive before there is a VM.
void SingleInstance::receive(platform::InstanceMessage message) {
    {
        const std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(message));
    }
    m_changed.notify_all();
}

void SingleInstance::deliverLoop() {
    for (;;) {
        platform::InstanceMessage message;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            if (m_pending.empty()) {
                return;
            }
            message = std::move(m_pending.front());
            m_pending.pop_front();
        }
        // A daemon thread: the VM's end never waits for it.
        JNIEnv* env = nullptr;
        if (m_vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
            trace(startmsg::kInstanceNotDelivered);
            continue;
        }
        deliver(env, message);
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
        }
        m_vm->DetachCurrentThread();
    }
}

void SingleInstance::deliver(JNIEnv* env, const platform::InstanceMessage& message) {
    const jclass mainClass = env->FindClass(m_mainClass.c_str());
    const jmethodID method = mainClass == nullptr
                                 ? nullptr
                                 : env->GetStaticMethodID(mainClass, startmsg::kSecondInstanceMethod,
                                                          startmsg::kSecondInstanceSignature);
    if (method == nullptr) {
        // A failed lookup leaves a Java exception pending; it is cleared because a main class
        // without this method is no error.
        env->ExceptionClear();
        trace(startmsg::kInstanceDropped);
        return;
    }
    const jclass system = env->FindClass(startmsg::kSystemClass);
    const jmethodID setProperty =
        system == nullptr
            ? nullptr
            : env->GetStaticMethodID(system, startmsg::kSetPropertyMethod, startmsg::kSetPropertySignature);
    if (setProperty != nullptr) {
        env->CallStaticObjectMethod(system, setProperty, newString(env, startmsg::kInstanceDirProperty),
                                    newString(env, message.workingDirectory));
    }
    // If setting the directory property threw, the method is not called and deliverLoop prints the
    // exception.
    const jobjectArray arguments = env->ExceptionCheck() ? nullptr : newStringArray(env, message.arguments);
    if (arguments != nullptr) {
        env->CallStaticVoidMethod(mainClass, method, arguments);
    }
}

void SingleInstance::trace(const std::wstring& text) const {
    if (!m_debugFile.empty()) {
        writeDebugLine(m_debugFile, text);
    }
}
