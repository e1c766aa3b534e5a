#pragma once
// The network side of one download response, run on threads of its own
// while the download's worker only watches. A thread opens the address,
// then reads the body while another appends it to the file, counting what it
// wrote; the watcher wakes a few times a second to report that count, to
// honour a stop request (a pause) and to notice a server that has sent
// nothing for the stall limit: what arrives counts, into the file or into a
// read not yet back, however slowly the link has become. Giving up keeps
// what arrived (the waiting read's bytes too), closes the response handle
// (which ends a waiting read on Windows) and leaves the threads behind: Wine
// keeps such a call waiting until the server lets go of the connection, and
// the threads, once left, touch neither the file nor anything else of the
// download.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "InternetHandle.h"

class WatchedReader {
public:
    enum class Result { Ok, Failed, WriteFailed, Stalled, Stopped };

    // `stopRequested` is asked while waiting; true gives up at once.
    WatchedReader(DWORD stallLimitMs, std::function<bool()> stopRequested);

    // InternetOpenUrlW. Ok hands the response over; Failed leaves the
    // call's error in GetLastError().
    Result Open(HINTERNET session, const std::wstring& url, const std::wstring& headers, DWORD flags,
                InternetHandle& response);

    // Appends the body to `file` at its current position until the body
    // ends. `meanwhile` runs on the caller's thread once the reading has
    // begun, before anything else; `progress` runs there after it with the
    // bytes written so far, whenever that count has grown. `wrote` runs
    // after each piece written (on the writing thread, or on the caller's
    // while it gives up), with that count, never once this returns.
    // After Stalled or Stopped what arrived is written, the bytes that the
    // waiting read holds included, and the response is taken (the reader
    // thread closes it once its current read returns; not a byte more is
    // written). Failed leaves the read's error in
    // GetLastError(); WriteFailed the write's (ERROR_DISK_FULL for a write
    // that took nothing).
    Result CopyBody(InternetHandle& response, HANDLE file, const std::function<void()>& meanwhile,
                    const std::function<void(int64_t)>& progress, int64_t& copied,
                    std::function<void(int64_t)> wrote = {});

private:
    struct Job;
    struct Pipe;
    Result Watch(Job& job, const std::function<void(int64_t)>& progress);
    static void KeepWhatArrived(Job& job, Pipe& pipe, HANDLE file);

    DWORD stallLimitMs_;
    std::function<bool()> stopRequested_;
};
