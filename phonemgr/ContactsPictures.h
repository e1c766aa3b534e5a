#pragma once
// The pictures of the contacts and messages window, under the program
// folder (the program's current folder).
#include <string>

inline std::wstring ContactsPictureDir() { return L"res\\contacts\\"; }
inline std::wstring ContactsPicture(const wchar_t* name) { return ContactsPictureDir() + name; }
