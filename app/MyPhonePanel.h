#pragma once
// The my-phone panel inside the main window's my-phone view, its links wired
// to the main window's navigation; built when the view first shows.
class CkorvessaDlg;
void PlugInMyPhonePanel(CkorvessaDlg& main);

#include <string>
// The APK installer of an .apk start: runs modally before the main window
// shows; its close button ends the program.
void RunStartApkInstaller(CkorvessaDlg& main, const std::wstring& apkPath);
// The APK installer of an .apk path a later start forwarded: the main window
// comes to the front and the dialog runs modally over it.
void RunForwardedApkInstaller(CkorvessaDlg& main, const std::wstring& apkPath);
