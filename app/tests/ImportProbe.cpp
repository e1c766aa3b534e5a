// A library of the import hook tests: it makes its loader calls through its
// own import table and shows what that table holds.
#include <windows.h>

#define PROBE_EXPORT extern "C" __declspec(dllexport)

PROBE_EXPORT HMODULE ProbeLoadLibraryW(const wchar_t* name) { return LoadLibraryW(name); }
PROBE_EXPORT HMODULE ProbeLoadLibraryA(const char* name) { return LoadLibraryA(name); }
PROBE_EXPORT HMODULE ProbeLoadLibraryExW(const wchar_t* name, DWORD flags) { return LoadLibraryExW(name, nullptr, flags); }
PROBE_EXPORT FARPROC ProbeGetProcAddress(HMODULE module, const char* name) { return GetProcAddress(module, name); }

// The addresses its import table holds now.
PROBE_EXPORT void* ProbeImportedLoadLibraryW() { return reinterpret_cast<void*>(&LoadLibraryW); }
PROBE_EXPORT void* ProbeImportedSleep() { return reinterpret_cast<void*>(&Sleep); }

PROBE_EXPORT int ProbeAnswer() { return 42; }
