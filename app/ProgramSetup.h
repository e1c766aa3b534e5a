#pragma once
// The program-wide objects the main window makes at start and lets go at
// exit: the databases, the one adb tool (kept in the phone session), and the
// links between the download manager, the install after download and the
// phone assistant client.
#include <windows.h>
#include <string>

class CAdbTool;

std::wstring ProgramAdbPath();    // program folder + "adb\adb.exe"
std::wstring ProgramAaptPath();   // program folder + "adb\aapt.exe"
std::wstring PhoneCachePath();    // program folder + "MMData.db"

// Opens the record file on a worker while the window paints: its first
// opening is slow (the file and its schema read, the table made when new),
// and OpenDownloadRecords then finds it open.
void OpenDownloadRecordsAhead();
// Makes the download folders; records left downloading come back paused,
// those left installing as install failed.
void OpenDownloadRecords();
// Opens MMData.db (made with its nine tables when missing) on a worker. Only
// the phone views use it, so it opens once the window shows, before any
// phone links.
// A database that cannot be opened is reported to the debugger output and
// the program runs on without it.
void OpenPhoneCache();
// Makes the adb tool on the program's own adb\adb.exe and adb\aapt.exe.
CAdbTool* CreateAdbTool();
// Finished downloads install on the phone through the adb tool (or the
// phone assistant over WiFi); the install's notices, boxes and a lost WiFi
// link go to the main window.
void ConnectInstallAfterDownload(HWND mainWindow, CAdbTool* adb);
// The phone assistant client restarts its service through adb, reports a
// lost link to the main window and shows its boxes over it.
void ConnectPhoneAgent(HWND mainWindow, CAdbTool* adb);
// Exit: records repaired as at start, the program's own adb ended.
void ShutDownProgram();
