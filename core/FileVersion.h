#pragma once
// The file version of a program file as text: "a.b.c.d", or "a.b" when the
// low pair is 0; empty when the file has no readable version.
#include <string>

std::wstring FileVersionText(const std::wstring& path);
// The path of the running program's file.
std::wstring ProgramFilePath();
