// A library that only the Java home's bin folder holds; the dependent test VM imports it.
extern "C" __declspec(dllexport) int movraVmDependencyValue() {
    return 42;
}
