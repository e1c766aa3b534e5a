/*
 * Edit controls that manage their own non-client area. CMyEdit shrinks its client to one centred
 * text line, records the bands left around it, and paints them (plus a border when framed) on each
 * non-client paint. CEditTrans colours its text through reflected colour messages and repaints the
 * parent area under it when its text, focus or click state changes.
 */
#include "MyEdit.h"
#include "PngStrip.h"

namespace {
const int kLeftMargin = 6;

// The height of one line in the edit's font, measured on text that has both a tall letter and a
// descender.
int LineHeight(HWND edit) {
    HDC dc = ::GetWindowDC(edit);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(edit, WM_GETFONT, 0, 0)));
    RECT text{};
    ::DrawTextW(dc, L"Ky", 2, &text, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc, old);
    ::ReleaseDC(edit, dc);
    return text.bottom - text.top;
}
} // namespace

void CMyEdit::CalcFrame(RECT* proposed) {
    // The borders come from the default calculation on a copy, so every
    // recalculation (resize, style change) centres the line again.
    RECT window = *proposed;
    RECT inner = window;
    DefWindowProc(WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&inner));
    int lineHeight = LineHeight(m_hWnd);
    // Example: 30 pixels inside the borders with a 16-pixel line gives off = 7, so the client
    // spans rows 7 to 23. A box shorter than its line gets no offset.
    int off = (inner.bottom - inner.top - lineHeight) / 2;
    if (off < 0) off = 0;
    RECT client{inner.left + kLeftMargin, inner.top + off, inner.right, inner.bottom - off};
    if (client.right < client.left) client.right = client.left;

    // Bands are stored relative to the window's corner, because that corner is the origin of the
    // window DC that PaintBands uses.
    auto toWindow = [&](LONG x, LONG y, LONG r, LONG b) {
        return RECT{x - window.left, y - window.top, r - window.left, b - window.top};
    };
    // There is no right band: the client runs to the inner right edge.
    m_topBand = toWindow(inner.left, inner.top, inner.right, client.top);
    m_bottomBand = toWindow(inner.left, client.bottom, inner.right, inner.bottom);
    m_leftBand = toWindow(inner.left, client.top, client.left, client.bottom);
    *proposed = client;
}

void CMyEdit::SetFrame(COLORREF border, COLORREF background) {
    m_framed = true;
    m_border = border;
    m_background = background;
    // A plain one-pixel border (a dialog may have turned it into a sunken edge).
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_BORDER);
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void CMyEdit::PaintFrame() {
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    RECT frame{0, 0, window.right - window.left, window.bottom - window.top};
    HDC dc = ::GetWindowDC(m_hWnd);
    HBRUSH brush = ::CreateSolidBrush(m_border);
    ::FrameRect(dc, &frame, brush);
    ::DeleteObject(brush);
    ::ReleaseDC(m_hWnd, dc);
}

void CMyEdit::PaintBands() {
    HDC dc = ::GetWindowDC(m_hWnd);
    // Framed boxes fill the bands with their own background, and others with the system window
    // colour.
    HBRUSH own = m_framed ? ::CreateSolidBrush(m_background) : nullptr;
    HBRUSH brush = own ? own : ::GetSysColorBrush(COLOR_WINDOW);
    for (const RECT* band : {&m_topBand, &m_bottomBand, &m_leftBand}) ::FillRect(dc, band, brush);
    if (own) ::DeleteObject(own);
    ::ReleaseDC(m_hWnd, dc);
}

LRESULT CMyEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETFOCUS: {
        LRESULT result = Default();
        // The default handler shows the caret, so it is hidden only afterwards.
        if (!m_framed) ::HideCaret(m_hWnd);   // a framed box is typed in
        return result;
    }
    case WM_NCCALCSIZE:
        // With wParam set, the rectangle to adjust is the first one in NCCALCSIZE_PARAMS;
        // otherwise lParam points at it directly.
        CalcFrame(wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                         : reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_NCPAINT: {
        if (m_framed) {
            PaintFrame();
            PaintBands();
            return 0;
        }
        LRESULT result = Default();
        PaintBands();
        return result;
    }
    case WM_GETDLGCODE:
        if (::IsRectEmpty(&m_topBand) && ::IsRectEmpty(&m_bottomBand))   // first time: lay the frame out
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return Default();
    }
    return Default();
}

CEditTrans::~CEditTrans() {
    if (m_brush) ::DeleteObject(m_brush);
}

void CEditTrans::RepaintUnder() {
    // The parent's area under the control, inset 2 pixels on each side, is invalidated without
    // erasing.
    RECT area = GetRectInParent();
    ::InflateRect(&area, -2, -2);
    ::InvalidateRect(GetParent(), &area, FALSE);
    // A parent that clips its children does not paint under this control:
    // the control repaints itself over the parent's picture too.
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

bool CEditTrans::OnChildNotify(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
    if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Each colour message replaces the previous brush, so at most one created brush is held,
        // and the destructor frees it.
        if (m_brush) ::DeleteObject(m_brush);
        m_brush = nullptr;
        HBRUSH brush;
        if (m_backColor == kTransparent) {
            // For transparent drawing, a null brush and a transparent text background let the text
            // be drawn over whatever lies beneath.
            brush = static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
            ::SetBkMode(dc, TRANSPARENT);
        } else {
            brush = m_brush = ::CreateSolidBrush(m_backColor);
            ::SetBkColor(dc, m_backColor);
        }
        ::SetTextColor(dc, m_textColor);
        *result = reinterpret_cast<LRESULT>(brush);
        return true;
    }
    // Each text update and each focus loss repaints the area under the control, so old characters
    // do not stay on the parent's picture.
    if (msg == WM_COMMAND && (HIWORD(wParam) == EN_UPDATE || HIWORD(wParam) == EN_KILLFOCUS)) {
        RepaintUnder();
        *result = 0;
        return true;
    }
    return false;
}

LRESULT CEditTrans::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        RepaintUnder();
        break;
    case WM_ERASEBKGND:
        if (m_backColor == kTransparent) {
            PaintParentBackground(m_hWnd, reinterpret_cast<HDC>(wParam));
            return 1;
        }
        break;
    }
    return Default();
}
