#pragma once
// The phone manager's "安装应用": the user picks an .apk file on the PC; it
// joins the download lists as a finished download, and the install after
// download puts it on the phone.
#include <windows.h>
#include <string>

class CAdbTool;

// Asks for the file, then hands it over (below); refusals are shown in boxes.
void InstallLocalApkFromManager(HWND owner);

// Hands one package file to the download lists: reads it with aapt, makes
// its 40 by 40 icon under programDir "tools\icon\", and records it. Empty
// when handed over; otherwise the text that tells the user why not.
std::wstring HandOverLocalApk(const std::wstring& apkPath, CAdbTool& adb, const std::wstring& programDir);

// Where the icon of a package with this label goes; empty when the label
// leaves no usable file name.
std::wstring LocalApkIconPath(const std::wstring& programDir, const std::wstring& label);
