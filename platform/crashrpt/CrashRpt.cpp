#include "CrashRpt.h"
#include <dbghelp.h>
#include <cstdio>
#include <cwchar>
#include <string>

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
wchar_t g_lastDump[MAX_PATH] = L"";
thread_local int t_threadInstalls = 0;

int Fail(const wchar_t* text) {
    wcsncpy(g_lastError, text, 255);
    return 1;
}

int Succeed() {
    wcscpy(g_lastError, L"No error");
    return 0;
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

std::wstring ProgramBaseName() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, n);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    return name.substr(0, name.rfind(L'.'));
}

LONG WINAPI WriteDump(EXCEPTION_POINTERS* exception) {
    CreateDirectoryW(g_reporter.dumpFolder.c_str(), nullptr);
    SYSTEMTIME now;
    GetLocalTime(&now);
    swprintf(g_lastDump, MAX_PATH, L"%ls%ls_%04u%02u%02u_%02u%02u%02u_%lu.dmp",
             g_reporter.dumpFolder.c_str(), g_reporter.appName.c_str(), now.wYear, now.wMonth,
             now.wDay, now.wHour, now.wMinute, now.wSecond, GetCurrentProcessId());
    HANDLE file = CreateFileW(g_lastDump, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION info = {GetCurrentThreadId(), exception, FALSE};
        BOOL written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                                         exception ? &info : nullptr, nullptr, nullptr);
        CloseHandle(file);
        if (!written) {   // an empty or cut file is no dump: leave none
            DeleteFileW(g_lastDump);
            g_lastDump[0] = L'\0';
        }
    }
    return EXCEPTION_EXECUTE_HANDLER;   // the process ends without the system's dialog
}

} // namespace

int crInstall(const CR_INSTALL_INFOW* info) {
    if (!info || info->cb != sizeof(CR_INSTALL_INFOW)) return Fail(L"Invalid install information");
    if (g_reporter.installed) return Fail(L"Crash reporter is already installed");
    g_reporter.appName = info->pszAppName && *info->pszAppName ? info->pszAppName : ProgramBaseName();
    g_reporter.dumpFolder = info->pszDumpFolder && *info->pszDumpFolder
                                ? info->pszDumpFolder
                                : ProgramFolder() + L"CrashDumps";
    if (g_reporter.dumpFolder.back() != L'\\') g_reporter.dumpFolder += L'\\';
    g_reporter.previousFilter = SetUnhandledExceptionFilter(WriteDump);
    g_reporter.installed = true;
    return Succeed();
}

int crUninstall() {
    if (!g_reporter.installed) return Fail(L"Crash reporter is not installed");
    SetUnhandledExceptionFilter(g_reporter.previousFilter);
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
    wcsncpy(buffer, g_lastError, bufferSize - 1);
    buffer[bufferSize - 1] = L'\0';
    return int(wcslen(buffer));
}

const wchar_t* crLastDumpPath() { return g_lastDump; }
