#pragma once
// The object's message-only control window: other threads of the object and
// other programs on the desktop reach DownCore through it.
#include <windows.h>

inline constexpr wchar_t kDownCoreWindowTitle[] = L"{F5A7D6D5-1F1C-4640-9FD2-40F0260A0195}";

enum DownCoreMessage : UINT {
    WM_DOWNCORE_VTXCHECK = WM_APP + 1000,   // fire "VTXCheckFinish" with wParam
    WM_DOWNCORE_URLREADY = WM_APP + 1001,   // the worker has asked for the address
    WM_DOWNCORE_START = WM_APP + 1002,      // start (or continue) the download
    WM_DOWNCORE_ACTIVATE = WM_APP + 1003,   // fire "ActiveMainWnd" unless hidden
    WM_DOWNCORE_QUIT = WM_APP + 1004,       // fire "Quit"
};
// Set on the control window while the downloader's own window waits for the
// user to choose a folder and start: the program whose plug-in started it
// reads it (a property needs no answer from this process).
inline constexpr wchar_t kDownCoreWaitsForUser[] = L"DownCoreWaitsForUser";
// Set while the downloader's own window shows why its download failed (until
// a new request): its silence is no news to that program.
inline constexpr wchar_t kDownCoreShowsFailure[] = L"DownCoreShowsFailure";
// The control window's timer: the download has brought no new byte in time.
inline constexpr UINT_PTR kStallTimer = 1;

static_assert(WM_DOWNCORE_START == 33770 && WM_DOWNCORE_QUIT == 33772);
