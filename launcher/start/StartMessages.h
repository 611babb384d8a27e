#pragma once

// The messages of the JVM start, declared together so that they are reviewed in one place and never drift.
namespace startmsg {

// Context messages of the guarded operations.
inline constexpr const wchar_t* kLaunchContext = L"Error while launching program with JVM.";
inline constexpr const wchar_t* kSetupInitArgsContext = L"Error while setting up JVM init arguments.";

// Failures of launch; most are followed directly by a directory or a class name.
inline constexpr const wchar_t* kCannotChangeDirectory = L"Could not change directory to ";
inline constexpr const wchar_t* kCannotCreateVm = L"Cannot create Java VM.";
inline constexpr const wchar_t* kExceptionCreatingVm = L"Error occurred while creating Java VM.";
inline constexpr const wchar_t* kExceptionFindingClass =
    L"Error occurred while attempting to find Java class ";
inline constexpr const wchar_t* kCannotFindMainClass = L"Cannot find main Java class ";
inline constexpr const wchar_t* kExceptionGettingMain =
    L"Error occurred while getting main method in Java class ";
inline constexpr const wchar_t* kCannotFindMainMethod = L"Cannot find main method in Java class.";
inline constexpr const wchar_t* kCannotCreateArgumentArray =
    L"Error creating new object array to hold command line arguments.";
inline constexpr const wchar_t* kExceptionSettingArguments =
    L"Error occurred while setting command line arguments for the Java class ";
inline constexpr const wchar_t* kCannotTrapConsoleCtrl = L"Unable to catch console ctrl events.";
inline constexpr const wchar_t* kExceptionCallingMain =
    L"Error occured while calling main method in Java class ";

// Our own wording where the launch has to refuse something; each is followed directly by the path or text.
inline constexpr const wchar_t* kCannotLoadVmLibrary = L"Cannot load the Java VM library ";
inline constexpr const wchar_t* kVmLibraryLacksCreate = L"The Java VM library has no JNI_CreateJavaVM: ";
inline constexpr const wchar_t* kNoJvmChosen = L"No Java VM was chosen.";
inline constexpr const wchar_t* kOptionNotConvertible =
    L"This JVM option holds characters that the Java VM cannot read in this system's code page: ";
inline constexpr const wchar_t* kSplashFileNotConvertible =
    L"The splash file name holds characters that the Java runtime cannot read in this system's code page: ";

// Names the launcher looks up in the Java runtime.
inline constexpr const char* kCreateJavaVmExport = "JNI_CreateJavaVM";
inline constexpr const char* kSplashInitExport = "SplashInit";
inline constexpr const char* kSplashLoadFileExport = "SplashLoadFile";
inline constexpr const char* kSplashSetFileJarNameExport = "SplashSetFileJarName";
inline constexpr const char* kStringClass = "java/lang/String";
inline constexpr const char* kMainMethod = "main";
inline constexpr const char* kMainSignature = "([Ljava/lang/String;)V";
inline constexpr const char* kInitiateExitMethod = "initiateExit";
inline constexpr const char* kInitiateExitSignature = "(I)V";
inline constexpr const char* kSecondInstanceMethod = "secondInstance";
inline constexpr const char* kSecondInstanceSignature = "([Ljava/lang/String;)V";
inline constexpr const char* kSystemClass = "java/lang/System";
inline constexpr const char* kSetPropertyMethod = "setProperty";
inline constexpr const char* kSetPropertySignature =
    "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;";
inline constexpr const wchar_t* kInstanceDirProperty = L"movra.instance.dir";

// The debug trace's lines about movra.single.instance; the first four are followed by the name.
inline constexpr const wchar_t* kInstanceNameRefused =
    L"Single instance: not used, a name holds only letters, digits, '.', '_' and '-': ";
inline constexpr const wchar_t* kInstanceFirst = L"Single instance: this is the running copy of ";
inline constexpr const wchar_t* kInstanceHandedOver =
    L"Single instance: the arguments went to the running copy; no VM is started for ";
inline constexpr const wchar_t* kInstanceUnavailable = L"Single instance: starting on its own, cannot use ";
// Followed by the folder and why it was chosen (Linux) or the pipe (Windows).
inline constexpr const wchar_t* kInstancePlace = L"Single instance: the name is kept in ";
inline constexpr const wchar_t* kInstanceNotDelivered =
    L"Single instance: a later start's arguments could not reach the VM.";
inline constexpr const wchar_t* kInstanceDropped =
    L"Single instance: a later start's arguments were dropped: the main class has no "
    L"public static void secondInstance(String[]).";

// The two lines of the debug trace begin with these.
inline constexpr const wchar_t* kTraceChosenJvm = L"The chosen JVM: ";
inline constexpr const wchar_t* kTraceProperties = L"The properties chosen: ";

} // namespace startmsg
