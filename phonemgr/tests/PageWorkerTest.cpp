// The page worker loads one page at a time and only the newest of those
// queued meanwhile; a restartable thread never runs twice at once.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <mutex>
#include <vector>
#include "PageWorker.h"

TEST(PageWorker, PagesQueuedWhileBusyCollapseIntoTheNewest) {
    // A manual-reset event that starts unsignalled, so the first load stays inside its callback
    // until SetEvent and the pages queued next arrive while the worker is busy.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::mutex lock;
    std::vector<int> loaded;
    PageWorker worker([&](int page) {
        {
            std::lock_guard<std::mutex> hold(lock);
            loaded.push_back(page);
        }
        ::WaitForSingleObject(release, 5000);
    });
    worker.Start();
    worker.Queue(0);
    // Waits up to about one second (200 × 5 ms) for page 0 to start; if the later Queue calls came
    // before that, nothing would be proven about queuing while busy.
    for (int i = 0; i < 200 && !worker.Busy(); ++i) ::Sleep(5);
    ASSERT_TRUE(worker.Busy());
    worker.Queue(1);
    worker.Queue(2);
    worker.Queue(7);
    ::SetEvent(release);
    for (int i = 0; i < 400; ++i) {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (loaded.size() == 2 && !worker.Busy()) break;
        }
        ::Sleep(5);
    }
    worker.Stop();
    // Pages 1 and 2 are replaced by 7 before page 0 finishes, so only two loads run: the first,
    // then the newest.
    EXPECT_EQ(loaded, (std::vector<int>{0, 7}));
    EXPECT_FALSE(worker.Busy());
    ::CloseHandle(release);
}

TEST(PageWorker, StopWaitsForTheLoadInProgress) {
    std::atomic<bool> finished{false};
    PageWorker worker([&](int) {
        ::Sleep(300);
        finished = true;
    });
    worker.Start();
    worker.Queue(3);
    for (int i = 0; i < 200 && !worker.Busy(); ++i) ::Sleep(5);
    // Stop is called while the 300 ms load is still sleeping; finished being true afterwards shows
    // Stop returned only after that load ended.
    worker.Stop();
    EXPECT_TRUE(finished);
}

TEST(RestartableThread, ARestartStopsAndJoinsThePreviousRun) {
    RestartableThread thread;
    std::atomic<int> running{0}, most{0}, runs{0};
    // The body loops while wait(10) returns true and ends only once wait reports a stop; running
    // counts the bodies alive at once and most records the highest count seen.
    auto body = [&](const std::function<bool(DWORD)>& wait) {
        int now = ++running;
        most = std::max(most.load(), now);
        ++runs;
        while (wait(10)) {
        }
        --running;
    };
    for (int i = 0; i < 5; ++i) thread.Restart(body);
    EXPECT_TRUE(thread.Running());
    thread.Stop();
    EXPECT_FALSE(thread.Running());
    EXPECT_EQ(runs, 5);
    // Five quick Restart calls each ran a body, yet at most one was alive at any time, so each
    // Restart stopped and joined the run before it.
    EXPECT_EQ(most, 1);
    EXPECT_EQ(running, 0);
}
