// A module for the path tests to load from a deep folder.
extern "C" __declspec(dllexport) int ModulePathProbe() { return 1; }
