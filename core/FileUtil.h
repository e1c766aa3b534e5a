#pragma once
// Program folder and small file tests.
#include <windows.h>
#include <cstdint>
#include <string>

// Folder of the module's file (the program itself when null), ending in "\"
// (ModuleFolder of the base library, under the name the program uses).
std::wstring GetModuleDir(HMODULE module = nullptr);
// True when a file-system search finds an entry (wildcards allowed).
bool FileExists(const std::wstring& path);
// A name or path as the file system compares names: upper case over all of
// Unicode, as NTFS folds them ("Äpfel.apk" and "äpfel.apk" are one file).
// Equal keys mean the same name.
std::wstring FileNameKey(const std::wstring& name);
// True when both paths open one file (a file system that cuts long names
// can make two names one file).
bool IsSameFile(const std::wstring& a, const std::wstring& b);
// Size in bytes, 0 for a missing file. 64-bit: packages may exceed 2 GiB.
int64_t GetFileLength(const std::wstring& path);
// The temporary folder; "C:\Windows" when it cannot be read.
std::wstring GetTempDir();
