#pragma once
// Reads a WinINet response under a watchdog. The reads run on a thread of
// their own; when one brings nothing for the stall limit, the watchdog gives
// up on it: it closes the request handle (which ends the read on Windows)
// and reports the stall at once, so the download resumes as after a broken
// connection. Wine keeps such a read waiting until the server lets go of the
// connection; the reading thread then ends by itself and touches nothing of
// the download.
#include <windows.h>

#include <memory>

#include "InternetHandle.h"

class WatchedReader {
public:
    enum class Result { Ok, Failed, Stalled };

    WatchedReader(InternetHandle& response, DWORD stallLimitMs);
    ~WatchedReader();
    WatchedReader(const WatchedReader&) = delete;
    WatchedReader& operator=(const WatchedReader&) = delete;

    // InternetReadFile of up to `size` bytes into `buffer`. Failed leaves the
    // read's error in GetLastError(); after Stalled the handle is closed and
    // nothing more can be read.
    Result Read(char* buffer, DWORD size, DWORD& got);

private:
    struct Shared;
    InternetHandle& response_;
    DWORD stallLimitMs_;
    std::shared_ptr<Shared> shared_;
    bool stalled_ = false;
};
