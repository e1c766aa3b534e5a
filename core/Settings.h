#pragma once
// config.ini beside the program, section "system". Every reader names its
// own default; nothing is cached.
#include <string>

std::wstring ConfigPath();
std::wstring ConfigRead(const wchar_t* key, const wchar_t* defaultValue);
bool ConfigWrite(const wchar_t* key, const wchar_t* value);
