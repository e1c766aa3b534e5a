#pragma once
// The module (program or library) whose code calls this, without taking a
// reference on it. Header only on purpose: each module that includes it gets
// its own copy of the function, whose address names that module.
#include <windows.h>

inline HMODULE CurrentModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CurrentModule), &module);
    return module;
}
