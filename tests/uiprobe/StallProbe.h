#pragma once
// Sends a window a message every few milliseconds from a thread of its own:
// the longest wait for an answer is the longest the window's thread was
// stalled. Works on a window of this process (Stop and WaitForAnswer then
// answer on this thread meanwhile) or of another one.
#include <windows.h>
#include <atomic>

namespace uiprobe {

class StallProbe {
public:
    explicit StallProbe(HWND window, DWORD periodMs = 10);
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // Waits (handling this thread's messages) until the probe has had its
    // first answer; false when none came within timeoutMs.
    bool WaitForAnswer(DWORD timeoutMs = 60000);
    // The longest answer so far in milliseconds, and how many answers came.
    double Longest() const { return m_longest.load(); }
    int Answers() const { return m_answers.load(); }
    // Milliseconds from the probe's start to the end of its longest wait.
    double LongestEndedAt() const { return m_longestEnd.load(); }
    // Stops the probe; the longest answer in milliseconds. An answer the
    // probe still waits for counts up to now.
    double Stop();

private:
    static DWORD WINAPI Run(void* param);

    HWND m_window;
    DWORD m_periodMs;
    double m_start;
    HANDLE m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_sentAt{0};   // 0 while no message waits for its answer
    std::atomic<double> m_longest{0};
    std::atomic<double> m_longestEnd{0};
    std::atomic<int> m_answers{0};
};

// Milliseconds on the high-resolution clock.
double NowMs();

} // namespace uiprobe
