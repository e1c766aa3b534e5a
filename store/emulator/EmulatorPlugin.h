#pragma once
// The emulator plug-in oxbrin.dll as the program sees it: the shapes of its
// exports and a handle that loads it from the program folder by full path
// and binds them by name. A missing library or export leaves the binding
// empty; callers check it and do nothing.
#include <windows.h>
#include <string>

// The exports' shapes are the plug-in's own.
#include "OxbrinExports.h"
using StartPavanelFn = StartPavanelFunction;
using QelGetAppListFn = QelGetAppListFunction;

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

// The program ends without unloading the plug-in (its threads may still
// run): the downloader the plug-in started is told to quit, as the
// plug-in's unload would tell it.
void EndEmulatorDownloader();

// Where the emulator downloader the plug-in started stands, as its control
// window shows it: not running (not yet, or no more), its window waiting for
// the user to choose a folder and start, its window showing why the
// download failed, or at work.
enum class EmulatorDownloader { kAbsent, kWaitsForUser, kShowsFailure, kRunning };
EmulatorDownloader EmulatorDownloaderState();
// The screen rectangle of the emulator downloader's own window (the
// largest shown top-level window of the process that runs it), leaving
// out `skip`. False while there is none.
bool EmulatorDownloaderWindowRect(HWND skip, RECT* rect);
