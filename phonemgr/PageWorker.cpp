/*
 * Loads queued pages on one worker thread and runs restartable bodies on another. Queue pushes
 * under the lock and then signals an auto-reset event. Run drains the queue, loads only the last
 * page, and sleeps on the event when nothing is queued. Stop raises the flag, signals and joins.
 * RestartableThread holds its lock through Restart and Stop, so a previous run is always joined
 * before the stop event is reset.
 */
#include "PageWorker.h"

PageWorker::PageWorker(std::function<void(int)> load)
    : load_(std::move(load)), wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

PageWorker::~PageWorker() {
    Stop();
    ::CloseHandle(wake_);
}

void PageWorker::Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void PageWorker::Queue(int page) {
    {
        LockGuard hold(queueLock_);
        queue_.push_back(page);
    }
    ::SetEvent(wake_);
}

void PageWorker::Stop() {
    stop_ = true;
    ::SetEvent(wake_);
    if (thread_.joinable()) thread_.join();
}

void PageWorker::Run() {
    while (!stop_) {
        int page = -1;
        {
            LockGuard hold(queueLock_);
            if (!queue_.empty()) {
                page = queue_.back();   // the newest request wins
                queue_.clear();
            }
        }
        if (page < 0) {
            ::WaitForSingleObject(wake_, INFINITE);
            continue;
        }
        busy_.Raise();
        load_(page);
        busy_.Lower();
    }
}

RestartableThread::RestartableThread() : stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

RestartableThread::~RestartableThread() {
    Stop();
    ::CloseHandle(stop_);
}

void RestartableThread::Stop() {
    LockGuard hold(lock_);
    ::SetEvent(stop_);
    if (thread_.joinable()) thread_.join();
}

void RestartableThread::Restart(std::function<void(const std::function<bool(DWORD)>&)> body) {
    LockGuard hold(lock_);
    ::SetEvent(stop_);
    if (thread_.joinable()) thread_.join();
    ::ResetEvent(stop_);
    running_ = true;
    thread_ = std::thread([this, body = std::move(body)] {
        HANDLE stop = stop_;
        body([stop](DWORD ms) { return ::WaitForSingleObject(stop, ms) == WAIT_TIMEOUT; });
        running_ = false;
    });
}
