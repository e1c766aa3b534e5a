/*
 * Paints a progress bar into a copy of its track picture: the fill colour covers it up to the
 * position, and optional labels go on top. The result reaches the window in one image draw. Range
 * and position are kept here as well as sent to the native control, since Paint reads these
 * fields.
 */
#include "GradientProgressCtrl.h"
#include <commctrl.h>
#include <cstdio>

namespace {
Gdiplus::Color ToColor(COLORREF c) { return Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
}

CGradientProgressCtrl::CGradientProgressCtrl() { GdiPlus::Start(); }

void CGradientProgressCtrl::SetRange(int low, int high) {
    m_low = low;
    m_high = high;
    m_position = low;
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void CGradientProgressCtrl::SetPos(int position) {
    m_position = position;
    SendMessage(PBM_SETPOS, position);
}

void CGradientProgressCtrl::SetFillImage(Gdiplus::Bitmap* bitmap) {
    m_fillImage.reset();
    // A missing or failed picture leaves no fill image, so Paint draws nothing. The control keeps
    // a clone and leaves the caller's bitmap to the caller.
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return;
    m_fillImage.reset(bitmap->Clone(0, 0, bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetPixelFormat()));
    if (m_fillImage && m_fillImage->GetLastStatus() != Gdiplus::Ok) m_fillImage.reset();
}

void CGradientProgressCtrl::DrawCentredText(Gdiplus::Graphics& g, const std::wstring& text, const wchar_t* face,
                                            const Gdiplus::RectF& box, bool vertical) {
    Gdiplus::FontFamily family(face);
    if (family.GetLastStatus() != Gdiplus::Ok) return;   // the face is not installed
    Gdiplus::Font font(&family, 12, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    if (font.GetLastStatus() != Gdiplus::Ok) return;
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    if (vertical) format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush brush(ToColor(m_textColor));
    g.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, box, &format, &brush);
}

void CGradientProgressCtrl::Paint(HDC dc, const RECT& c) {
    // A position outside the range blanks the whole client with the button face colour.
    if (m_position < m_low || m_position > m_high) {
        ::FillRect(dc, &c, ::GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    if (!m_fillImage) return;
    // The work is done on a 32-bit copy, so the stored picture stays unpainted for the next paint.
    std::unique_ptr<Gdiplus::Bitmap> work(m_fillImage->Clone(0, 0, m_fillImage->GetWidth(),
                                                             m_fillImage->GetHeight(), PixelFormat32bppARGB));
    if (!work || work->GetLastStatus() != Gdiplus::Ok) return;
    {
        Gdiplus::Graphics g(work.get());
        Gdiplus::SolidBrush fill(ToColor(m_fillColor));
        int left = c.left + 2, top = c.top + 2;
        // The fill starts 2 pixels in and runs to the position taken as an x coordinate. With a
        // client starting at 0, position 50 fills 48 pixels; nothing is filled until the position
        // passes the inset.
        if (m_position > left && c.bottom - 2 > top)
            g.FillRectangle(&fill, left, top, m_position - left, c.bottom - 2 - top);
        Gdiplus::RectF box(static_cast<Gdiplus::REAL>(c.left), static_cast<Gdiplus::REAL>(c.top),
                           static_cast<Gdiplus::REAL>(c.right - c.left),
                           static_cast<Gdiplus::REAL>(c.bottom - c.top + 2));
        if (m_showPercent) {
            // An empty or reversed range shows 0. A range of 0 to 200 at position 50 shows "25.00
            // %".
            double percent = m_high > m_low ? (m_position - m_low) * 100.0 / (m_high - m_low) : 0.0;
            wchar_t text[32];
            swprintf(text, 32, L"%3.2f %%", percent);
            DrawCentredText(g, text, L"Arial", box, false);
        }
        if (m_showText) {
            g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
            DrawCentredText(g, m_text, L"宋体", box, true);
        }
    }
    // The picture is copied at its own size to the window's top-left corner and is not stretched
    // to the client.
    Gdiplus::Graphics screen(dc);
    screen.DrawImage(work.get(), 0, 0, work->GetWidth(), work->GetHeight());
}

LRESULT CGradientProgressCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        Paint(dc, client);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONUP:
        ::SendMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), 0);
        return Default();
    }
    return Default();
}
