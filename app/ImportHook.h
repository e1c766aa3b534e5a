#pragma once
// Import hooks: a function that the modules of this process import from a
// library is redirected to a replacement by rewriting their import address
// tables. The module holding this code keeps the real functions.
#include <windows.h>

struct ImportHook {
    // Registers the hook and redirects every loaded module's import of it.
    ImportHook(const char* moduleName, const char* functionName, void* replacement);
    // Registers the hook only: ApplyImportHooks then redirects the hooks
    // registered so far in one pass over the modules (a pass costs far more
    // than the hooks it applies).
    enum class Apply { Later };
    ImportHook(Apply, const char* moduleName, const char* functionName, void* replacement);
    // Gives every module the real function back and unregisters the hook.
    ~ImportHook();
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    ImportHook* next;          // registered before this one
    const char* moduleName;    // the library exporting the function ("Kernel32.dll")
    const char* functionName;
    void* target;              // the real function; null when it was not found
    void* replacement;
};

// Newest first. Registered at start-up only, so readers need no lock.
extern ImportHook* g_importHooks;
// The module holding this code is never patched (its own calls reach the real functions).
extern bool g_excludeOwnModule;

// Rewrites, in every module of the process, the import of `current` from
// `moduleName` to `replacement`.
void ReplaceImportInAllModules(const char* moduleName, void* current, void* replacement);
// The same for one module: the first import address from `moduleName` equal
// to `current`. False when there is none, or when the module's tables cannot
// be read or the slot cannot be written (the module is then unchanged).
bool ReplaceImportInModule(const char* moduleName, void* current, void* replacement, HMODULE module);
// Every registered hook, in every module of the process.
void ApplyImportHooks();
// After a library load with these LoadLibraryEx flags: every registered hook
// is applied again, unless the load mapped a file only as data or resources.
void ReapplyHooks(HMODULE module, DWORD flags);
