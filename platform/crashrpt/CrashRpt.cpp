/*
 * Keeps one process-wide reporter state. crInstall fills it and sets WriteDump as the
 * unhandled-exception filter; crUninstall puts the previous filter back and resets the state. On a
 * crash, WriteDump writes a minidump into the dump folder, named from the application name, the
 * local time and the process id. Every exported call records its outcome in g_lastError through
 * Fail or Succeed, and crGetLastErrorMsgW copies that text out. The per-thread calls only keep a
 * thread_local count.
 */
#include "CrashRpt.h"
#include <dbghelp.h>
#include <cstdio>
#include <cwchar>
#include <string>
#include "ModulePath.h"

namespace {

struct Reporter {
    bool installed = false;
    std::wstring appName;
    std::wstring dumpFolder;
    DWORD screenshotFlags = 0;
    int screenshotQuality = 0;
    LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
};

Reporter g_reporter;
wchar_t g_lastError[256] = L"No error";
std::wstring g_lastDump;
// Zero or one on each thread; only the two per-thread calls read or change it.
thread_local int t_threadInstalls = 0;

int Fail(const wchar_t* text) {
    wcsncpy(g_lastError, text, 255);
    return 1;
}

int Succeed() {
    wcscpy(g_lastError, L"No error");
    return 0;
}

LONG WINAPI WriteDump(EXCEPTION_POINTERS* exception) {
    // Only the last folder level is made; when it already exists the call fails and the dump is
    // written there anyway.
    CreateDirectoryW(g_reporter.dumpFolder.c_str(), nullptr);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t stamp[64];
    swprintf(stamp, 64, L"_%04u%02u%02u_%02u%02u%02u_%lu.dmp", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, GetCurrentProcessId());
    // The name is the folder, the application name and "_YYYYMMDD_HHMMSS_<pid>.dmp", so a program
    // named victim leaves victim_<date>_<time>_<pid>.dmp.
    g_lastDump = g_reporter.dumpFolder + g_reporter.appName + stamp;
    HANDLE file = CreateFileW(g_lastDump.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        // FALSE says the exception pointers belong to this process; with no pointers at all the
        // dump is written without exception information.
        MINIDUMP_EXCEPTION_INFORMATION info = {GetCurrentThreadId(), exception, FALSE};
        BOOL written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                                         exception ? &info : nullptr, nullptr, nullptr);
        CloseHandle(file);
        if (!written) {   // an empty or cut file is no dump: leave none
            DeleteFileW(g_lastDump.c_str());
            g_lastDump.clear();
        }
    }
    return EXCEPTION_EXECUTE_HANDLER;   // the process ends without the system's dialog
}

} // namespace

int crInstall(const CR_INSTALL_INFOW* info) {
    if (!info || info->cb != sizeof(CR_INSTALL_INFOW)) return Fail(L"Invalid install information");
    if (g_reporter.installed) return Fail(L"Crash reporter is already installed");
    // An empty name or folder counts as none, the same as a null one.
    g_reporter.appName = info->pszAppName && *info->pszAppName ? info->pszAppName : ModuleBaseName();
    g_reporter.dumpFolder = info->pszDumpFolder && *info->pszDumpFolder
                                ? info->pszDumpFolder
                                : ModuleFolder() + L"CrashDumps";
    // The folder always ends in a backslash so WriteDump can append the file name directly:
    // "dumps" becomes "dumps\".
    if (g_reporter.dumpFolder.back() != L'\\') g_reporter.dumpFolder += L'\\';
    // The previous filter is kept for crUninstall to restore.
    g_reporter.previousFilter = SetUnhandledExceptionFilter(WriteDump);
    g_reporter.installed = true;
    return Succeed();
}

int crUninstall() {
    if (!g_reporter.installed) return Fail(L"Crash reporter is not installed");
    SetUnhandledExceptionFilter(g_reporter.previousFilter);
    // Resetting the whole state also clears installed, so crInstall may run again afterwards.
    g_reporter = Reporter();
    return Succeed();
}

// The unhandled-exception filter is process-wide, so a thread needs nothing
// of its own; the count keeps install and removal paired per thread.
int crInstallToCurrentThread2(DWORD) {
    if (!g_reporter.installed) return Fail(L"Crash reporter is not installed");
    if (t_threadInstalls > 0) return Fail(L"Already installed for this thread");
    ++t_threadInstalls;
    return Succeed();
}

int crUninstallFromCurrentThread() {
    if (t_threadInstalls == 0) return Fail(L"Not installed for this thread");
    --t_threadInstalls;
    return Succeed();
}

// Screenshots belong to the report that is never sent; the settings are kept
// so a later report sender can honour them.
int crAddScreenshot2(DWORD flags, int jpegQuality) {
    if (!g_reporter.installed) return Fail(L"Crash reporter is not installed");
    if (jpegQuality < 0 || jpegQuality > 100) return Fail(L"Invalid JPEG quality");
    g_reporter.screenshotFlags = flags;
    g_reporter.screenshotQuality = jpegQuality;
    return Succeed();
}

int crGetLastErrorMsgW(LPWSTR buffer, UINT bufferSize) {
    if (!buffer || bufferSize == 0) return 0;
    // At most bufferSize - 1 characters are copied and the last slot always gets the terminator:
    // with a size of 4 and "Crash reporter is not installed", the buffer holds "Cra" and 3 is
    // returned.
    wcsncpy(buffer, g_lastError, bufferSize - 1);
    buffer[bufferSize - 1] = L'\0';
    return int(wcslen(buffer));
}

// The pointer is into g_lastDump and lasts until WriteDump next changes it.
const wchar_t* crLastDumpPath() { return g_lastDump.c_str(); }
