#pragma once
// Where the installed emulator is: the registry value written by its setup,
// and the folders derived from it.
#include <string>

// LastProPath under HKLM "SOFTWARE\Nimbrel\Pavanel": the emulator program's
// full path, at most 259 characters; "" when missing or not a string.
std::wstring ReadLastProPath();
// True when path names an existing file.
bool EmulatorProgramExists(const std::wstring& path);
// The path up to its last backslash ("" without one).
std::wstring ParentFolder(const std::wstring& path);
