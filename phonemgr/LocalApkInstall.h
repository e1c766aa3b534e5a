#pragma once
// The dialog that installs one local package on the phone.
#include <windows.h>

void InstallLocalApkFromManager(HWND owner);
