#pragma once
// Crash reporter: on an unhandled exception it writes a minidump into the
// "CrashDumps" folder beside the program. Nothing is sent anywhere.
#include <windows.h>

struct CR_INSTALL_INFOW {
    WORD cb;                        // sizeof(CR_INSTALL_INFOW)
    LPCWSTR pszAppName;             // names the dump files; the program's file name when null
    LPCWSTR pszAppVersion;          // may be null
    LPCWSTR pszUrl;                 // report address; kept, never contacted
    LPCWSTR pszPrivacyPolicyURL;    // kept for the report dialog
    DWORD dwFlags;
    LPCWSTR pszDumpFolder;          // null: <program folder>\CrashDumps
};

// crAddScreenshot2 flags: the program asks for its main window as JPEG (9).
constexpr DWORD CR_AS_MAIN_WINDOW = 0x1;
constexpr DWORD CR_AS_USE_JPEG_FORMAT = 0x8;

// 0 on success; crGetLastErrorMsgW tells why not.
int crInstall(const CR_INSTALL_INFOW* info);
int crUninstall();
// Per-thread handlers of a worker thread; flags are reserved (0).
int crInstallToCurrentThread2(DWORD flags);
int crUninstallFromCurrentThread();
int crAddScreenshot2(DWORD flags, int jpegQuality);
// Copies the last error text; returns its length.
int crGetLastErrorMsgW(LPWSTR buffer, UINT bufferSize);

// The dump file written by the last crash (for tests); empty when none.
const wchar_t* crLastDumpPath();
