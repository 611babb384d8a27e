// A stand-in for a Windows Java VM library (jvm.dll): exports JNI_CreateJavaVM and implements the invocation
// and native interface calls that the launcher makes, following their JNI contract. Everything it is asked is
// written to "<this library's path>.record", one item a line, bytes outside printable ASCII as \xHH.
//
// Each option -Dtestvm.mode=<mode> makes one step behave the way a real VM can:
//   create-negative      JNI_CreateJavaVM returns JNI_ERR
//   create-exception     the VM is created with an exception pending
//   class-missing        FindClass of the main class returns null with NoClassDefFoundError pending
//   class-null           FindClass of the main class returns null without an exception
//   method-missing       GetStaticMethodID returns null with NoSuchMethodError pending
//   method-null          GetStaticMethodID returns null without an exception
//   array-null           NewObjectArray returns null
//   element-exception    SetObjectArrayElement leaves an exception pending
//   main-throws          main returns with an exception pending
//   no-initiate-exit     the main class has no initiateExit(int)
//   main-waits           main signals the event <name>.InMain, then waits for <name>.Release, where
//                        -Dtestvm.events=<name> gives the name
//   main-waits-for-exit  main waits until initiateExit has been called
//   main-waits-for-stop  main waits until secondInstance has been called with the argument "stop"
//   main-sleeps          main returns after -Dtestvm.main.ms=<n> milliseconds (300 unless given)
//   no-second-instance   the main class has no secondInstance(String[])
//   main-prints          main writes a line to the process's standard output, as a Java program's
//                        System.out does
//   main-prints-error    main writes a line to the process's standard error, as System.err does
//   main-prints-many     main writes -Dtestvm.lines=<n> short lines to standard output, one write each
//   create-says          JNI_CreateJavaVM writes a real VM's two lines for a bad option (through the
//                        "vfprintf" hook when given, else to the C runtime's stderr), then fails as
//                        create-negative does
//   slow-detach          DetachCurrentThread takes half a second, so a VM destroyed meanwhile shows in
//                        the record
//   main-exits           main ends the VM as System.exit(3) does: the VM's end, then the exit hook (the
//                        option "exit") when one was given, then the process ends with 3; with
//                        -Dtestvm.exit.code=<n>, with n
// A call of java.lang.System.exit(int) through JNI ends the VM the same way with its code.
//
// As a real VM does at its end (DestroyJavaVM or System.exit), it writes a configuration to the file that
// -XX:AOTConfiguration= names when -XX:AOTMode=record was given, and a class list to the file that
// -XX:DumpLoadedClassList= names.
#define _JNI_IMPLEMENTATION_
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jni.h>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

#ifdef TESTVM_NEEDS_DEPENDENCY
extern "C" __declspec(dllimport) int movraVmDependencyValue();
#endif

