#pragma once
// The emulator downloader the plug-in starts while there is no emulator:
// the installer shell, which unpacks and starts the downloader host and
// ends once the host holds its mutex (or has ended). One run at a time:
// an item starts a run only when none is under way, the check and the
// start made as one (each start may ask the user for elevation). So a
// downloader the user closed, one that ended on its failure, and one whose
// download finished but whose emulator installer was left unfinished are
// all started again by the next item; a finished download stays in its
// folder, and the downloader starts its installer again without fetching
// it anew.
#include <windows.h>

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

    // Unless a run is under way, calls `start`, which starts the shell and
    // hands over its process (kept to follow the run) when it has one. True
    // when it started. Callers at the same moment wait for each other.
    bool StartUnlessRunning(const std::function<bool(HANDLE* shell)>& start);

private:
    bool Running();   // with lock_ held

    std::wstring hostMutex_;
    DWORD shellWaitMs_;
    CriticalSection lock_;
    HANDLE shell_ = nullptr;
};
