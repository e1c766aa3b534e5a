#include "LocalApkInstall.h"

// Stands in until the local package installer joins the library.
void InstallLocalApkFromManager(HWND) {}
