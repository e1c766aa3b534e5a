#pragma once
// The program's hooks on the loader functions. A library loaded later gets
// the registered hooks too; a lookup of a hooked function gives its
// replacement. Each replacement calls the real function, so what a load or a
// lookup returns does not change.
#include <windows.h>

HMODULE WINAPI HookedLoadLibraryA(LPCSTR fileName);
HMODULE WINAPI HookedLoadLibraryW(LPCWSTR fileName);
HMODULE WINAPI HookedLoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags);
HMODULE WINAPI HookedLoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
FARPROC WINAPI HookedGetProcAddress(HMODULE module, LPCSTR procName);
