// Stands in for a Java runtime's C library (msvcr71.dll, msvcr100.dll): the launcher only loads it.
extern "C" __declspec(dllexport) int movraFakeCRuntime() {
    return 1;
}
