#pragma once
// Starting the next program of the emulator downloader: elevated ("runas")
// on Windows 6.0 and later, plainly before.
#include <windows.h>

#include <string>

// Windows version 6.0 or later.
bool IsVistaOrLater();

// Starts file with parameters in the file's own folder, shown or hidden,
// without waiting. False when the file does not exist or cannot be started
// (the user refused elevation, for example). With `process`, the started
// process is handed over there (the caller closes it; null when the system
// gave none).
bool ShellExecuteElevated(const std::wstring& file, const std::wstring& parameters, bool show,
                          HANDLE* process = nullptr);
