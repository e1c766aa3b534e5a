/*
 * Tests the thread pool with a recording logger and requests that note when they start. The tests
 * cover the thread-count limits, refusals before Create and after Destroy, the order in which
 * queued requests start, failing and throwing requests, Destroy while workers are busy, and the
 * exact trace line layout. Journal collects start order under a lock, and Gate holds a request in
 * Execute until opened. The fixture declares the logger before the pool, so the logger is
 * destroyed after it and outlives the pool's last trace lines.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <vector>
#include "ThreadPool.h"

namespace {

// Keeps every trace line instead of writing it to the debugger.
class RecordingLogger : public TP::Logger {
public:
    void LogError(const std::wstring& line) override { Add(line); }
    void LogInfo(const std::wstring& line) override { Add(line); }
    using TP::Logger::LogError;
    using TP::Logger::LogInfo;

    int Count(const std::wstring& message) {
        std::lock_guard<std::mutex> lock(mutex_);
        return int(std::count_if(lines_.begin(), lines_.end(), [&](const std::wstring& line) {
            // Each formatted line closes with ']', so the message is matched one character before
            // the end. For example, "... Thread EXITING]" counts for "Thread EXITING".
            return line.size() > message.size() + 1 &&
                   line.compare(line.size() - message.size() - 1, message.size(), message) == 0;
        }));
    }
    std::vector<std::wstring> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy, so a caller can walk it while workers are still logging.
        return lines_;
    }

private:
    void Add(const std::wstring& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    std::mutex mutex_;
    std::vector<std::wstring> lines_;
};

// Records the order in which requests start; a gated request blocks until
// its gate opens.
class Journal {
public:
    void Started(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        order_.push_back(id);
    }
    std::vector<int> Order() {
        std::lock_guard<std::mutex> lock(mutex_);
        return order_;
    }
    // Waits (bounded) until at least count requests have started.
    bool WaitForStarts(size_t count) {
        // 1000 tries of 10 ms bound the wait at about ten seconds, so a stuck pool fails the test
        // instead of hanging it.
        for (int i = 0; i < 1000; ++i) {
            if (Order().size() >= count) return true;
            Sleep(10);
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<int> order_;
};

class Gate {
public:
    // The event is manual-reset and starts closed. Once opened, every waiting request and every
    // later Wait passes.
    Gate() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Gate() { CloseHandle(event_); }
    void Open() { SetEvent(event_); }
    // The 20-second limit lets a test whose gate is never opened still finish.
    void Wait() { WaitForSingleObject(event_, 20000); }
private:
    HANDLE event_;
};

class TestRequest : public TP::AbstractRequest {
public:
    TestRequest(Journal& journal, int id, Gate* gate = nullptr, int result = 0)
        : journal_(journal), id_(id), gate_(gate), result_(result) {}
    // A negative result makes Execute throw instead of returning, to test exception handling on a
    // worker.
    int Execute() override {
        ++runs;
        journal_.Started(id_);
        if (gate_) gate_->Wait();
        if (result_ < 0) throw std::runtime_error("request failed");
        return result_;
    }
    // This is atomic because a worker raises it while the test thread reads it.
    std::atomic<int> runs{0};

private:
    Journal& journal_;
    int id_;
    Gate* gate_;
    int result_;
};

struct DestroyCall {
    ThreadPool* pool;
    // Stays -1 until Destroy has returned on the other thread.
    std::atomic<int> result{-1};
};

// Runs Destroy on its own thread, so the test can observe that it blocks.
DWORD WINAPI CallDestroy(LPVOID param) {
    auto* call = static_cast<DestroyCall*>(param);
    call->result = call->pool->Destroy() ? 1 : 0;
    return 0;
}

// Opens the gate after 200 ms, while the main thread is already inside Destroy.
DWORD WINAPI OpenGateLater(LPVOID gate) {
    Sleep(200);
    static_cast<Gate*>(gate)->Open();
    return 0;
}

struct PoolTest : ::testing::Test {
    RecordingLogger logger;
    ThreadPool pool;
    Journal journal;
};

} // namespace

TEST(TraceLine, FormatIsExact) {
    SetLastError(5);
    std::wstring line = L"Thread ACTIVE";
    // FormatLine rewrites the line in place. It adds the thread id padded to 8 digits, the request
    // number and last error padded to 4, the message, and a closing bracket.
    TP::Logger::FormatLine(3, line);
    wchar_t expected[128];
    swprintf(expected, 128, L"##TP## [TID=%08lu] [ACTIVE REQUEST=0003] [LAST ERROR=0005] Thread ACTIVE]",
             GetCurrentThreadId());
    EXPECT_EQ(line, expected);
    // The thread's last error must survive formatting, since the line reports it.
    EXPECT_EQ(GetLastError(), 5u);   // formatting leaves the thread's error alone

    std::wstring wide = L"x";
    SetLastError(123456);
    TP::Logger::FormatLine(65535, wide);
    // Wider values are not cut: 65535 and 123456 appear whole beyond the 4-digit padding.
    EXPECT_NE(wide.find(L"[ACTIVE REQUEST=65535] [LAST ERROR=123456] x]"), std::wstring::npos);
}

TEST_F(PoolTest, ThreadCountLimits) {
    // 0 and 65 fall outside 1 to 64, and each refusal is logged once.
    EXPECT_FALSE(pool.Create(0, &logger));
    EXPECT_EQ(logger.Count(L"Minimum allowed thread count is one"), 1);
    EXPECT_FALSE(pool.Create(65, &logger));
    EXPECT_EQ(logger.Count(L"Maximum allowed thread count is 64"), 1);
    for (uint16_t count : {1, 64}) {
        ASSERT_TRUE(pool.Create(count, &logger)) << count;
        EXPECT_FALSE(pool.Create(count, &logger));
        EXPECT_TRUE(pool.Destroy());
    }
    // There is one refusal for each count, because a second Create on a live pool fails.
    EXPECT_EQ(logger.Count(L"ThreadPool already created"), 2);
    EXPECT_EQ(logger.Count(L"Thread pool created successfully"), 2);
    // 1 + 64 workers each log their exit once.
    EXPECT_EQ(logger.Count(L"Thread EXITING"), 65);
}

TEST_F(PoolTest, PostBeforeCreateIsRefused) {
    TestRequest request(journal, 1);
    pool.Create(0, &logger);   // refused, but installs the logger
    EXPECT_FALSE(pool.IsCreated());
    EXPECT_FALSE(pool.PostRequest(&request));
    EXPECT_EQ(logger.Count(L"ThreadPool is destroyed or not created yet"), 1);
    ASSERT_TRUE(pool.Create(2, &logger));
    EXPECT_TRUE(pool.IsCreated());
    EXPECT_TRUE(pool.Destroy());
    EXPECT_FALSE(pool.IsCreated());
    // A refused request is never run, even after a later Create.
    EXPECT_EQ(request.runs, 0);
    EXPECT_FALSE(pool.PostRequest(&request));
}

TEST_F(PoolTest, ExtraRequestsWaitAndStartOldestFirst) {
    ASSERT_TRUE(pool.Create(10, &logger));
    std::vector<std::unique_ptr<Gate>> gates;
    std::vector<std::unique_ptr<TestRequest>> requests;
    for (int i = 0; i < 12; ++i) {
        gates.push_back(std::make_unique<Gate>());
        requests.push_back(std::make_unique<TestRequest>(journal, i, gates[i].get()));
        ASSERT_TRUE(pool.PostRequest(requests[i].get()));
    }
    // Ten workers take requests 0 to 9, and 10 and 11 wait in the queue.
    ASSERT_TRUE(journal.WaitForStarts(10));
    // The pause gives a wrongly started eleventh request time to appear before the count is
    // checked.
    Sleep(100);
    std::vector<int> first = journal.Order();
    ASSERT_EQ(first.size(), 10u);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    gates[3]->Open();
    ASSERT_TRUE(journal.WaitForStarts(11));
    // Freeing worker 3 must start the oldest queued request, 10. Freeing worker 7 then starts 11.
    EXPECT_EQ(journal.Order()[10], 10);
    gates[7]->Open();
    ASSERT_TRUE(journal.WaitForStarts(12));
    EXPECT_EQ(journal.Order()[11], 11);

    for (auto& gate : gates) gate->Open();
    EXPECT_TRUE(pool.Destroy());
    for (auto& request : requests) EXPECT_EQ(request->runs, 1);
}

TEST_F(PoolTest, OneWorkerRunsInPostingOrder) {
    ASSERT_TRUE(pool.Create(1, &logger));
    Gate gate;
    TestRequest blocker(journal, 0, &gate);
    ASSERT_TRUE(pool.PostRequest(&blocker));
    std::vector<std::unique_ptr<TestRequest>> requests;
    // With the only worker held by the blocker, all twenty queue behind it, so start order must be
    // 0 to 20.
    for (int i = 1; i <= 20; ++i) {
        requests.push_back(std::make_unique<TestRequest>(journal, i));
        ASSERT_TRUE(pool.PostRequest(requests.back().get()));
    }
    gate.Open();
    ASSERT_TRUE(journal.WaitForStarts(21));
    std::vector<int> expected;
    for (int i = 0; i <= 20; ++i) expected.push_back(i);
    EXPECT_EQ(journal.Order(), expected);
    EXPECT_TRUE(pool.Destroy());
}

TEST_F(PoolTest, FailingAndThrowingRequestsRunOnceAndThePoolGoesOn) {
    ASSERT_TRUE(pool.Create(1, &logger));
    TestRequest failing(journal, 1, nullptr, 7);
    TestRequest throwing(journal, 2, nullptr, -1);
    TestRequest fine(journal, 3);
    ASSERT_TRUE(pool.PostRequest(&failing));
    ASSERT_TRUE(pool.PostRequest(&throwing));
    ASSERT_TRUE(pool.PostRequest(&fine));
    ASSERT_TRUE(journal.WaitForStarts(3));
    EXPECT_TRUE(pool.Destroy());
    EXPECT_EQ(failing.runs, 1);
    EXPECT_EQ(throwing.runs, 1);
    EXPECT_EQ(fine.runs, 1);
    // The result of 7 and the exception are each logged once, and the single worker still runs the
    // third request.
    EXPECT_EQ(logger.Count(L"Request execution failed or aborted"), 1);
    EXPECT_EQ(logger.Count(L"Exception occurred in ProcessRequests()"), 1);
}

TEST_F(PoolTest, DestroyWhileWorkersAreBusy) {
    ASSERT_TRUE(pool.Create(3, &logger));
    Gate gate;
    std::vector<std::unique_ptr<TestRequest>> requests;
    for (int i = 0; i < 6; ++i) {
        requests.push_back(std::make_unique<TestRequest>(journal, i, &gate));
        ASSERT_TRUE(pool.PostRequest(requests.back().get()));
    }
    // Three workers hold requests 0 to 2 at the gate, while 3 to 5 stay queued.
    ASSERT_TRUE(journal.WaitForStarts(3));

    DestroyCall call{&pool};
    HANDLE destroyer = CreateThread(nullptr, 0, CallDestroy, &call, 0, nullptr);
    // Destroy waits for the busy workers; the queue is emptied at once.
    EXPECT_EQ(WaitForSingleObject(destroyer, 300), DWORD(WAIT_TIMEOUT));
    gate.Open();
    ASSERT_EQ(WaitForSingleObject(destroyer, 20000), DWORD(WAIT_OBJECT_0));
    CloseHandle(destroyer);
    EXPECT_EQ(call.result, 1);
    // Queued requests 3 to 5 are dropped without running.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(requests[i]->runs, i < 3 ? 1 : 0) << i;

    // A second Destroy is refused and logged.
    EXPECT_FALSE(pool.Destroy());
    EXPECT_EQ(logger.Count(L"ThreadPool is already destroyed or not created yet"), 1);
}

TEST_F(PoolTest, DestroyWithIdleAndBusyWorkers) {
    ASSERT_TRUE(pool.Create(10, &logger));
    Gate gate;
    std::vector<std::unique_ptr<TestRequest>> requests;
    for (int i = 0; i < 3; ++i) {
        requests.push_back(std::make_unique<TestRequest>(journal, i, &gate));
        ASSERT_TRUE(pool.PostRequest(requests.back().get()));
    }
    ASSERT_TRUE(journal.WaitForStarts(3));
    HANDLE opener = CreateThread(nullptr, 0, OpenGateLater, &gate, 0, nullptr);
    // Destroy must wake seven idle workers and wait for three busy ones, which the opener frees
    // after 200 ms.
    EXPECT_TRUE(pool.Destroy());
    WaitForSingleObject(opener, 20000);
    CloseHandle(opener);
    // All ten workers exit, and no semaphore release fails along the way.
    EXPECT_EQ(logger.Count(L"Thread EXITING"), 10);
    EXPECT_EQ(logger.Count(L"Failed to release Semaphore"), 0);
}

// Create, post and destroy in quick succession, with more requests than
// workers and releases still unconsumed when the wake-all comes.
TEST_F(PoolTest, CreatePostDestroyNeverFailsOrHangs) {
    for (int round = 0; round < 40; ++round) {
        // Thread counts cycle from 1 to 8, and three requests per worker are posted before each
        // Destroy.
        uint16_t threads = uint16_t(1 + round % 8);
        ASSERT_TRUE(pool.Create(threads, &logger)) << round;
        std::vector<std::unique_ptr<TestRequest>> requests;
        for (int i = 0; i < threads * 3; ++i) {
            requests.push_back(std::make_unique<TestRequest>(journal, i));
            ASSERT_TRUE(pool.PostRequest(requests.back().get())) << round;
        }
        ASSERT_TRUE(pool.Destroy()) << round;
    }
    EXPECT_EQ(logger.Count(L"Failed to release Semaphore"), 0);
    EXPECT_EQ(logger.Count(L"ReleaseSemaphore failed"), 0);
    EXPECT_EQ(logger.Count(L"Thread pool destruction failed"), 0);
}

TEST_F(PoolTest, ActiveLinesShowAClearedError) {
    ASSERT_TRUE(pool.Create(1, &logger));
    TestRequest request(journal, 1);
    ASSERT_TRUE(pool.PostRequest(&request));
    ASSERT_TRUE(journal.WaitForStarts(1));
    EXPECT_TRUE(pool.Destroy());
    // Every recorded line must follow the fixed layout.
    std::wregex shape(LR"(^##TP## \[TID=\d{8}\] \[ACTIVE REQUEST=\d{4}\] \[LAST ERROR=\d{4}\] .+\]$)");
    int active = 0;
    for (const std::wstring& line : logger.Lines()) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        if (line.ends_with(L"Thread ACTIVE]")) {
            ++active;
            // Each ACTIVE line shows request number 1 and a last error of 0.
            EXPECT_NE(line.find(L"[ACTIVE REQUEST=0001] [LAST ERROR=0000]"), std::wstring::npos) << line;
        }
    }
    EXPECT_GE(active, 1);
}

TEST(Request, PauseAndLookupId) {
    struct Noop : TP::AbstractRequest {
        int Execute() override { return 0; }
    } request;
    // A new request is not paused and has lookup id 0, and 65535 is kept whole.
    EXPECT_FALSE(request.IsPauseRequested());
    EXPECT_EQ(request.GetLookupId(), 0);
    request.RequestPause();
    request.SetLookupId(65535);
    EXPECT_TRUE(request.IsPauseRequested());
    EXPECT_EQ(request.GetLookupId(), 65535);
}
