// crash_victim <dump folder>: installs the crash reporter, then crashes on a
// worker thread that has the per-thread handlers installed.
#include <windows.h>
#include "CrashRpt.h"

namespace {

DWORD WINAPI Crash(LPVOID) {
    crInstallToCurrentThread2(0);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    CR_INSTALL_INFOW info = {};
    info.cb = sizeof info;
    info.pszAppName = L"victim";
    info.pszDumpFolder = argv[1];
    if (crInstall(&info) != 0) return 3;
    crAddScreenshot2(CR_AS_MAIN_WINDOW | CR_AS_USE_JPEG_FORMAT, 95);
    HANDLE thread = CreateThread(nullptr, 0, Crash, nullptr, 0, nullptr);
    WaitForSingleObject(thread, 300000);
    return 0;   // not reached: the crash ends the process
}
