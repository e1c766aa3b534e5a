/*
 * A fixed set of worker threads runs queued requests. PostRequest appends a request under the pool
 * lock and releases one semaphore token, or records an owed wake-up when every worker already
 * holds a token. Each worker waits on the semaphore, pops the front request, runs it and then
 * passes on one owed wake-up. signalledCount_ tracks tokens released but not yet taken, up to
 * threadCount_, which is the semaphore's maximum. Create must come before PostRequest; Destroy
 * drops queued work, wakes every worker and waits for all of them, after which Create may run
 * again.
 */
#include "ThreadPool.h"
#include <new>
#include "CrashRpt.h"

DWORD WINAPI ThreadPoolWorker(LPVOID param);

// The logger is defined first, so it is built before the pool and destroyed
// after it: the pool's destructor (run at a normal exit, as in a second
// instance) still logs through a live logger.
OutputLogger g_outputLogger;
ThreadPool g_threadPool;

namespace TP {

// lock_ guards only pauseRequested_ and lookupId_, so these accessors may be called from any
// thread while the request runs.
AbstractRequest::AbstractRequest() { InitializeCriticalSection(&lock_); }
AbstractRequest::~AbstractRequest() { DeleteCriticalSection(&lock_); }

// Only sets the flag; the pool itself never reads it.
void AbstractRequest::RequestPause() {
    EnterCriticalSection(&lock_);
    pauseRequested_ = true;
    LeaveCriticalSection(&lock_);
}

bool AbstractRequest::IsPauseRequested() {
    EnterCriticalSection(&lock_);
    bool paused = pauseRequested_;
    LeaveCriticalSection(&lock_);
    return paused;
}

void AbstractRequest::SetLookupId(uint16_t id) {
    EnterCriticalSection(&lock_);
    lookupId_ = id;
    LeaveCriticalSection(&lock_);
}

uint16_t AbstractRequest::GetLookupId() {
    EnterCriticalSection(&lock_);
    uint16_t id = lookupId_;
    LeaveCriticalSection(&lock_);
    return id;
}

} // namespace TP

