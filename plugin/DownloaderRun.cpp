#include "DownloaderRun.h"

CDownloaderRun::CDownloaderRun(std::wstring hostMutex, DWORD shellWaitMs)
    : hostMutex_(std::move(hostMutex)), shellWaitMs_(shellWaitMs) {}

CDownloaderRun::~CDownloaderRun() {
    if (shell_) CloseHandle(shell_);
}

bool CDownloaderRun::StartUnlessRunning(const std::function<bool(HANDLE* shell)>& start) {
    LockGuard guard(lock_);
    if (Running()) return false;
    if (shell_) CloseHandle(shell_);
    shell_ = nullptr;
    return start(&shell_);
}

// A shell still at work counts once it has ended: by then the host holds
// its mutex or is gone. A shell that does not end in time is taken as running.
bool CDownloaderRun::Running() {
    if (shell_ && WaitForSingleObject(shell_, shellWaitMs_) == WAIT_TIMEOUT) return true;
    return NamedMutexExists(hostMutex_.c_str());
}
