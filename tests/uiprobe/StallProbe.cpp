/*
 * Measures how long a window's thread leaves messages unanswered. The constructor starts a worker
 * thread that repeatedly sends WM_NULL, times each round trip, keeps the longest wait and when it
 * ended, and counts answers. The worker and the owner share only atomics, and m_sentAt is nonzero
 * exactly while a send is outstanding. Stop sets m_stop, then waits for the worker while
 * dispatching messages, because a window on the calling thread can only answer the pending send
 * through that thread's message handling.
 */
#include "StallProbe.h"
#include <algorithm>

namespace uiprobe {

double NowMs() {
    // The frequency is read once, on the first call. Example: with a frequency of 10,000,000 and a
    // counter of 25,000,000, the result is 2500 ms.
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / frequency;
}

namespace {

// Handles the messages sent to this thread (its own windows' answers) until
// the handle is signalled or the time is up.
bool WaitAnswering(HANDLE handle, DWORD timeoutMs) {
    double start = NowMs();
    for (;;) {
        // The remaining time is recomputed from start on each pass, so time spent dispatching
        // counts against the timeout. INFINITE converts to about 4.29e9 ms, so it practically
        // never runs out.
        double left = timeoutMs - (NowMs() - start);
        if (left <= 0) return false;
        DWORD woke = ::MsgWaitForMultipleObjects(1, &handle, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) return true;
        // Only WAIT_OBJECT_0 + 1 means input arrived; a timeout or failure ends the wait with
        // false.
        if (woke != WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        // PeekMessageW also delivers messages sent from other threads, such as the probe's WM_NULL
        // to a window of this thread.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

} // namespace

StallProbe::StallProbe(HWND window, DWORD periodMs) : m_window(window), m_periodMs(periodMs), m_start(NowMs()) {
    m_thread = ::CreateThread(nullptr, 0, &StallProbe::Run, this, 0, nullptr);
}

StallProbe::~StallProbe() { Stop(); }

bool StallProbe::WaitForAnswer(DWORD timeoutMs) {
    double start = NowMs();
    while (m_answers.load() == 0) {
        if (NowMs() - start > timeoutMs) return false;
        // A fresh event that is never signalled turns WaitAnswering into a plain 5 ms message pump
        // between checks.
        HANDLE none = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        WaitAnswering(none, 5);
        ::CloseHandle(none);
    }
    return true;
}

double StallProbe::Stop() {
    if (m_thread) {
        // The pending send is read before m_stop is set, so a wait that is still running is
        // counted up to now.
        double sentAt = m_sentAt.load();
        if (sentAt > 0) {   // a wait still running counts as far as it went
            double waited = NowMs() - sentAt;
            if (waited > m_longest.load()) {
                m_longest = waited;
                m_longestEnd = NowMs() - m_start;
            }
        }
        m_stop = true;
        // Its last message may be on its way: answered while waiting.
        WaitAnswering(m_thread, INFINITE);
        ::CloseHandle(m_thread);
        // Clearing the handle makes a second call, such as the one from the destructor, just
        // return the longest wait.
        m_thread = nullptr;
    }
    return m_longest.load();
}

DWORD WINAPI StallProbe::Run(void* param) {
    auto* probe = static_cast<StallProbe*>(param);
    while (!probe->m_stop) {
        double before = NowMs();
        probe->m_sentAt = before;
        DWORD_PTR answer = 0;
        // A stall longer than 60000 ms ends the send without an answer, and that wait is still
        // recorded below if the window still exists.
        LRESULT answered = ::SendMessageTimeoutW(probe->m_window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer);
        probe->m_sentAt = 0;
        // The check after the send lets Stop end the worker, even when Stop itself was what
        // delayed the answer.
        if (probe->m_stop) break;   // the window waited for the probe to end
        if (!answered && !::IsWindow(probe->m_window)) break;
        double waited = NowMs() - before;
        if (waited > probe->m_longest.load()) {
            probe->m_longest = waited;
            probe->m_longestEnd = NowMs() - probe->m_start;
        }
        ++probe->m_answers;
        ::Sleep(probe->m_periodMs);
    }
    return 0;
}

} // namespace uiprobe
