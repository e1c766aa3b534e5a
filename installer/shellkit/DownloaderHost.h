#pragma once
// The downloader host's run as the programs that start it see it: the host
// holds its named mutex from its first moment until it ends.
#include <windows.h>

inline constexpr wchar_t kDownloaderHostMutex[] = L"{E978B9CB-316A-41af-ACCD-FB60A8E72F79}";

// True while a process holds (or has open) the named mutex. A mutex made by
// an elevated host may be closed to this process: refused access means it is there.
bool NamedMutexExists(const wchar_t* name);

// Waits until the started host holds its mutex or has ended: whoever
// waits on the starter then knows the downloader by the mutex alone.
void AwaitHostMutex(HANDLE host, const wchar_t* mutexName = kDownloaderHostMutex);
