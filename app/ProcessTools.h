#pragma once
// Finding and ending other processes: the emulator's players by file name,
// and the program's own adb by its full path (never another program's adb).
#include <windows.h>
#include <string>
#include <vector>

// Id of the first process whose file name equals `name`, ignoring case; 0 when none.
DWORD FindProcessIdByExeName(const std::wstring& name);
// Ids of the processes started from exactly this file (compared ignoring case).
std::vector<DWORD> FindProcessesByPath(const std::wstring& path);
// Ends the process with the exit code and waits up to waitMs for it; false
// when it cannot be opened or ended.
bool EndProcess(DWORD id, UINT exitCode, DWORD waitMs = 5000);
// Stops the adb server of this adb.exe ("kill-server"), then ends whatever
// still runs from that file. Returns how many processes had to be ended.
int EndProgramAdb(const std::wstring& adbPath);
