#pragma once
// Program-wide texts of the start argument, and the flag every running
// instance shares while an APK installer dialog is open in one of them.
#include <windows.h>
#include <string>
#include "StartArgument.h"

// Fields 0 to 5 of the last store link, in the order of DownloadTaskInfo.
extern LinkFields g_linkFields;
// The emulator item or .apk path of the start, or the last forwarded text.
extern std::wstring g_startItem;
// The text the APK installer dialog starts with.
extern std::wstring g_installerText;
// 1 while an APK installer dialog is open in any instance of this program.
extern volatile LONG g_installerOpen;
