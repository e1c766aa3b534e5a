#include "DownloaderHost.h"

bool NamedMutexExists(const wchar_t* name) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (mutex) {
        CloseHandle(mutex);
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

void AwaitHostMutex(HANDLE host, const wchar_t* mutexName) {
    // The host makes its mutex first thing: a short look now and then is
    // enough, and its end ends the wait at once.
    constexpr DWORD kLookMs = 50;
    while (!NamedMutexExists(mutexName) && WaitForSingleObject(host, kLookMs) == WAIT_TIMEOUT) {
    }
}
