// A dependency of the hub double that lies only in the hub's own folder.
#include <windows.h>

extern "C" __declspec(dllexport) int FakeHubHelperVersion() { return 1; }
