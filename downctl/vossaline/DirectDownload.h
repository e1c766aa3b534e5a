#pragma once
// One HTTP download on a thread of its own (the engine's direct route and
// the fetch of the outside library). The thread hands its end back to the
// engine's window by a posted message; nothing ever waits for it.
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ResumeTag.h"   // ForgetPartialFile

struct DirectJob {
    enum Result { kRunning, kDone, kFailed, kStopped };

    std::wstring url;
    std::wstring partPath;   // written here and continued from its size; empty: kept in memory.
                             // The validator of its first response lies beside it (".tag").
    int taskSerial = 0;      // the engine's task this job belongs to

    std::atomic<int64_t> done{0};
    std::atomic<int64_t> total{0};
    std::atomic<bool> stop{false};

    // Set by the thread before it posts its end.
    Result result = kRunning;
    std::string data;        // the body of an in-memory job
    std::string error;       // why it failed
};

// Starts the job; when it ends, `message` is posted to `window` with the job
// as lParam (take it back with TakeDirectJob). False when no thread started.
bool StartDirectJob(const std::shared_ptr<DirectJob>& job, HWND window, UINT message);
std::shared_ptr<DirectJob> TakeDirectJob(LPARAM lParam);
