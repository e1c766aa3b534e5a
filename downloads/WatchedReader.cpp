#include "WatchedReader.h"

#include "ArrivalProbe.h"
#include "DetachedWork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// InternetReadFile waits until the buffer it is given is full, so each read
// asks for what has arrived, or for what the link brings in about a quarter
// of a second when that is more: a slow link's few bytes count at once, a
// fast link is read in large pieces. At most this much; a read that the link
// slows down under is watched through its buffer (ArrivalProbe). (Asking for
// what has arrived alone costs far too much: WinINet tells at most 8 KB, and
// each read is a round trip to the Wine server.)
constexpr DWORD kMaxReadSize = 1024 * 1024;
constexpr DWORD kMaxAsk = kMaxReadSize;
// The link's rate is measured over a quarter of a second, or as soon as this
// much has come (what arrived is counted at most 8 KB a read until then).
constexpr DWORD kRateWindowMs = 250;
constexpr int64_t kFastWindowBytes = 256 * 1024;
constexpr DWORD kWatchPeriodMs = 100;
// A link slower than this has its bytes gathered for a while before each
// read: every piece costs the threads a few wake-ups, so a trickle read as
// each few bytes arrive would cost more than it brings.
constexpr int64_t kSlowBytesPerSecond = 64 * 1024;
constexpr DWORD kGatherMs = 250;

// How much each read asks for, from what the link brought in the last
// window measured. A gathered read asks for twice a quarter second's worth:
// it waits for the rest, so a window measures the link rather than the ask
// (asking for what was gathered alone, a link once slow stayed read at the
// rate of one gathered read a window however fast it became), and a link
// that speeds up doubles the ask each window until it is read without
// gathering.
class ReadPace {
public:
    // The link brings the largest ask within a quarter of a second: it is
    // read at once, without asking first what has arrived.
    bool Fast() const { return quarterSecond_ >= kMaxAsk; }
    // The link's bytes are gathered before each read.
    bool Slow() const { return slow_; }

    DWORD Ask(DWORD available) const {
        DWORD wanted = slow_ ? 2 * quarterSecond_ : quarterSecond_;
        return std::clamp<DWORD>(std::max(available, wanted), 1, kMaxAsk);
    }

    void Got(DWORD bytes) {
        windowBytes_ += bytes;
        DWORD now = GetTickCount(), elapsed = now - windowStart_;
        if (elapsed < kRateWindowMs && windowBytes_ < kFastWindowBytes) return;
        // A window shorter than a tick counts as one tick.
        quarterSecond_ = static_cast<DWORD>(
            std::min<int64_t>(windowBytes_ * kRateWindowMs / std::max<DWORD>(elapsed, 1), kMaxAsk));
        slow_ = quarterSecond_ < kSlowBytesPerSecond * kRateWindowMs / 1000;
        windowStart_ = now;
        windowBytes_ = 0;
    }

private:
    DWORD windowStart_ = GetTickCount();
    DWORD quarterSecond_ = 0;   // what the link brings in a quarter of a second
    int64_t windowBytes_ = 0;
    bool slow_ = false;
};

} // namespace

// What the threads and the watcher share; the threads keep it alive when
// the watcher has given up on them.
struct WatchedReader::Job {
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;     // the outcome is below
    // The watcher gave up: the reader hands nothing more over, starts no read
    // and closes the response.
    bool givenUp = false;
    // Then, once what arrived is kept, nothing more is written. Set under
    // both locks, so that the writer, which holds the file's lock alone, sees it.
    bool abandoned = false;
    // Held across each write to the file, apart from the lock above so that
    // reading goes on while a piece is written.
    std::mutex fileLock;
    Result result = Result::Failed;
    DWORD error = 0;
    HINTERNET opened = nullptr;
    std::atomic<int64_t> written{0};
    // What the link brought: the watcher judges the link's silence by it,
    // not the file's.
    std::atomic<int64_t> received{0};
    ArrivalProbe arriving;   // into the read under way
    // What a read that came back after the give-up holds, not handed over.
    const char* held = nullptr;
    DWORD heldSize = 0;

    // Under the lock: nothing more is written; a write under way ends first.
    void Abandon() {
        std::lock_guard<std::mutex> guard(fileLock);
        abandoned = true;
    }

    void Finish(Result outcome, DWORD lastError) {
        result = outcome;
        error = lastError;
        finished = true;
        ended.notify_all();
    }
};

// A count one thread raises and another waits to see grow. Waiting sleeps
// at once: a waiter that spun (yielding between looks) kept a core from the
// threads it waited for, and handed it to any other program's thread, where
// cores are few (on two cores, with two busy programs beside, the body took
// two and a half times as long).
class RaisedCount {
public:
    explicit RaisedCount(uint32_t start) : value_(start) {}
    ~RaisedCount() {
        if (wake_) CloseHandle(wake_);
    }
    bool Ready() const { return wake_ != nullptr; }

