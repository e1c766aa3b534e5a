#pragma once
// Program-wide texts of the start argument.
#include <windows.h>
#include <string>
#include "StartArgument.h"

// Fields 0 to 5 of the last store link, in the order of DownloadTaskInfo.
extern LinkFields g_linkFields;
// The emulator item or .apk path of the start, or the last forwarded text.
extern std::wstring g_startItem;
// The text the APK installer dialog starts with.
extern std::wstring g_installerText;
