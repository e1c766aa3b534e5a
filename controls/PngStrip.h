#pragma once
// A picture strip of four equal frames side by side (normal, hover, pressed,
// disabled), as the picture buttons draw it.
#include "GdiPlus.h"
#include <memory>

class PngStrip {
public:
    enum Frame { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

    // Keeps a copy of the bitmap (the caller keeps its own); false when it holds no picture.
    bool Set(Gdiplus::Bitmap* bitmap);
    // Shares the picture, which nobody changes (a cached program picture).
    bool Set(std::shared_ptr<Gdiplus::Bitmap> bitmap);
    bool Empty() const { return !m_bitmap; }
    int FrameWidth() const { return m_frameWidth; }
    int FrameHeight() const { return m_frameHeight; }
    // Draws one frame at (0, 0) of the device context, with the strip's transparency.
    void Draw(HDC dc, int frame) const;

private:
    std::shared_ptr<Gdiplus::Bitmap> m_bitmap;
    int m_width = 0;
    int m_frameHeight = 0;
    int m_frameWidth = 0;
};

// Paints the parent's background under a child into dc (origin at the child's
// top-left), so transparent parts of the child show what lies behind it.
void PaintParentBackground(HWND child, HDC dc);

// Runs draw on an off-screen copy of the item's rectangle, over the parent's
// background, then copies it to the item's device context in one step.
template <class Draw>
void DrawBuffered(const DRAWITEMSTRUCT& item, Draw draw) {
    const RECT& r = item.rcItem;
    int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return;
    HDC memory = ::CreateCompatibleDC(item.hDC);
    HBITMAP bitmap = ::CreateCompatibleBitmap(item.hDC, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    PaintParentBackground(item.hwndItem, memory);
    draw(memory);
    ::BitBlt(item.hDC, r.left, r.top, width, height, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
}