    void Raise() {
        ++value_;
        if (sleeping_) SetEvent(wake_);
    }

    // Until the count is above `seen`. Only one thread waits on a count.
    void WaitAbove(uint32_t seen) {
        for (;;) {
            sleeping_ = true;   // before looking again: a raise from now on wakes it
            if (value_ > seen) break;
            WaitForSingleObject(wake_, INFINITE);
        }
        sleeping_ = false;
    }

private:
    std::atomic<uint32_t> value_;
    std::atomic<bool> sleeping_{false};
    HANDLE wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

// The body is read into one buffer while the other is written to the file
// (each takes a good part of the time): the reader hands each piece over in
// order, the writer hands the buffer back once written, and a piece marked
// last ends the writer. After a failed write nothing more is written.
struct WatchedReader::Pipe {
    struct Piece {
        std::unique_ptr<char[]> bytes{new char[kMaxReadSize]};
        DWORD size = 0;
        bool last = false;
    };
    Piece pieces[2];
    RaisedCount handed{0};     // pieces the reader handed over
    RaisedCount returned{2};   // buffers free for the reader (both at first)
    uint32_t taken = 0;        // by the reader: buffers it took
    std::atomic<uint32_t> piecesHanded{0}, piecesWritten{0};
    std::atomic<bool> writeFailed{false};
    DWORD writeError = 0;
    std::function<void(int64_t)> wrote;   // after each piece written, on the writing thread

    bool Ready() const { return handed.Ready() && returned.Ready(); }

    // The reader's next buffer, once the writer is done with it.
    Piece& Take() {
        returned.WaitAbove(taken);
        return pieces[taken++ % 2];
    }

    void Hand(DWORD size) {
        Piece& piece = pieces[(taken - 1) % 2];
        piece.size = size;
        piece.last = false;
        ++piecesHanded;
        handed.Raise();
    }

    // Ends the writer with the buffer the reader holds and waits until it
    // has handed back every buffer: each piece before it is written.
    void EndWriter() {
        pieces[(taken - 1) % 2].last = true;
        handed.Raise();
        returned.WaitAbove(taken + 1);
    }

    // Written under the file's lock: once the watcher has given up, not a
    // byte more reaches the file, which a new attempt continues. A write that
    // comes back short goes on with the rest; one that takes nothing more
    // without an error (a full disk under Wine) is a full disk.
    void WritePiece(Job& job, HANDLE file, const Piece& piece) { WriteBytes(job, file, piece.bytes.get(), piece.size); }

    void WriteBytes(Job& job, HANDLE file, const char* bytes, DWORD size) {
        std::lock_guard<std::mutex> guard(job.fileLock);
        if (job.abandoned || writeFailed) return;
        for (DWORD done = 0; done < size;) {
            DWORD written = 0;
            BOOL ok = WriteFile(file, bytes + done, size - done, &written, nullptr);
            if (!ok || written == 0) {
                writeError = ok ? ERROR_DISK_FULL : GetLastError();
                writeFailed = true;
                return;
            }
            done += written;
            job.written += written;
        }
        if (wrote) wrote(job.written);
    }

