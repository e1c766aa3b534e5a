#pragma once
// A fixed set of worker threads running posted requests oldest first.
#include <windows.h>
#include <cstdint>
#include <deque>
#include "Logger.h"

namespace TP {

// Base of everything that can be posted. The pool never owns a request.
class AbstractRequest {
public:
    AbstractRequest();
    virtual ~AbstractRequest();
    AbstractRequest(const AbstractRequest&) = delete;
    AbstractRequest& operator=(const AbstractRequest&) = delete;

    // Runs the whole request on a worker; 0 for success.
    virtual int Execute() = 0;

    void RequestPause();
    bool IsPauseRequested();
    void SetLookupId(uint16_t id);
    uint16_t GetLookupId();

private:
    CRITICAL_SECTION lock_;
    bool pauseRequested_ = false;
    uint16_t lookupId_ = 0;
};

} // namespace TP

class ThreadPool {
public:
    ThreadPool();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    bool Create(uint16_t threadCount, TP::Logger* logger = nullptr);
    // True between a successful Create and Destroy.
    bool IsCreated();
    bool PostRequest(TP::AbstractRequest* request);
    bool Destroy();

private:
    friend DWORD WINAPI ThreadPoolWorker(LPVOID pool);
    bool AddThreads();
    bool NotifyThread();
    bool WaitForRequest();
    TP::AbstractRequest* PopRequest();
    bool ProcessRequests();
    void RunRequest(TP::AbstractRequest* request);
    void CancelRequests();
    bool DestroyPool();
    void Error(const wchar_t* message);
    void Info(const wchar_t* message);

    bool shutdown_ = false;
    uint16_t threadCount_ = 0;
    uint16_t signalledCount_ = 0;
    uint16_t activeCount_ = 0;
    uint16_t pendingWakeUps_ = 0;
    HANDLE semaphore_ = nullptr;
    HANDLE* threads_ = nullptr;   // present while the pool is created
    uint16_t threadsStarted_ = 0;
    std::deque<TP::AbstractRequest*> queue_;
    CRITICAL_SECTION lock_;
    TP::Logger* logger_;
    TP::Logger defaultLogger_;
};

// The program's pool and logger.
extern ThreadPool g_threadPool;
extern OutputLogger g_outputLogger;
