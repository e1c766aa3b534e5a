#pragma once
// The emulator plug-in oxbrin.dll as its callers bind it: by export name,
// undecorated, every function and callback with the stdcall convention.
#include <windows.h>
#include <oaidl.h>

// Launch progress: 0 emulator downloading (p1 the percentage as text), 1
// downloaded, 2 installing, 3 installed, 4 the item downloading inside the
// emulator, 5 the item ready. The variants are borrowed for the call; the
// callback runs on the plug-in's threads.
typedef void(CALLBACK* StartPavanelCallback)(int code, VARIANT p1, VARIANT p2);

// Updater progress: state (1 started, 2 progress, 3 and 4 later stages, 5
// finished, 0 finished with code 4, -1 failed), the last progress value, files
// finished, and the three fields of the last file message as a, c, b.
typedef void(CALLBACK* UpdateCallback)(int state, int value, int count, int a, int c, int b);

// One game of the emulator. The strings stay valid for the rest of the process.
struct EmuAppItem {
    wchar_t* gameId;
    wchar_t* gameName;
    wchar_t* iconPath;
};
static_assert(sizeof(EmuAppItem) == 3 * sizeof(void*));

extern "C" {
// Hands item (an APK path, an address, a game id or a package name) to the
// installed emulator, or writes the emulator installer into installDir and
// starts it. Null strings read as empty.
void WINAPI StartPavanel(const wchar_t* installDir, const wchar_t* item, const wchar_t* lim, int flags,
                         StartPavanelCallback callback);
// The emulator's games; *items and *count stay unchanged without an emulator.
void WINAPI QelGetAppList(EmuAppItem** items, int* count);
// Starts the emulator's updater and reports its progress.
void WINAPI StartUpdate(UpdateCallback callback);
}

using StartPavanelFunction = decltype(&StartPavanel);
using QelGetAppListFunction = decltype(&QelGetAppList);
using StartUpdateFunction = decltype(&StartUpdate);

// Installer flags of StartPavanel.
constexpr int kStartPavanelNoHs = 2;   // leave "-hs" out
constexpr int kStartPavanelNoHd = 4;   // leave "-hd" out
