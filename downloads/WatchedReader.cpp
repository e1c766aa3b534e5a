#include "WatchedReader.h"

#include "DetachedWork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// InternetReadFile waits until the buffer it is given is full, so each read
// asks for what has arrived, or for what the link brings in about a quarter
// of a second when that is more: a slow link's few bytes count at once, a
// fast link is read in large pieces. At most this much.
constexpr DWORD kMaxReadSize = 1024 * 1024;
// The link's rate is measured over a quarter of a second, or as soon as this
// much has come (what arrived is counted at most 8 KB a read until then): a
// fast body is read in large pieces from its first milliseconds on.
constexpr DWORD kRateWindowMs = 250;
constexpr int64_t kFastWindowBytes = 256 * 1024;
constexpr DWORD kWatchPeriodMs = 100;

} // namespace

// What the thread and the watcher share; the thread keeps it alive when the
// watcher has given up on it.
struct WatchedReader::Job {
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;     // the thread's outcome is below
    bool abandoned = false;    // the watcher gave up: the thread touches nothing more
    Result result = Result::Failed;
    DWORD error = 0;
    HINTERNET opened = nullptr;
    std::atomic<int64_t> written{0};

    void Finish(Result outcome, DWORD lastError) {
        result = outcome;
        error = lastError;
        finished = true;
        ended.notify_all();
    }
};

WatchedReader::WatchedReader(DWORD stallLimitMs, std::function<bool()> stopRequested)
    : stallLimitMs_(stallLimitMs), stopRequested_(std::move(stopRequested)) {}

WatchedReader::Result WatchedReader::Watch(Job& job, const std::function<void(int64_t)>& progress) {
    int64_t seen = 0;
    DWORD lastChange = GetTickCount();
    std::unique_lock<std::mutex> guard(job.lock);
    for (;;) {
        job.ended.wait_for(guard, std::chrono::milliseconds(kWatchPeriodMs), [&] { return job.finished; });
        int64_t written = job.written;
        if (written != seen || job.finished) {
            if (written != seen) lastChange = GetTickCount();
            seen = written;
            guard.unlock();
            if (progress) progress(written);
            guard.lock();
        }
        if (job.finished) break;
        guard.unlock();
        bool stop = stopRequested_ && stopRequested_();
        guard.lock();
        if (job.finished) continue;   // report its outcome rather than give up
        if (stop || GetTickCount() - lastChange >= stallLimitMs_) {
            job.abandoned = true;
            return stop ? Result::Stopped : Result::Stalled;
        }
    }
    SetLastError(job.error);
    return job.result;
}

WatchedReader::Result WatchedReader::Open(HINTERNET session, const std::wstring& url, const std::wstring& headers,
                                          DWORD flags, InternetHandle& response) {
    auto job = std::make_shared<Job>();
    bool opening = RunDetached([job, session, url, headers, flags] {
        HINTERNET opened = InternetOpenUrlW(session, url.c_str(), headers.c_str(),
                                            static_cast<DWORD>(headers.size()), flags, 1);
        DWORD error = GetLastError();
        std::lock_guard<std::mutex> guard(job->lock);
        if (job->abandoned) {
            if (opened) InternetCloseHandle(opened);
            return;
        }
        job->opened = opened;
        job->Finish(opened ? Result::Ok : Result::Failed, error);
    });
    if (!opening) return Result::Failed;
    Result result = Watch(*job, nullptr);
    if (result == Result::Ok) response.Reset(job->opened);
    return result;
}

WatchedReader::Result WatchedReader::CopyBody(InternetHandle& response, HANDLE file,
                                              const std::function<void()>& meanwhile,
                                              const std::function<void(int64_t)>& progress, int64_t& copied) {
    auto job = std::make_shared<Job>();
    HINTERNET request = response.Get();
    bool reading = RunDetached([job, request, file] {
        std::vector<char> buffer(kMaxReadSize);
        DWORD windowStart = GetTickCount(), quarterSecond = 0;
        int64_t windowBytes = 0;
        for (;;) {
            // Waits for the first bytes, or the body's end (none available):
            // a one-byte read then tells the end apart from an error. A link
            // that fills the largest read within a quarter of a second is
            // read at once, without asking first (asking costs as much as a
            // read here).
            DWORD available = 0, got = 0;
            BOOL read = quarterSecond >= kMaxReadSize || InternetQueryDataAvailable(request, &available, 0, 0);
            DWORD ask = std::clamp<DWORD>(std::max(available, quarterSecond), 1, kMaxReadSize);
            if (read) read = InternetReadFile(request, buffer.data(), ask, &got);
            DWORD error = GetLastError();
            windowBytes += got;
            DWORD now = GetTickCount(), elapsed = now - windowStart;
            if (elapsed >= kRateWindowMs || windowBytes >= kFastWindowBytes) {
                // A window shorter than a tick counts as one tick: the next
                // window starts now, never ahead of the clock.
                quarterSecond = static_cast<DWORD>(
                    std::min<int64_t>(windowBytes * kRateWindowMs / std::max<DWORD>(elapsed, 1), kMaxReadSize));
                windowStart = now;
                windowBytes = 0;
            }
            std::unique_lock<std::mutex> guard(job->lock);
            if (job->abandoned) {
                guard.unlock();
                InternetCloseHandle(request);   // the watcher left the response to this thread
                return;
            }
            if (!read) return job->Finish(Result::Failed, error);
            if (got == 0) return job->Finish(Result::Ok, 0);
            // Written under the lock: once the watcher has given up, not a
            // byte more reaches the file, which a new attempt continues.
            DWORD written = 0;
            if (!WriteFile(file, buffer.data(), got, &written, nullptr) || written != got)
                return job->Finish(Result::WriteFailed, GetLastError());
            job->written += got;
        }
    });
    if (!reading) return Result::Failed;
    try {
        if (meanwhile) meanwhile();
    } catch (...) {
        // The body is given up as after a stop: not a byte more is written.
        std::lock_guard<std::mutex> guard(job->lock);
        if (!job->finished) {
            job->abandoned = true;
            response.Release();
        }
        throw;
    }
    Result result = Watch(*job, progress);
    copied = job->written;
    // Closing a response with body left unread makes WinINet (Wine's at
    // least) read the rest off the connection first, which for a large
    // download lasts as long as the download: the reader thread, which sees
    // that it was given up after its current read, closes it instead.
    if (result == Result::Stalled || result == Result::Stopped) response.Release();
    return result;
}
