#pragma once
// What the benchmark programs share: a clock, medians, a probe that tells
// how long a window's thread did not answer, and a watch on a part of the
// screen that tells when its picture last changed.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "StallProbe.h"

// The clock and the stall probe are the window tests' own.
using uiprobe::NowMs;
using uiprobe::StallProbe;

double Median(std::vector<double> values);
// "lowest-highest" of the values, whole milliseconds.
std::wstring Spread(const std::vector<double>& values);

// The process's first visible top-level window larger than 100 × 100, or null.
HWND ShownWindowOf(DWORD process);
// The visible child window of that control id, at any depth, or null.
HWND VisibleChild(HWND parent, int id);
// Presses and releases the left button at the middle of the window, as a click does.
void PostClick(HWND window);
// The folder of a path, with its last separator.
std::wstring FolderOf(const std::wstring& path);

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
