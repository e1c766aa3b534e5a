#include "PngStrip.h"

bool PngStrip::Set(Gdiplus::Bitmap* bitmap) {
    m_bitmap.reset();
    m_width = m_frameHeight = m_frameWidth = 0;
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return false;
    int width = static_cast<int>(bitmap->GetWidth());
    int height = static_cast<int>(bitmap->GetHeight());
    m_bitmap.reset(bitmap->Clone(0, 0, width, height, bitmap->GetPixelFormat()));
    if (!m_bitmap || m_bitmap->GetLastStatus() != Gdiplus::Ok) {
        m_bitmap.reset();
        return false;
    }
    m_width = width;
    m_frameHeight = height;
    m_frameWidth = width / 4;   // a remainder of the width is never shown
    return true;
}

void PngStrip::Draw(Gdiplus::Graphics& graphics, int frame) const {
    if (!m_bitmap || m_frameWidth == 0) return;
    Gdiplus::Rect target(0, 0, m_frameWidth, m_frameHeight);
    graphics.DrawImage(m_bitmap.get(), target, frame * m_frameWidth, 0, m_frameWidth, m_frameHeight,
                       Gdiplus::UnitPixel);
}

void PaintParentBackground(HWND child, HDC dc) {
    HWND parent = ::GetParent(child);
    if (!parent) return;
    POINT origin{0, 0};
    ::MapWindowPoints(child, parent, &origin, 1);
    POINT saved;
    ::OffsetViewportOrgEx(dc, -origin.x, -origin.y, &saved);
    ::SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ::SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    ::SetViewportOrgEx(dc, saved.x, saved.y, nullptr);
}
