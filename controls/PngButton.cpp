/*
 * Owner-drawn picture buttons pick a frame of their PngStrip from the parent's selection flag, the
 * press state and hover, and draw it in one of two ways. By default WM_DRAWITEM reaches
 * OnChildNotify and the frame is drawn off-screen over the parent's background. After DrawOnParent
 * the parent paints the button with PaintOnParent, calling LeavePaintToParent in its WM_PAINT, and
 * any repaint of the button becomes a repaint of the parent. Hover comes from TrackMouseEvent
 * notices; the derived buttons change what leaving and clicking do.
 */
#include "PngButton.h"

#include "PictureCache.h"

CPngButton::CPngButton() { GdiPlus::Start(); }

void CPngButton::StopGdiPlus() {
    ReleaseSharedPictures();   // the cached pictures go before GDI+ does
    GdiPlus::Stop();
}

void CPngButton::SetImage(Gdiplus::Bitmap* bitmap) {
    m_strip.Set(bitmap);
    FitToStrip();
}

void CPngButton::ShareImage(std::shared_ptr<Gdiplus::Bitmap> bitmap) {
    m_strip.Set(std::move(bitmap));
    FitToStrip();
}

void CPngButton::FitToStrip() {
    RECT rect = GetRectInParent();
    // m_rect keeps this rectangle for RepaintParentUnder, which does not ask the window again.
    rect.right = rect.left + m_strip.FrameWidth();
    rect.bottom = rect.top + m_strip.FrameHeight();
    m_rect = rect;
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, true);
}

int CPngButton::FrameFor(UINT itemState) const {
    // A flag of 1 from the parent wins over hover, so a selected button looks pressed wherever the
    // mouse is.
    if ((m_selection && *m_selection == 1) || (itemState & ODS_SELECTED)) return PngStrip::Pressed;
    return m_hover ? PngStrip::Hover : PngStrip::Normal;
}

void CPngButton::DrawItem(const DRAWITEMSTRUCT& item) {
    int frame = FrameFor(item.itemState);
    DrawBuffered(item, [&](HDC dc) { m_strip.Draw(dc, frame); });
}

void CPngButton::DrawOnParent() {
    m_onParent = true;
    // Left out of the parent's clipping, so that the parent's paint reaches it.
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
}

void CPngButton::LeavePaintToParent() const {
    if (!m_onParent || !::IsWindowVisible(m_hWnd)) return;
    RECT r = GetRectInParent();
    HRGN part = ::CreateRectRgnIndirect(&r), update = ::CreateRectRgn(0, 0, 0, 0);
    // Only the part of the parent's update region over the button is validated, moved into the
    // button's client coordinates, so the button gets no paint of its own for an area the parent
    // paints.
    if (part && update && ::GetUpdateRgn(GetParent(), update, FALSE) > NULLREGION &&
        ::CombineRgn(part, part, update, RGN_AND) > NULLREGION) {
        ::OffsetRgn(part, -r.left, -r.top);
        ::ValidateRgn(m_hWnd, part);
    }
    if (part) ::DeleteObject(part);
    if (update) ::DeleteObject(update);
}

void CPngButton::PaintOnParent(HDC parentDc) const {
    if (!m_onParent || !::IsWindowVisible(m_hWnd)) return;
    RECT r = GetRectInParent();
    // The pushed state stands in for ODS_SELECTED, so the virtual FrameFor picks the same frame as
    // the owner-drawn path. The strip draws at (0, 0), hence the origin shift; SaveDC and
    // RestoreDC undo it and the clip.
    bool pressed = (::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    int saved = ::SaveDC(parentDc);
    ::IntersectClipRect(parentDc, r.left, r.top, r.right, r.bottom);
    ::OffsetViewportOrgEx(parentDc, r.left, r.top, nullptr);
    m_strip.Draw(parentDc, FrameFor(pressed ? ODS_SELECTED : 0));
    ::RestoreDC(parentDc, saved);
}

bool CPngButton::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    if (msg != WM_DRAWITEM) return false;
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    *result = TRUE;
    return true;
}

bool CPngButton::TrackMouse() {
    // With a hover time of 1 ms, WM_MOUSEHOVER follows a move almost at once. A request ends with
    // its notice, so each move renews it.
    TRACKMOUSEEVENT track{sizeof(track), TME_HOVER | TME_LEAVE, m_hWnd, 1};
    return ::TrackMouseEvent(&track) != FALSE;
}

void CPngButton::RepaintParentUnder() const {
    RECT area = m_rect;
    area.left -= 1;
    area.right += 1;
    ::InvalidateRect(GetParent(), &area, TRUE);
}

LRESULT CPngButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MOUSEMOVE:
        m_tracking = TrackMouse();
        return Default();
    case WM_MOUSEHOVER:
        m_hover = true;
        Invalidate(false);
        return 0;
    case WM_MOUSELEAVE:
        RepaintParentUnder();
        m_hover = false;
        Invalidate(false);
        return 0;
    case WM_LBUTTONDBLCLK:   // a fast second click is a click
        return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
    case WM_ERASEBKGND:
        // The background comes from DrawBuffered or the parent's paint.
        return 1;
    case WM_PAINT:
        if (m_onParent) {
            // Whatever asked this button to repaint asks its parent instead.
            RECT update;
            // Both corners of the update rectangle are mapped into parent coordinates and
            // invalidated there without erasing.
            if (::GetUpdateRect(m_hWnd, &update, FALSE)) {
                ::ValidateRect(m_hWnd, nullptr);
                ::MapWindowPoints(m_hWnd, GetParent(), reinterpret_cast<POINT*>(&update), 2);
                ::InvalidateRect(GetParent(), &update, FALSE);
            }
            return 0;
        }
        break;
    }
    return Default();
}

LRESULT CPngNavButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MOUSEMOVE:
        if (wParam & MK_LBUTTON) return 0;   // a drag from elsewhere does not light it
        // Unlike the base button, hover lights at the move itself when tracking succeeds.
        m_hover = m_tracking = TrackMouse();
        return Default();
    case WM_MOUSELEAVE:
        // An active button keeps its lit frame, so only an inactive one repaints on leaving.
        if (!m_active) {
            RepaintParentUnder();
            Invalidate(false);
        }
        m_hover = false;
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // A double click counts as a press; the button turns active after the default handling.
        LRESULT result = DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
        m_active = true;
        return result;
    }
    case WM_LBUTTONUP: {
        // The parent's handling of the click may clear the active state; a button active before
        // the release is made active again.
        bool wasActive = m_active;
        Invalidate(false);
        LRESULT result = Default();   // the click reaches the parent here
        if (wasActive) m_active = true;
        return result;
    }
    }
    return CPngButton::WindowProc(msg, wParam, lParam);
}

int CPngNavButton::FrameFor(UINT itemState) const {
    if ((m_selection && *m_selection == 1) || (itemState & ODS_SELECTED)) return PngStrip::Pressed;
    return (m_active || m_hover) ? PngStrip::Hover : PngStrip::Normal;
}

LRESULT PngPhoneButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Unlike the base button, the parent under it is not repainted.
    if (msg == WM_MOUSELEAVE) {
        m_hover = false;
        Invalidate(false);
        return 0;
    }
    return CPngButton::WindowProc(msg, wParam, lParam);
}
