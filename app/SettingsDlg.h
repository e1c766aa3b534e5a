#pragma once
// The settings dialog: runs modally over the owner window.
#include <windows.h>

void ShowSettingsDialog(HWND owner);
