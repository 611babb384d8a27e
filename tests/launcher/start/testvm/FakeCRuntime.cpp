// Stands in for a Java runtime's C library (msvcr71.dll, msvcr100.dll), which the launcher only loads, and
// for a library that is not a Java VM.
extern "C" int movraFakeCRuntime() {
    return 1;
}