namespace {

// Holds the pool's (recursive) lock for one scope.
class PoolLock {
public:
    // The owner may re-enter a critical section, so code that holds the pool lock may still call
    // Error, Info, NotifyThread or CancelRequests, which take it again.
    explicit PoolLock(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
    ~PoolLock() { LeaveCriticalSection(&cs_); }
private:
    CRITICAL_SECTION& cs_;
};

} // namespace

// Until Create names another logger, Error and Info write through the built-in defaultLogger_.
ThreadPool::ThreadPool() : logger_(&defaultLogger_) { InitializeCriticalSection(&lock_); }

// Destroy runs only when threads exist; otherwise only the lock is deleted.
ThreadPool::~ThreadPool() {
    if (threads_ && !Destroy()) Error(L"Destroy() failed");
    DeleteCriticalSection(&lock_);
}

void ThreadPool::Error(const wchar_t* message) {
    PoolLock lock(lock_);
    logger_->LogError(activeCount_, message);
}

void ThreadPool::Info(const wchar_t* message) {
    PoolLock lock(lock_);
    logger_->LogInfo(activeCount_, message);
}

// logger_ is set before the checks, so even a refused Create reports through the caller's logger.
bool ThreadPool::Create(uint16_t threadCount, TP::Logger* logger) {
    try {
        {
            PoolLock lock(lock_);
            logger_ = logger ? logger : &defaultLogger_;
            if (threads_) {
                Error(L"ThreadPool already created");
                return false;
            }
            if (threadCount == 0) {
                Error(L"Minimum allowed thread count is one");
                return false;
            }
            // DestroyPool waits on every thread handle in one WaitForMultipleObjects call, which
            // accepts at most MAXIMUM_WAIT_OBJECTS handles.
            if (threadCount > MAXIMUM_WAIT_OBJECTS) {
                Error(L"Maximum allowed thread count is 64");
                return false;
            }
            Info(L"Thread pool creation requested");
            signalledCount_ = activeCount_ = pendingWakeUps_ = 0;
            threadsStarted_ = 0;
            shutdown_ = false;
            threadCount_ = threadCount;
            // The semaphore starts empty with a maximum of threadCount, one outstanding token per
            // worker.
            semaphore_ = CreateSemaphoreW(nullptr, 0, threadCount, nullptr);
            if (!semaphore_) {
                Error(L"Semaphore creation failed");
                threadCount_ = 0;
                return false;
            }
        }
        if (!AddThreads()) {
            Error(L"Threads creation failed");
            Destroy();
            return false;
        }
        Info(L"Thread pool created successfully");
        return true;
    } catch (...) {
        Error(L"Exception occurred in Create()");
        return false;
    }
}

bool ThreadPool::IsCreated() {
    PoolLock lock(lock_);
    return threads_ && !shutdown_;
}

bool ThreadPool::AddThreads() {
    try {
        PoolLock lock(lock_);
        // The array starts as nulls. threadsStarted_ counts only the handles stored, so a failure
        // midway leaves a prefix that DestroyPool waits on and closes.
        threads_ = new (std::nothrow) HANDLE[threadCount_]();
        if (!threads_) {
            Error(L"Memory allocation for thread handle failed");
            return false;
        }
        for (uint16_t i = 0; i < threadCount_; ++i) {
            HANDLE thread = CreateThread(nullptr, 0, ThreadPoolWorker, this, 0, nullptr);
            if (!thread) {
                Error(L"CreateThread failed");
                return false;
            }
            threads_[threadsStarted_++] = thread;
        }
        return true;
    } catch (...) {
        Error(L"Exception occurred in AddThreads()");
        return false;
    }
}

bool ThreadPool::PostRequest(TP::AbstractRequest* request) {
    try {
        PoolLock lock(lock_);
        // A pool being destroyed takes nothing new: no worker would run it.
        if (!threads_ || shutdown_) {
            Error(L"ThreadPool is destroyed or not created yet");
            return false;
        }
        queue_.push_back(request);
        // Every worker already holds a token, so the wake-up is owed instead. For example, with 2
        // workers and 3 posts before either wakes, signalledCount_ reaches 2 and pendingWakeUps_
        // becomes 1.
        if (signalledCount_ >= threadCount_) {
            ++pendingWakeUps_;
            return true;
        }
        if (NotifyThread()) return true;
        Error(L"NotifyThread failed");
        // The request stays queued; the owed wake-up lets a finishing worker reach it.
        ++pendingWakeUps_;
        return false;
    } catch (...) {
        Error(L"Exception occurred in PostRequest()");
        return false;
    }
}

bool ThreadPool::NotifyThread() {
    try {
        PoolLock lock(lock_);
        if (!ReleaseSemaphore(semaphore_, 1, nullptr)) {
            Error(L"ReleaseSemaphore failed");
            return false;
        }
        ++signalledCount_;
        return true;
    } catch (...) {
        Error(L"Exception occurred in NotifyThread()");
        return false;
    }
}

bool ThreadPool::WaitForRequest() {
    try {
        // Waits without the lock so that posters are not blocked.
        if (WaitForSingleObject(semaphore_, INFINITE) != WAIT_OBJECT_0) {
            Error(L"WaitForSingleObject failed");
            return false;
        }
        PoolLock lock(lock_);
        if (signalledCount_ > 0) --signalledCount_;
        // Clears the thread's last error so that later trace lines do not report a stale code.
        SetLastError(0);
        return true;
    } catch (...) {
        Error(L"Exception occurred in WaitForRequest()");
        return false;
    }
}

// Requests come out in first-in, first-out order. The pointer passes to the caller, and the pool
// never deletes a request.
TP::AbstractRequest* ThreadPool::PopRequest() {
    PoolLock lock(lock_);
    if (queue_.empty()) return nullptr;
    TP::AbstractRequest* request = queue_.front();
    queue_.pop_front();
    return request;
}

// A request that throws counts as failed; the owed wake-ups below must still
// be handed on, or queued requests would wait for another worker.
void ThreadPool::RunRequest(TP::AbstractRequest* request) {
    try {
        if (request->Execute() != 0) Error(L"Request execution failed or aborted");
    } catch (...) {
        Error(L"Exception occurred in ProcessRequests()");
    }
}

bool ThreadPool::ProcessRequests() {
    for (;;) {
        // Records whether activeCount_ was raised, so the catch lowers it only in that case.
        bool counted = false;
        try {
            Info(L"Thread WAITING");
            if (!WaitForRequest()) {
                Error(L"WaitForRequest() failed");
                Sleep(10);   // a broken semaphore must not turn into a busy loop
                continue;
            }
            {
                PoolLock lock(lock_);
                ++activeCount_;
                counted = true;
            }
            Info(L"Thread ACTIVE");
            bool exiting = false;
            {
                PoolLock lock(lock_);
                // A token released by Destroy is told apart from a request's token by shutdown_;
                // such a worker runs nothing and exits.
                exiting = shutdown_;
            }
            if (!exiting) {
                TP::AbstractRequest* request = PopRequest();
                if (!request) {
                    Error(L"PopRequest failed");
                } else {
                    RunRequest(request);
                    PoolLock lock(lock_);
                    exiting = shutdown_;
                    // Passing on one owed wake-up drains the backlog. In the 2-worker example,
                    // worker A takes a token (signalledCount_ 1), finishes, releases one token
                    // (back to 2) and pendingWakeUps_ drops to 0.
                    if (!exiting && pendingWakeUps_ > 0 && signalledCount_ < threadCount_) {
                        if (NotifyThread()) --pendingWakeUps_;
                        else Error(L"NotifyThread failed");
                    }
                }
            }
            if (exiting) Info(L"Thread EXITING");
            PoolLock lock(lock_);
            --activeCount_;
            if (exiting) return true;
        } catch (...) {
            Error(L"Exception occurred in ProcessRequests()");
            if (counted) {
                PoolLock lock(lock_);
                --activeCount_;
            }
        }
    }
}

DWORD WINAPI ThreadPoolWorker(LPVOID param) {
    auto* pool = static_cast<ThreadPool*>(param);
    // The crash reporter's handlers are installed for this thread and removed before it returns.
    // The thread exits with 0 only when ProcessRequests returned true.
    crInstallToCurrentThread2(0);
    bool ok = false;
    try {
        ok = pool->ProcessRequests();
        if (!ok) pool->Error(L"ProcessRequests() failed");
    } catch (...) {
    }
    crUninstallFromCurrentThread();
    return ok ? 0 : 1;
}

void ThreadPool::CancelRequests() {
    try {
        PoolLock lock(lock_);
        Info(L"Thread pool destroy requested");
        // Queued pointers are dropped without being run or deleted, and the owed wake-ups go with
        // them.
        queue_.clear();
        pendingWakeUps_ = 0;
    } catch (...) {
        Error(L"Exception occurred in CancelRequests()");
    }
}

bool ThreadPool::Destroy() {
    try {
        {
            PoolLock lock(lock_);
            // shutdown_ stays set until DestroyPool finishes, so a second Destroy during the wait
            // is refused.
            if (!threads_ || shutdown_) {
                Error(L"ThreadPool is already destroyed or not created yet");
                return false;
            }
            CancelRequests();
            shutdown_ = true;
            // Fill the semaphore to its maximum rather than waking only the
            // idle workers: a worker that read the flag as clear just before
            // it was set still counts as active here, yet waits once more on
            // its way round and would never be woken. Tokens left unused by
            // workers that exit go with the semaphore.
            LONG release = LONG(threadCount_) - LONG(signalledCount_);
            // For example, 4 workers with 1 token outstanding get 3 more, which fills the
            // semaphore.
            if (release > 0) {
                if (!ReleaseSemaphore(semaphore_, release, nullptr)) {
                    Error(L"Failed to release Semaphore");
                    return false;
                }
                signalledCount_ += uint16_t(release);
            }
        }
        if (DestroyPool()) {
            Info(L"Thread Pool destroyed successfully");
            return true;
        }
        Error(L"Thread pool destruction failed");
        return false;
    } catch (...) {
        Error(L"Exception occurred in Destroy()");
        return false;
    }
}

bool ThreadPool::DestroyPool() {
    try {
        bool ok = true;
        // Outside the lock: the workers need it on their way out.
        if (threadsStarted_ > 0 &&
            WaitForMultipleObjects(threadsStarted_, threads_, TRUE, INFINITE) == WAIT_FAILED) {
            Error(L"WaitForMultipleObjects failed");
            return false;
        }
        PoolLock lock(lock_);
        // Every field returns to its state before Create, so Create can build the pool again. Only
        // the first failed CloseHandle is logged, but each handle is still closed.
        for (uint16_t i = 0; i < threadsStarted_; ++i)
            if (!CloseHandle(threads_[i]) && ok) {
                Error(L"CloseHandle failed for threads");
                ok = false;
            }
        delete[] threads_;
        threads_ = nullptr;
        threadsStarted_ = 0;
        threadCount_ = 0;
        signalledCount_ = pendingWakeUps_ = 0;
        shutdown_ = false;
        if (semaphore_ && !CloseHandle(semaphore_)) {
            Error(L"CloseHandle failed for semaphore");
            ok = false;
        }
        semaphore_ = nullptr;
        queue_.clear();
        return ok;
    } catch (...) {
        Error(L"Exception occurred in DestroyPool()");
        return false;
    }
}
