#pragma once
// The emulator downloader the plug-in starts while there is no emulator:
// the installer shell, which unpacks and starts the downloader host and
// ends once the host holds its mutex (or has ended). One run at a time: an
// item starts a run only when none is under way, so a downloader the user
// closed, or one that ended on its failure, is started again by the next
// item. Once the download is complete the emulator's installer goes on
// from it, and no item starts the downloader again.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "DownloaderHost.h"
#include "Lock.h"

class CDownloaderRun {
public:
    // Longest a judgement waits for a starting shell to see its host up.
    static constexpr DWORD kShellWaitMs = 60000;

    explicit CDownloaderRun(std::wstring hostMutex = kDownloaderHostMutex, DWORD shellWaitMs = kShellWaitMs);
    ~CDownloaderRun();
    CDownloaderRun(const CDownloaderRun&) = delete;
    CDownloaderRun& operator=(const CDownloaderRun&) = delete;

    // Calls `start`, which starts the shell and hands over its process (kept
    // to follow the run) when it has one. True when it started. A shell
    // started while a downloader runs only brings that one forward.
    bool Start(const std::function<bool(HANDLE* shell)>& start);
    // The same, unless a run is under way.
    bool StartUnlessRunning(const std::function<bool(HANDLE* shell)>& start);
    // The download is complete: what follows is the emulator installer's.
    // Any thread, never waits.
    void Downloaded() { downloaded_ = true; }

private:
    bool Running();                                            // with lock_ held
    bool StartLocked(const std::function<bool(HANDLE*)>& start);   // with lock_ held

    std::wstring hostMutex_;
    DWORD shellWaitMs_;
    CriticalSection lock_;
    HANDLE shell_ = nullptr;
    std::atomic<bool> downloaded_{false};
};
