// Built into the program itself (not a library), so that its hooks are in
// place before the application object runs. The program's own module is
// never patched: the calls below reach the real functions.
#include "LoaderHooks.h"

#include "ImportHook.h"

HMODULE WINAPI HookedLoadLibraryA(LPCSTR fileName) {
    HMODULE module = LoadLibraryA(fileName);
    ReapplyHooks(module, 0);
    return module;
}

HMODULE WINAPI HookedLoadLibraryW(LPCWSTR fileName) {
    HMODULE module = LoadLibraryW(fileName);
    ReapplyHooks(module, 0);
    return module;
}

HMODULE WINAPI HookedLoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags) {
    HMODULE module = LoadLibraryExA(fileName, file, flags);
    ReapplyHooks(module, flags);
    return module;
}

HMODULE WINAPI HookedLoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
    HMODULE module = LoadLibraryExW(fileName, file, flags);
    ReapplyHooks(module, flags);
    return module;
}

FARPROC WINAPI HookedGetProcAddress(HMODULE module, LPCSTR procName) {
    FARPROC address = GetProcAddress(module, procName);
    if (!address) return nullptr;
    for (ImportHook* hook = g_importHooks; hook; hook = hook->next)
        if (hook->target && hook->target == reinterpret_cast<void*>(address))
            return reinterpret_cast<FARPROC>(hook->replacement);
    return address;
}

namespace {

template <class Function>
void* Address(Function* function) { return reinterpret_cast<void*>(function); }

// In this order; they stay for the process's life. Registered first, then
// applied in one pass over the modules.
constexpr ImportHook::Apply kLater = ImportHook::Apply::Later;
ImportHook loadLibraryA(kLater, "Kernel32.dll", "LoadLibraryA", Address(&HookedLoadLibraryA));
ImportHook loadLibraryW(kLater, "Kernel32.dll", "LoadLibraryW", Address(&HookedLoadLibraryW));
ImportHook loadLibraryExA(kLater, "Kernel32.dll", "LoadLibraryExA", Address(&HookedLoadLibraryExA));
ImportHook loadLibraryExW(kLater, "Kernel32.dll", "LoadLibraryExW", Address(&HookedLoadLibraryExW));
ImportHook getProcAddress(kLater, "Kernel32.dll", "GetProcAddress", Address(&HookedGetProcAddress));
const bool applied = (ApplyImportHooks(), true);

} // namespace
