/*
 * Lets a grid cell act as a picture button. Both the hit area and the drawn size follow the normal
 * picture, and the pressed picture replaces it while the button is down.
 */
#include "MyCUGButtonType.h"

void MyCUGButtonType::SetImages(Gdiplus::Bitmap* normal, Gdiplus::Bitmap* pressed, int xOffset, int yOffset) {
    m_normal = normal;
    m_pressed = pressed;
    m_xOffset = xOffset;
    m_yOffset = yOffset;
}

bool MyCUGButtonType::OnLClicked(int col, long row, int updn, RECT* rect, POINT* point) {
    if (!m_normal) return true;
    // The hit area has the normal picture's size at the offset, even while pressed. A cell with no
    // normal picture ignores clicks but still reports them handled.
    RECT picture{rect->left + m_xOffset, rect->top + m_yOffset, 0, 0};
    picture.right = picture.left + static_cast<LONG>(m_normal->GetWidth());
    picture.bottom = picture.top + static_cast<LONG>(m_normal->GetHeight());
    if (::PtInRect(&picture, *point)) Press(col, row, updn != 0, picture);
    return true;
}

void MyCUGButtonType::OnDraw(HDC dc, RECT* rect, int, long, CUGCell* cell, int selected, int current) {
    DrawBackground(dc, rect, Highlighted(selected, current) ? cell->m_hBackColor : cell->m_backColor);
    Gdiplus::Bitmap* picture = m_btnDown && m_pressed ? m_pressed : m_normal;
    if (!picture || !m_normal) return;
    Gdiplus::Graphics graphics(dc);
    // The pressed picture is drawn at the normal picture's size, so a pressed picture of another
    // size is scaled.
    graphics.DrawImage(picture, static_cast<INT>(rect->left + m_xOffset), static_cast<INT>(rect->top + m_yOffset),
                       static_cast<INT>(m_normal->GetWidth()), static_cast<INT>(m_normal->GetHeight()));
}
