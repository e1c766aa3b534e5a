#pragma once
// The file version of a program file as text: "a.b.c.d", or "a.b" when the
// low pair is 0; empty when the file has no readable version.
#include <string>

std::wstring FileVersionText(const std::wstring& path);
// 1 when `first` is the newer version, -1 when it is older, 0 when equal;
// -21 when `first` is not a version ("a.b.c.d", one to four decimal parts),
// -22 when `second` is not.
int CompareVersions(const std::wstring& first, const std::wstring& second);
// The path of the running program's file.
std::wstring ProgramFilePath();
