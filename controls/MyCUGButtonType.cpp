#include "MyCUGButtonType.h"

void MyCUGButtonType::SetImages(Gdiplus::Bitmap* normal, Gdiplus::Bitmap* pressed, int xOffset, int yOffset) {
    m_normal = normal;
    m_pressed = pressed;
    m_xOffset = xOffset;
    m_yOffset = yOffset;
}

bool MyCUGButtonType::OnLClicked(int column, long row, bool down, const RECT& cell, POINT point) {
    if (!m_normal) return true;
    RECT picture{cell.left + m_xOffset, cell.top + m_yOffset, 0, 0};
    picture.right = picture.left + static_cast<LONG>(m_normal->GetWidth());
    picture.bottom = picture.top + static_cast<LONG>(m_normal->GetHeight());
    if (!::PtInRect(&picture, point)) return true;
    auto notify = [&](Notice notice) { if (m_notify) m_notify(notice, column, row); };
    if (down) {
        notify(ButtonDown);
        m_down = true;
        m_downColumn = column;
        m_downRow = row;
        m_downRect = picture;
    } else {
        notify(ButtonUp);
        if (m_style != kNoClickStyle && column == m_downColumn && row == m_downRow && m_down) notify(Click);
        m_down = false;
    }
    if (m_redraw) m_redraw(column, row);
    return true;
}

void MyCUGButtonType::OnDraw(HDC dc, const RECT& cell, COLORREF background) {
    HBRUSH brush = ::CreateSolidBrush(background);
    ::FillRect(dc, &cell, brush);
    ::DeleteObject(brush);
    Gdiplus::Bitmap* picture = m_down && m_pressed ? m_pressed : m_normal;
    if (!picture || !m_normal) return;
    Gdiplus::Graphics graphics(dc);
    graphics.DrawImage(picture, static_cast<INT>(cell.left + m_xOffset), static_cast<INT>(cell.top + m_yOffset),
                       static_cast<INT>(m_normal->GetWidth()), static_cast<INT>(m_normal->GetHeight()));
}
