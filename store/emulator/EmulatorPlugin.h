#pragma once
// The emulator plug-in oxbrin.dll as the program sees it: the shapes of its
// exports and a handle that loads it from the program folder by full path
// and binds them by name. A missing library or export leaves the binding
// empty; callers check it and do nothing.
#include <windows.h>
#include <oaidl.h>
#include <string>

// Progress of a launch: a code and two values, passed by value and borrowed
// for the call. The plug-in calls it on threads of its own.
using StartPavanelCallback = void(CALLBACK*)(int code, VARIANT first, VARIANT second);

// One game of the emulator: three texts owned by the plug-in.
struct EmuAppItem {
    wchar_t* gameId;
    wchar_t* gameName;
    wchar_t* iconPath;
};
static_assert(sizeof(EmuAppItem) == 3 * sizeof(void*), "three pointers, no padding");

// The exports (undecorated names, stdcall).
using StartPavanelFn = void(WINAPI*)(const wchar_t* installDir, const wchar_t* item, const wchar_t* lim,
                                     int flags, StartPavanelCallback callback);
using QelGetAppListFn = void(WINAPI*)(EmuAppItem** items, int* count);

// The plug-in's file: "oxbrin.dll" beside the program, unless a test names another.
std::wstring EmulatorPluginPath();
void SetEmulatorPluginPathForTests(const std::wstring& path);

// One load of the plug-in (the system counts loads); unloaded by the destructor.
class EmulatorPlugin {
public:
    EmulatorPlugin();
    ~EmulatorPlugin();
    EmulatorPlugin(const EmulatorPlugin&) = delete;
    EmulatorPlugin& operator=(const EmulatorPlugin&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    // Null when the library is missing or lacks the export.
    StartPavanelFn StartPavanel() const;
    QelGetAppListFn QelGetAppList() const;

private:
    FARPROC Export(const char* name) const;
    HMODULE module_ = nullptr;
};
