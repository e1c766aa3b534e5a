/*
 * A PngStrip holds one bitmap, copied or shared, as four frames of a quarter of its width; Draw
 * hands one frame's rectangle to PaintPicturePart, which blends from the premultiplied copy kept
 * for the picture. PaintParentBackground supplies what shows through a transparent child.
 */
#include "PngStrip.h"

#include "WindowBackground.h"

bool PngStrip::Set(Gdiplus::Bitmap* bitmap) {
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return Set(std::shared_ptr<Gdiplus::Bitmap>());
    std::shared_ptr<Gdiplus::Bitmap> copy(bitmap->Clone(0, 0, static_cast<INT>(bitmap->GetWidth()),
                                                        static_cast<INT>(bitmap->GetHeight()),
                                                        bitmap->GetPixelFormat()));
    return Set(copy);
}

bool PngStrip::Set(std::shared_ptr<Gdiplus::Bitmap> bitmap) {
    // Emptied first, so a failed Set leaves no old picture.
    m_bitmap.reset();
    m_width = m_frameHeight = m_frameWidth = 0;
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return false;
    m_bitmap = std::move(bitmap);
    m_width = static_cast<int>(m_bitmap->GetWidth());
    m_frameHeight = static_cast<int>(m_bitmap->GetHeight());
    m_frameWidth = m_width / 4;   // a remainder of the width is never shown
    return true;
}

// With a strip 203 pixels wide, frames are 50 pixels and frame 2 comes from columns 100 to 150.
void PngStrip::Draw(HDC dc, int frame) const {
    if (!m_bitmap || m_frameWidth == 0) return;
    // Blended from a premultiplied copy kept with the picture: many times
    // quicker than GDI+ drawing it into the device context at each paint.
    PaintPicturePart(dc, m_bitmap, {frame * m_frameWidth, 0, (frame + 1) * m_frameWidth, m_frameHeight});
}

void PaintParentBackground(HWND child, HDC dc) {
    HWND parent = ::GetParent(child);
    if (!parent) return;
    // A child at (30, 10) gets the parent's pixel (30, 10) at its own (0, 0).
    POINT origin{0, 0};
    ::MapWindowPoints(child, parent, &origin, 1);
    POINT saved;
    ::OffsetViewportOrgEx(dc, -origin.x, -origin.y, &saved);
    ::SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ::SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    ::SetViewportOrgEx(dc, saved.x, saved.y, nullptr);
}
