#pragma once
// What the benchmark programs share: a clock, medians, a probe that tells
// how long a window's thread did not answer, and a watch on a part of the
// screen that tells when its picture last changed.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Milliseconds on the performance counter.
double NowMs();
double Median(std::vector<double> values);
// "lowest-highest" of the values, whole milliseconds.
std::wstring Spread(const std::vector<double>& values);

// The process's first visible top-level window larger than 100 × 100, or null.
HWND ShownWindowOf(DWORD process);

// Sends the window a message every 10 ms from a thread of its own: the
// longest wait for an answer is the longest the window's thread was stalled.
// The window may belong to this thread (its messages are pumped while
// waiting) or to another process.
class StallProbe {
public:
    explicit StallProbe(HWND window);
    ~StallProbe() { Stop(); }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;
    // Pumps until the probe has had its first answer (its thread runs).
    void WaitForAnswer();
    // Stops the probe; the longest answer in milliseconds.
    double Stop();

private:
    static DWORD WINAPI Run(void* param);
    HWND m_window;
    HANDLE m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_longest{0};
    std::atomic<int> m_answers{0};
};

// A rectangle of the screen, read again and again: whether it changed since
// the last reading.
class ScreenWatch {
public:
    explicit ScreenWatch(const RECT& rect);
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;
    // changedPart, when given, receives the smallest rectangle (window
    // coordinates) holding every pixel that changed.
    bool Changed(RECT* changedPart = nullptr);
    // The picture last read, as a 32-bit BMP file.
    bool Save(const std::wstring& path) const;

private:
    RECT ChangedPart() const;

    RECT m_rect;
    int m_width, m_height;
    HDC m_screen, m_memory;
    uint32_t* m_pixels = nullptr;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    std::vector<uint32_t> m_last;
};