    void Write(Job& job, HANDLE file) {
        for (uint32_t next = 0;; ++next) {
            handed.WaitAbove(next);
            const Piece& piece = pieces[next % 2];
            bool last = piece.last;
            if (!last) {
                WritePiece(job, file, piece);
                ++piecesWritten;
            }
            returned.Raise();
            if (last) return;
        }
    }
};

WatchedReader::WatchedReader(DWORD stallLimitMs, std::function<bool()> stopRequested)
    : stallLimitMs_(stallLimitMs), stopRequested_(std::move(stopRequested)) {}

WatchedReader::Result WatchedReader::Watch(Job& job, const std::function<void(int64_t)>& progress) {
    int64_t seen = 0, received = 0;
    uint64_t arriving = job.arriving.Activity();
    DWORD lastHeard = GetTickCount();
    std::unique_lock<std::mutex> guard(job.lock);
    for (;;) {
        job.ended.wait_for(guard, std::chrono::milliseconds(kWatchPeriodMs), [&] { return job.finished; });
        if (job.received != received) {
            received = job.received;
            lastHeard = GetTickCount();
        } else if (uint64_t activity = job.arriving.Activity(); activity != arriving) {
            arriving = activity;
            lastHeard = GetTickCount();
        }
        int64_t written = job.written;
        if (written != seen || job.finished) {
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
        if (stop || GetTickCount() - lastHeard >= stallLimitMs_) {
            job.givenUp = true;
            return stop ? Result::Stopped : Result::Stalled;
        }
    }
    SetLastError(job.error);
    return job.result;
}

// Once the watcher has given up: the pieces handed over are written, then
// what the waiting read holds, so that nothing that arrived is fetched
// again; not a byte more after that.
void WatchedReader::KeepWhatArrived(Job& job, Pipe& pipe, HANDLE file) {
    while (pipe.piecesWritten < pipe.piecesHanded && !pipe.writeFailed) Sleep(1);
    std::lock_guard<std::mutex> guard(job.lock);
    if (job.arriving.Armed()) pipe.WriteBytes(job, file, job.arriving.Buffer(), job.arriving.Arrived());
    else if (job.held) pipe.WriteBytes(job, file, job.held, job.heldSize);
    job.Abandon();
}

WatchedReader::Result WatchedReader::Open(HINTERNET session, const std::wstring& url, const std::wstring& headers,
                                          DWORD flags, InternetHandle& response) {
    auto job = std::make_shared<Job>();
    bool opening = RunDetached([job, session, url, headers, flags] {
        HINTERNET opened = InternetOpenUrlW(session, url.c_str(), headers.c_str(),
                                            static_cast<DWORD>(headers.size()), flags, 1);
        DWORD error = GetLastError();
        std::lock_guard<std::mutex> guard(job->lock);
        if (job->givenUp) {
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
                                              const std::function<void(int64_t)>& progress, int64_t& copied,
                                              std::function<void(int64_t)> wrote) {
    auto job = std::make_shared<Job>();
    auto pipe = std::make_shared<Pipe>();
    pipe->wrote = std::move(wrote);
    HINTERNET request = response.Get();
    if (!pipe->Ready() || !RunDetached([job, pipe, file] { pipe->Write(*job, file); }))
        return Result::Failed;
    bool reading = RunDetached([job, pipe, request] {
        ReadPace pace;
        for (;;) {
            Pipe::Piece& piece = pipe->Take();
            // Waits for the first bytes, or the body's end (none available):
            // a one-byte read then tells the end apart from an error.
            DWORD available = 0, got = 0;
            BOOL read = pace.Fast() || InternetQueryDataAvailable(request, &available, 0, 0);
            DWORD ask = pace.Ask(available);
            if (read) {
                std::lock_guard<std::mutex> guard(job->lock);
                read = !job->givenUp;
                if (read) job->arriving.Arm(piece.bytes.get(), ask);
            }
            if (read) read = InternetReadFile(request, piece.bytes.get(), ask, &got);
            DWORD error = GetLastError();
            pace.Got(got);
            bool handed = false;
            {
                std::lock_guard<std::mutex> guard(job->lock);
                job->arriving.Disarm();
                job->received += got;
                handed = read && got > 0 && !job->givenUp && !pipe->writeFailed;
                if (handed) pipe->Hand(got);
                if (read && job->givenUp) {
                    job->held = piece.bytes.get();
                    job->heldSize = got;
                }
            }
            if (handed) {
                if (pace.Slow()) Sleep(kGatherMs);
                continue;
            }
            pipe->EndWriter();
            std::unique_lock<std::mutex> guard(job->lock);
            if (job->givenUp) {
                guard.unlock();
                InternetCloseHandle(request);   // the watcher left the response to this thread
                return;
            }
            if (pipe->writeFailed) return job->Finish(Result::WriteFailed, pipe->writeError);
            return job->Finish(read ? Result::Ok : Result::Failed, error);
        }
    });
    if (!reading) {
        DWORD error = GetLastError();
        pipe->Take();
        pipe->EndWriter();
        SetLastError(error);
        return Result::Failed;
    }
    try {
        if (meanwhile) meanwhile();
    } catch (...) {
        // The body is given up as after a stop: not a byte more is written.
        std::lock_guard<std::mutex> guard(job->lock);
        if (!job->finished) {
            job->givenUp = true;
            job->Abandon();
            response.Release();
        }
        throw;
    }
    Result result = Watch(*job, progress);
    if (result == Result::Stalled || result == Result::Stopped) {
        KeepWhatArrived(*job, *pipe, file);
        if (progress) progress(job->written);
        if (result == Result::Stalled && pipe->writeFailed) {
            result = Result::WriteFailed;
            SetLastError(pipe->writeError);
        }
    }
    copied = job->written;
    // Closing a response with body left unread makes WinINet (Wine's at
    // least) read the rest off the connection first, which for a large
    // download lasts as long as the download: the reader thread, which sees
    // that it was given up after its current read, closes it instead.
    if (result == Result::Stalled || result == Result::Stopped) response.Release();
    return result;
}
