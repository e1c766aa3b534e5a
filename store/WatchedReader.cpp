/*
 * Runs each InternetReadFile on a worker thread while Read waits on a condition variable with a
 * time limit. The asked and done flags hand one read at a time between the two threads.
 */
#include "WatchedReader.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// What the reading thread and the reader share; the thread keeps it alive
// when the reader has given up on a stalled read.
struct WatchedReader::Shared {
    HINTERNET request;
    std::mutex lock;
    std::condition_variable changed;
    bool quit = false;
    bool asked = false;   // a read is wanted of `size` bytes
    bool done = false;    // its outcome is below
    DWORD size = 0;
    std::vector<char> bytes;
    BOOL ok = FALSE;
    DWORD got = 0;
    DWORD error = 0;
    std::thread thread;

    // The lock is released during InternetReadFile so Read's timed wait can expire. GetLastError
    // is taken at once because it is per-thread; Read restores it with SetLastError.
    void Run() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return quit || asked; });
            if (quit) return;
            asked = false;
            bytes.resize(size);
            guard.unlock();
            DWORD n = 0;
            BOOL result = InternetReadFile(request, bytes.data(), static_cast<DWORD>(bytes.size()), &n);
            DWORD lastError = GetLastError();
            guard.lock();
            ok = result;
            got = n;
            error = lastError;
            done = true;
            changed.notify_all();
        }
    }
};

WatchedReader::WatchedReader(InternetHandle& response, DWORD stallLimitMs)
    : response_(response), stallLimitMs_(stallLimitMs), shared_(std::make_shared<Shared>()) {
    shared_->request = response.Get();
    // The lambda holds its own shared_ptr, so Shared outlives a reader that detached the thread.
    shared_->thread = std::thread([shared = shared_] { shared->Run(); });
}

WatchedReader::~WatchedReader() {
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        shared_->quit = true;
    }
    shared_->changed.notify_all();
    // Without a stall the thread sits in its wait, and quit wakes it for join. A stalled read may
    // still block, so joining could hang.
    if (stalled_) shared_->thread.detach();   // it ends when its read returns
    else shared_->thread.join();
}

WatchedReader::Result WatchedReader::Read(char* buffer, DWORD size, DWORD& got) {
    got = 0;
    if (stalled_) return Result::Stalled;
    std::unique_lock<std::mutex> guard(shared_->lock);
    shared_->size = size;
    // done is cleared before asking, so a finished earlier read cannot satisfy this wait.
    shared_->done = false;
    shared_->asked = true;
    shared_->changed.notify_all();
    if (!shared_->changed.wait_for(guard, std::chrono::milliseconds(stallLimitMs_), [this] { return shared_->done; })) {
        stalled_ = true;
        // Unlocking first lets a returning read take the lock. Release hands the handle over so it
        // is closed once, here.
        guard.unlock();
        InternetCloseHandle(response_.Release());
        return Result::Stalled;
    }
    if (!shared_->ok) {
        SetLastError(shared_->error);
        return Result::Failed;
    }
    got = shared_->got;
    std::copy(shared_->bytes.begin(), shared_->bytes.begin() + got, buffer);
    return Result::Ok;
}
