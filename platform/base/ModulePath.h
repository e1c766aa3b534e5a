#pragma once
// Where a module's file lies: the one helper for the program's own path,
// folder and name, below every other library. A path is read whole however
// long it is (the buffer grows; no MAX_PATH cut).
#include <windows.h>
#include <string>

// Full path of the module's file (the program itself when null); empty when
// it cannot be read.
std::wstring ModuleFilePath(HMODULE module = nullptr);
// Its folder, ending in "\"; empty when the path has no folder.
std::wstring ModuleFolder(HMODULE module = nullptr);
// Its file name without the extension ("korvessa" for ...\korvessa.exe).
std::wstring ModuleBaseName(HMODULE module = nullptr);
// A file of the program's folder: a relative path is taken from the folder
// of the program's file, never from the current folder (a file dialog moves
// that); a full path ("C:\...", "\\server\...", "\...") stays as it is.
std::wstring ProgramPath(const std::wstring& path);
// Where ProgramPath starts (ending in "\"): the program's folder, unless a
// test or tool that stands in for the program names another; an empty
// folder goes back to the program's own.
void SetProgramFolder(const std::wstring& folder);
