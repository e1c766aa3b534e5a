#pragma once
// One thread per phone manager window that loads its pages one at a time.
// Pages queue up from the user-interface thread; when the worker is free it
// takes the newest and drops the rest. Stop() ends and joins the thread, so
// a window stops its worker before it goes.
#include <windows.h>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>
#include "BusyFlag.h"
#include "Lock.h"

class PageWorker {
public:
    // load runs on the worker thread, once per page taken from the queue.
    explicit PageWorker(std::function<void(int page)> load);
    ~PageWorker();
    PageWorker(const PageWorker&) = delete;
    PageWorker& operator=(const PageWorker&) = delete;

    void Start();
    void Queue(int page);
    // Lets a load in progress finish, then ends the thread; idempotent.
    void Stop();
    bool Busy() const { return busy_.Up(); }
    // Up while a load runs; read by the busy indicator.
    ::BusyFlag& BusyFlag() { return busy_; }
    // The indicator stops showing the load in progress; the next load sets it again.
    void ClearBusyFlag() { busy_.Lower(); }

private:
    void Run();

    std::function<void(int)> load_;
    CriticalSection queueLock_;
    std::vector<int> queue_;
    HANDLE wake_;
    std::atomic<bool> stop_{false};
    ::BusyFlag busy_;
    std::thread thread_;
};

// A thread of its own that a window starts again for each fresh load: a new
// start stops and joins the previous run first, so one page never has two.
class RestartableThread {
public:
    RestartableThread();
    ~RestartableThread();
    RestartableThread(const RestartableThread&) = delete;
    RestartableThread& operator=(const RestartableThread&) = delete;

    // body gets a wait function: it sleeps up to ms and returns false once
    // the thread is asked to stop.
    void Restart(std::function<void(const std::function<bool(DWORD ms)>& wait)> body);
    void Stop();
    bool Running() const { return running_.load(); }

private:
    HANDLE stop_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    CriticalSection lock_;   // Restart and Stop from different threads
};