namespace {

struct Object {
    std::string kind;
    std::string className;
    std::u16string text;
    std::vector<Object*> elements;
};

std::set<std::string> g_modes;
std::wstring g_eventName;
int g_exitCode = 3;
DWORD g_mainMs = 300;
long g_lines = 0;
HANDLE g_exitRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
HANDLE g_stopHandedOver = CreateEventW(nullptr, TRUE, FALSE, nullptr);
using ExitHook = void(JNICALL*)(jint code);
ExitHook g_exitHook = nullptr;
using VfprintfHook = jint(JNICALL*)(FILE* stream, const char* format, va_list arguments);
VfprintfHook g_vfprintfHook = nullptr;

// A message of the VM's own, written as a real VM writes it: through the vfprintf hook (the option
// "vfprintf") when one was given, else to the C runtime's stderr.
void vmMessage(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (g_vfprintfHook != nullptr) {
        g_vfprintfHook(stderr, format, arguments);
    } else {
        std::vfprintf(stderr, format, arguments);
        std::fflush(stderr);
    }
    va_end(arguments);
}
std::string g_configuration;
bool g_recording = false;

// What a real VM does at its end: a recording run writes its configuration.
void endVm() {
    if (g_recording && !g_configuration.empty()) {
        std::FILE* file = std::fopen(g_configuration.c_str(), "wb");
        if (file != nullptr) {
            std::fputs("a configuration recorded by the test VM", file);
            std::fclose(file);
        }
    }
}

bool mode(const char* name) {
    return g_modes.count(name) != 0;
}

void record(const std::string& line);

// System.exit: the VM's end, the exit hook, the process's end.
[[noreturn]] void exitVm(int code) {
    record("System.exit " + std::to_string(code));
    endVm();
    if (g_exitHook != nullptr) {
        g_exitHook(code);
    }
    ExitProcess(static_cast<UINT>(code));
}
std::string g_recordPath;
Object* g_pendingException = nullptr;
HMODULE g_self = nullptr;

std::string escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void record(const std::string& line) {
    if (FILE* file = std::fopen(g_recordPath.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

Object* make(const std::string& kind) {
    auto* object = new Object;
    object->kind = kind;
    return object;
}

void raise(const std::string& className) {
    g_pendingException = make("throwable");
    g_pendingException->className = className;
}

// JNI allows only the exception calls while an exception is pending; anything else is recorded as a fault.
void expectNoPendingException(const char* call) {
    if (g_pendingException != nullptr) {
        record(std::string("called with an exception pending: ") + call);
    }
}

bool moduleLoaded(const wchar_t* name) {
    return GetModuleHandleW(name) != nullptr;
}

std::string presence(bool present) {
    return present ? "yes" : "no";
}

bool placeholderWindowExists() {
    return FindWindowW(L"EDIT", L"MovraDummy") != nullptr;
}

// Native interface.

jclass JNICALL findClass(JNIEnv*, const char* name) {
    expectNoPendingException("FindClass");
    record("FindClass " + escaped(name));
    const bool mainClass = std::string(name) != "java/lang/String" && std::string(name) != "java/lang/System";
    if (mainClass && mode("class-missing")) {
        raise("java/lang/NoClassDefFoundError");
        return nullptr;
    }
    if (mainClass && mode("class-null")) {
        return nullptr;
    }
    Object* object = make("class");
    object->className = name;
    return reinterpret_cast<jclass>(object);
}

jmethodID JNICALL getStaticMethodID(JNIEnv*, jclass clazz, const char* name, const char* signature) {
    expectNoPendingException("GetStaticMethodID");
    const auto* object = reinterpret_cast<Object*>(clazz);
    record("GetStaticMethodID " + escaped(object->className) + " " + name + " " + signature);
    const std::string method = name;
    if (method == "main" && mode("method-missing")) {
        raise("java/lang/NoSuchMethodError");
        return nullptr;
    }
    if (method == "main" && mode("method-null")) {
        return nullptr;
    }
    if ((method == "initiateExit" && mode("no-initiate-exit")) ||
        (method == "secondInstance" && mode("no-second-instance"))) {
        raise("java/lang/NoSuchMethodError");
        return nullptr;
    }
    return reinterpret_cast<jmethodID>(new std::string(method));
}

jstring JNICALL newStringUTF(JNIEnv*, const char* bytes) {
    expectNoPendingException("NewStringUTF");
    record("NewStringUTF \"" + escaped(bytes) + "\"");
    Object* object = make("string");
    for (const char* c = bytes; *c != 0; ++c) {
        object->text += static_cast<char16_t>(static_cast<unsigned char>(*c));
    }
    return reinterpret_cast<jstring>(object);
}

jstring JNICALL newString(JNIEnv*, const jchar* characters, jsize length) {
    expectNoPendingException("NewString");
    Object* object = make("string");
    object->text.assign(reinterpret_cast<const char16_t*>(characters), static_cast<std::size_t>(length));
    return reinterpret_cast<jstring>(object);
}

jobjectArray JNICALL newObjectArray(JNIEnv*, jsize length, jclass elementClass, jobject initial) {
    expectNoPendingException("NewObjectArray");
    // JNI allows a null initial element.
    const std::string initialText =
        initial == nullptr ? "null" : "\"" + utf8(reinterpret_cast<Object*>(initial)->text) + "\"";
    record("NewObjectArray " + std::to_string(length) + " " +
           reinterpret_cast<Object*>(elementClass)->className + " initial=" + initialText);
    if (mode("array-null")) {
        return nullptr;
    }
    Object* array = make("array");
    array->elements.assign(static_cast<std::size_t>(length), reinterpret_cast<Object*>(initial));
    return reinterpret_cast<jobjectArray>(array);
}

void JNICALL setObjectArrayElement(JNIEnv*, jobjectArray array, jsize index, jobject value) {
    expectNoPendingException("SetObjectArrayElement");
    auto* object = reinterpret_cast<Object*>(array);
    if (index < 0 || static_cast<std::size_t>(index) >= object->elements.size()) {
        raise("java/lang/ArrayIndexOutOfBoundsException");
        return;
    }
    object->elements[static_cast<std::size_t>(index)] = reinterpret_cast<Object*>(value);
    if (mode("element-exception")) {
        raise("java/lang/ArrayStoreException");
    }
}

// The C++ form of JNIEnv calls the va_list variant; C callers use the variadic one.
void JNICALL callStaticVoidMethodV(JNIEnv*, jclass clazz, jmethodID method, va_list arguments) {
    expectNoPendingException("CallStaticVoidMethod");
    const auto& name = *reinterpret_cast<std::string*>(method);
    const std::string className = reinterpret_cast<Object*>(clazz)->className;
    if (name == "main") {
        const auto* array = reinterpret_cast<Object*>(va_arg(arguments, jobject));
        record("CallStaticVoidMethod " + className +
               " main length=" + std::to_string(array->elements.size()));
        for (std::size_t i = 0; i < array->elements.size(); ++i) {
            record("arg[" + std::to_string(i) + "]=" + utf8(array->elements[i]->text));
        }
        record("window at main: " + presence(placeholderWindowExists()));
        if (mode("main-waits")) {
            SetEvent(CreateEventW(nullptr, TRUE, FALSE, (g_eventName + L".InMain").c_str()));
            WaitForSingleObject(CreateEventW(nullptr, TRUE, FALSE, (g_eventName + L".Release").c_str()),
                                60000);
            record("main returns");
        }
        if (mode("main-prints")) {
            const char line[] = "main writes to standard output\r\n";
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line - 1, &written, nullptr);
        }
        if (mode("main-prints-many")) {
            for (long i = 1; i <= g_lines; ++i) {
                char line[64];
                const int length = std::snprintf(line, sizeof line, "main writes line %ld\r\n", i);
                DWORD written = 0;
                WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written,
                          nullptr);
            }
        }
        if (mode("main-prints-error")) {
            const char line[] = "main writes to standard error\r\n";
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, sizeof line - 1, &written, nullptr);
        }
        if (mode("main-waits-for-exit")) {
            WaitForSingleObject(g_exitRequested, 60000);
            record("main returns");
        }
        if (mode("main-sleeps")) {
            Sleep(g_mainMs);
            record("main returns");
        }
        if (mode("main-waits-for-stop")) {
            WaitForSingleObject(g_stopHandedOver, 60000);
            record("main returns");
        }
        if (mode("main-throws")) {
            raise("java/lang/IllegalStateException");
        }
        if (mode("main-exits")) {
            exitVm(g_exitCode);
        }
    } else if (name == "secondInstance") {
        const auto* array = reinterpret_cast<Object*>(va_arg(arguments, jobject));
        record("CallStaticVoidMethod " + className +
               " secondInstance length=" + std::to_string(array->elements.size()));
        for (std::size_t i = 0; i < array->elements.size(); ++i) {
            record("second arg[" + std::to_string(i) + "]=" + utf8(array->elements[i]->text));
        }
        if (!array->elements.empty() && array->elements[0]->text == u"stop") {
            SetEvent(g_stopHandedOver);
        }
    } else {
        const jint code = va_arg(arguments, jint);
        record("CallStaticVoidMethod " + className + " " + name + " " + std::to_string(code));
        if (name == "initiateExit") {
            SetEvent(g_exitRequested);
        }
        if (className == "java/lang/System" && name == "exit") {
            exitVm(code);
        }
    }
}

void JNICALL callStaticVoidMethod(JNIEnv* env, jclass clazz, jmethodID method, ...) {
    va_list arguments;
    va_start(arguments, method);
    callStaticVoidMethodV(env, clazz, method, arguments);
    va_end(arguments);
}

// Only System.setProperty is called for an object result: recorded as "System.setProperty key=value".
jobject JNICALL callStaticObjectMethodV(JNIEnv*, jclass clazz, jmethodID method, va_list arguments) {
    expectNoPendingException("CallStaticObjectMethod");
    const auto* key = reinterpret_cast<Object*>(va_arg(arguments, jobject));
    const auto* value = reinterpret_cast<Object*>(va_arg(arguments, jobject));
    record("CallStaticObjectMethod " + reinterpret_cast<Object*>(clazz)->className + " " +
           *reinterpret_cast<std::string*>(method) + " " + utf8(key->text) + "=" + utf8(value->text));
    return nullptr;
}

jobject JNICALL callStaticObjectMethod(JNIEnv* env, jclass clazz, jmethodID method, ...) {
    va_list arguments;
    va_start(arguments, method);
    jobject result = callStaticObjectMethodV(env, clazz, method, arguments);
    va_end(arguments);
    return result;
}

jboolean JNICALL exceptionCheck(JNIEnv*) {
    return g_pendingException != nullptr ? JNI_TRUE : JNI_FALSE;
}

jthrowable JNICALL exceptionOccurred(JNIEnv*) {
    return reinterpret_cast<jthrowable>(g_pendingException);
}

void JNICALL exceptionDescribe(JNIEnv*) {
    if (g_pendingException != nullptr) {
        std::fprintf(stderr, "Exception in thread \"main\" %s\n", g_pendingException->className.c_str());
        record("ExceptionDescribe " + g_pendingException->className);
        g_pendingException = nullptr;
    }
}

void JNICALL exceptionClear(JNIEnv*) {
    g_pendingException = nullptr;
}

// Any call the launcher is not meant to make ends the process with a clear word instead of a jump to null.
void JNICALL unexpectedCall() {
    std::fprintf(stderr, "test VM: the launcher made a JNI call that it does not need\n");
    record("unexpected JNI call");
    ExitProcess(99);
}

template <typename Table> void fillUnexpected(Table& table) {
    void* slots[sizeof(Table) / sizeof(void*)];
    std::memcpy(slots, &table, sizeof slots);
    for (void*& slot : slots) {
        if (slot == nullptr) {
            slot = reinterpret_cast<void*>(&unexpectedCall);
        }
    }
    std::memcpy(&table, slots, sizeof slots);
}

JNINativeInterface_ makeNativeInterface() {
    JNINativeInterface_ table{};
    table.FindClass = findClass;
    table.GetStaticMethodID = getStaticMethodID;
    table.NewStringUTF = newStringUTF;
    table.NewString = newString;
    table.NewObjectArray = newObjectArray;
    table.SetObjectArrayElement = setObjectArrayElement;
    table.CallStaticVoidMethod = callStaticVoidMethod;
    table.CallStaticVoidMethodV = callStaticVoidMethodV;
    table.ExceptionOccurred = exceptionOccurred;
    table.ExceptionDescribe = exceptionDescribe;
    table.ExceptionClear = exceptionClear;
    table.ExceptionCheck = exceptionCheck;
    table.CallStaticObjectMethod = callStaticObjectMethod;
    table.CallStaticObjectMethodV = callStaticObjectMethodV;
    fillUnexpected(table);
    return table;
}

const JNINativeInterface_ g_nativeInterface = makeNativeInterface();
JNIEnv g_env{&g_nativeInterface};

// Invocation interface.

bool g_destroyed = false;

jint JNICALL destroyJavaVM(JavaVM*) {
    record("DestroyJavaVM");
    endVm();
    g_destroyed = true;
    return JNI_OK;
}

jint JNICALL attachCurrentThread(JavaVM*, void** env, void* arguments) {
    record(std::string("AttachCurrentThread args=") + (arguments == nullptr ? "null" : "set"));
    if (g_destroyed) {
        return JNI_ERR;
    }
    *env = &g_env;
    return JNI_OK;
}

jint JNICALL detachCurrentThread(JavaVM*) {
    if (mode("slow-detach")) {
        Sleep(500);
    }
    record("DetachCurrentThread");
    return JNI_OK;
}

jint JNICALL getEnv(JavaVM*, void** env, jint) {
    *env = &g_env;
    return JNI_OK;
}

const JNIInvokeInterface_ g_invokeInterface = {nullptr,
                                               nullptr,
                                               nullptr,
                                               destroyJavaVM,
                                               attachCurrentThread,
                                               detachCurrentThread,
                                               getEnv,
                                               attachCurrentThread};
JavaVM g_vm{&g_invokeInterface};

std::string ownPath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(g_self, path, MAX_PATH);
    std::u16string text(reinterpret_cast<const char16_t*>(path), length);
    return utf8(text);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
    }
    return TRUE;
}

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** vm, void** env, void* arguments) {
    g_recordPath = ownPath() + ".record";
    const auto* initArgs = static_cast<JavaVMInitArgs*>(arguments);
    char header[128];
    std::snprintf(header, sizeof header, "JNI_CreateJavaVM version=0x%08lX ignoreUnrecognized=%d options=%ld",
                  static_cast<unsigned long>(initArgs->version), initArgs->ignoreUnrecognized,
                  static_cast<long>(initArgs->nOptions));
    record(header);
    const std::string modeOption = "-Dtestvm.mode=";
    const std::string eventsOption = "-Dtestvm.events=";
    const std::string exitCodeOption = "-Dtestvm.exit.code=";
    const std::string mainMsOption = "-Dtestvm.main.ms=";
    const std::string linesOption = "-Dtestvm.lines=";
    const std::string configurationOption = "-XX:AOTConfiguration=";
    const std::string classListOption = "-XX:DumpLoadedClassList=";
    for (jint i = 0; i < initArgs->nOptions; ++i) {
        const std::string option = initArgs->options[i].optionString;
        record("option " + escaped(option) +
               (initArgs->options[i].extraInfo == nullptr ? "" : " extraInfo=set"));
        if (option.rfind(modeOption, 0) == 0) {
            g_modes.insert(option.substr(modeOption.size()));
        }
        if (option == "vfprintf") {
            g_vfprintfHook = reinterpret_cast<VfprintfHook>(initArgs->options[i].extraInfo);
        }
        if (option == "exit") {
            g_exitHook = reinterpret_cast<ExitHook>(initArgs->options[i].extraInfo);
        }
        if (option.rfind(configurationOption, 0) == 0) {
            g_configuration = option.substr(configurationOption.size());
        }
        if (option.rfind(linesOption, 0) == 0) {
            g_lines = std::atol(option.c_str() + linesOption.size());
        }
        if (option.rfind(mainMsOption, 0) == 0) {
            g_mainMs = static_cast<DWORD>(std::atoi(option.c_str() + mainMsOption.size()));
        }
        if (option.rfind(exitCodeOption, 0) == 0) {
            g_exitCode = std::atoi(option.c_str() + exitCodeOption.size());
        }
        if (option.rfind(classListOption, 0) == 0) {
            g_configuration = option.substr(classListOption.size());
            g_recording = true;
        }
        g_recording = g_recording || option == "-XX:AOTMode=record";
        if (option.rfind(eventsOption, 0) == 0) {
            const std::string name = option.substr(eventsOption.size());
            g_eventName.assign(name.begin(), name.end());
        }
    }
    record("msvcr71 loaded: " + presence(moduleLoaded(L"msvcr71.dll")));
    record("msvcr100 loaded: " + presence(moduleLoaded(L"msvcr100.dll")));
    record("window at create: " + presence(placeholderWindowExists()));
#ifdef TESTVM_NEEDS_DEPENDENCY
    record("dependency value " + std::to_string(movraVmDependencyValue()));
#endif
    if (mode("create-says")) {
        vmMessage("Unrecognized option: %s\nError: Could not create the Java Virtual Machine.\n", "-Xbad");
    }
    if (mode("create-negative") || mode("create-says")) {
        return JNI_ERR;
    }
    if (mode("create-exception")) {
        raise("java/lang/ExceptionInInitializerError");
    }
    *vm = &g_vm;
    *env = &g_env;
    return JNI_OK;
}
