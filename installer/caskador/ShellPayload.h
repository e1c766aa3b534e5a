#pragma once
// What the installer shell's embedded Config.ini asks for: the files to write
// into the work folder, in order, and the program to start.
#include <string>
#include <vector>

#include "IniTree.h"

// The file-name part of each "AddFile" value (text after the last backslash
// or slash, read in the ANSI code page). A name that would leave the work
// folder or name no file ("", ".", "..", a drive or stream colon) is dropped.
std::vector<std::wstring> PayloadNames(const IniNode& root);
// "RunFile" of "Setting", reduced to its file name the same way; "" when none.
std::wstring RunFileName(const IniNode& root);
// Case-insensitive ".zip" extension.
bool IsZipName(const std::wstring& name);
