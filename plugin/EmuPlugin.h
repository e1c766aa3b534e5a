#pragma once
// The plug-in's state and its three roads: hand an item to the installed
// emulator through its hub library, start the emulator installer when there
// is none (and the emulator once it is installed), and relay the updater.
// One per process: the library's exports call the one instance.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DownloaderRun.h"
#include "Lock.h"
#include "OxbrinExports.h"
#include "UpdateRelay.h"

class CAppBridge;
class CMsgCenter;

class CEmuPlugin {
public:
    // Longest time a later launch waits for the emulator's bridge to take its
    // item; an item not taken by then is handed over once the bridge is up.
    static constexpr DWORD kHandOverWaitMs = 30000;

    static CEmuPlugin& Instance();

    void Attach(HMODULE module);
    void Detach(bool processEnding);
    // Registers the plug-in's message participant (once).
    void JoinMessaging();

    void StartPavanel(const std::wstring& installDir, const std::wstring& item, const std::wstring& lim, int flags,
                      StartPavanelCallback callback);
    void QelGetAppList(EmuAppItem** items, int* count);
    void StartUpdate(UpdateCallback callback);

private:
    struct HandOver;

    bool LaunchEmulator();
    // Starts the emulator downloader with these arguments unless one runs.
    bool StartDownloader(const std::wstring& installDir, const std::optional<std::wstring>& arguments);
    void PumpMessages();
    void HandOverLater(const std::wstring& item);
    void OnSetupProgress(const std::wstring& text);
    void OnAppMgrEvent(const std::wstring& name, const VARIANT& param1, const VARIANT& param2);
    // Calls the progress callback, then clears both values.
    void Report(int code, VARIANT p1, VARIANT p2);

    HMODULE module_ = nullptr;
    CMsgCenter* participant_ = nullptr;
    std::once_flag joined_;
    std::atomic<long> calls_{0};
    std::atomic<StartPavanelCallback> callback_{nullptr};
    std::wstring installerArguments_;
    CDownloaderRun downloader_;
    std::atomic<bool> bridgeStarted_{false};
    HANDLE bridgeReady_ = nullptr;  // set once the bridge has taken the pending item
    CriticalSection lock_;          // guards what follows
    std::vector<std::wstring> pendingItems_;  // in call order, until the bridge takes them
    CAppBridge* bridge_ = nullptr;  // lives in bridgeThread_'s apartment, never destroyed
    DWORD bridgeThread_ = 0;
    CUpdateRelay update_;
    std::atomic<bool> updaterStarted_{false};
};
