/*
 * Draws and handles cells for the base type and three derived types. OnDraw paints the background,
 * then the cell's bitmap and text in the cell's font or the grid's. Saving and restoring the
 * device context keeps that font and those colours from reaching the next cell. Bitmaps are
 * selected into the grid's shared source context, or into a temporary one when the type has no
 * grid. The check box and button types turn clicks into changes and notices sent back through
 * m_ctrl.
 */
#include "UGCellType.h"

#include "UGCtrl.h"

bool CUGCellType::Highlighted(int selected, int current) const {
    // A selected cell is always lit; the current cell is lit only when the type is registered with
    // a grid that asks for it.
    return selected || (current && m_ctrl && m_ctrl->HighlightsCurrentCell());
}

void CUGCellType::DrawBackground(HDC dc, const RECT* rect, COLORREF color) {
    // An opaque empty text fills without making a brush for every cell.
    COLORREF old = ::SetBkColor(dc, color);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
}

HDC CUGCellType::SourceDC(HDC dc, bool* own) const {
    HDC source = m_ctrl ? m_ctrl->SourceDC() : nullptr;
    *own = !source;
    return source ? source : ::CreateCompatibleDC(dc);
}

int CUGCellType::DrawBitmap(HDC dc, const RECT* rect, const CUGCell* cell) {
    if (!cell->m_bitmap) return 0;
    BITMAP info{};
    if (!::GetObjectW(cell->m_bitmap, sizeof info, &info)) return 0;
    bool own;
    HDC source = SourceDC(dc, &own);
    HGDIOBJ old = ::SelectObject(source, cell->m_bitmap);
    // The bitmap is centred vertically: a 16-pixel bitmap in a 20-pixel-high cell starts 2 pixels
    // below the top.
    int top = rect->top + (rect->bottom - rect->top - info.bmHeight) / 2;
    ::BitBlt(dc, rect->left, top, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    ::SelectObject(source, old);
    if (own) ::DeleteDC(source);
    return info.bmWidth;
}

HFONT CUGCellType::FontOf(const CUGCell* cell) const {
    if (cell->m_font) return cell->m_font;
    // The order is the cell's font, then the grid's default font, then the stock GUI font when
    // there is no grid.
    return m_ctrl ? m_ctrl->GetDefaultFont() : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

void CUGCellType::DrawText(HDC dc, const RECT* rect, const std::wstring& text, int alignment) {
    UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    // Centre wins over right, and top over bottom, when both bits are set; with neither, the text
    // goes left and is vertically centred.
    format |= (alignment & UG_ALIGNCENTER) ? DT_CENTER : (alignment & UG_ALIGNRIGHT) ? DT_RIGHT : DT_LEFT;
    format |= (alignment & UG_ALIGNTOP) ? DT_TOP : (alignment & UG_ALIGNBOTTOM) ? DT_BOTTOM : DT_VCENTER;
    // The rectangle is narrowed by 3 pixels on each side, which the 6 added in GetBestSize
    // accounts for.
    RECT inner = *rect;
    ::InflateRect(&inner, -3, 0);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner, format);
}

void CUGCellType::OnDraw(HDC dc, RECT* rect, int, long, CUGCell* cell, int selected, int current) {
    bool lit = Highlighted(selected, current);
    DrawBackground(dc, rect, lit ? cell->m_hBackColor : cell->m_backColor);
    RECT textRect = *rect;
    // The text starts right of the bitmap; DrawBitmap returns 0 when there is none, so the text
    // keeps the full width.
    textRect.left += DrawBitmap(dc, rect, cell);
    int saved = ::SaveDC(dc);
    ::SelectObject(dc, FontOf(cell));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, lit ? cell->m_hTextColor : cell->m_textColor);
    DrawText(dc, &textRect, cell->GetText(), cell->m_alignment);
    ::RestoreDC(dc, saved);
}

void CUGCellType::GetBestSize(HDC dc, SIZE* size, CUGCell* cell) {
    int saved = ::SaveDC(dc);
    ::SelectObject(dc, FontOf(cell));
    RECT measured{0, 0, 0, 0};
    const std::wstring& text = cell->GetText();
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    ::RestoreDC(dc, saved);
    size->cx = measured.right + 6;
    size->cy = measured.bottom + 2;
}

bool CUGCellType::OnLClicked(int, long, int, RECT*, POINT*) { return false; }

void CUGCheckBoxType::OnDraw(HDC dc, RECT* rect, int, long, CUGCell* cell, int selected, int current) {
    DrawBackground(dc, rect, Highlighted(selected, current) ? cell->m_hBackColor : cell->m_backColor);
    double value = 0;
    // A cell whose number or text reads as nonzero is ticked; one with neither leaves value at 0,
    // unticked.
    cell->GetNumber(&value);
    // With UG_ALIGNCENTER the 13-pixel box is centred; otherwise it sits 3 pixels from the left.
    // Vertically it is always centred.
    int x = (cell->m_alignment & UG_ALIGNCENTER) ? (rect->left + rect->right - kBoxSize) / 2 : rect->left + 3;
    int y = (rect->top + rect->bottom - kBoxSize) / 2;
    RECT box{x, y, x + kBoxSize, y + kBoxSize};
    ::DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (value != 0 ? DFCS_CHECKED : 0));
}

bool CUGCheckBoxType::OnLClicked(int col, long row, int updn, RECT*, POINT*) {
    // Only the release toggles; the press, and a type without a grid, are still reported as
    // handled.
    if (updn || !m_ctrl) return true;
    CUGCell* cell = m_ctrl->GetCellPtr(col, row);
    if (!cell) return true;
    double value = 0;
    cell->GetNumber(&value);
    // Any nonzero value counts as ticked, so a cell holding 2 becomes 0 and one holding 0 becomes
    // 1.
    cell->SetNumber(value != 0 ? 0 : 1);
    // The grid hears the new value after the cell holds it and before the cell is redrawn.
    m_ctrl->OnCellTypeNotify(m_ID, col, row, kCheckChanged, value != 0 ? 0 : 1);
    m_ctrl->RedrawCell(col, row);
    return true;
}

void CUGTransparentBMPType::OnDraw(HDC dc, RECT* rect, int, long, CUGCell* cell, int selected, int current) {
    COLORREF back = Highlighted(selected, current) ? cell->m_hBackColor : cell->m_backColor;
    DrawBackground(dc, rect, back);
    BITMAP info{};
    if (!cell->m_bitmap || !::GetObjectW(cell->m_bitmap, sizeof info, &info)) return;
    // Centring gives a negative offset when the bitmap is larger than the cell: 30 pixels wide in
    // a 20-wide cell starting at 0 begins at -5, so it is not inside.
    int x = (rect->left + rect->right - info.bmWidth) / 2;
    int y = (rect->top + rect->bottom - info.bmHeight) / 2;
    bool own;
    HDC source = SourceDC(dc, &own);
    HGDIOBJ old = ::SelectObject(source, cell->m_bitmap);
    // Over a background of the left-out colour inside the cell, leaving
    // pixels out changes nothing, and a plain copy costs a fraction of it.
    bool inside = x >= rect->left && y >= rect->top && x + info.bmWidth <= rect->right &&
                  y + info.bmHeight <= rect->bottom;
    if (back == kTransparent && inside)
        ::BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    else
        ::TransparentBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight, kTransparent);
    ::SelectObject(source, old);
    if (own) ::DeleteDC(source);
}

void CUGButtonType::OnDraw(HDC dc, RECT* rect, int col, long row, CUGCell* cell, int, int) {
    RECT face = *rect;
    // The pressed face shows only in the cell where the press began, since one type object serves
    // every button cell.
    bool pressed = m_btnDown && col == m_btnCol && row == m_btnRow;
    ::DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    int saved = ::SaveDC(dc);
    ::SelectObject(dc, FontOf(cell));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, cell->m_textColor);
    DrawText(dc, rect, cell->GetText(), UG_ALIGNCENTER | UG_ALIGNVCENTER);
    ::RestoreDC(dc, saved);
}

void CUGButtonType::Notify(int col, long row, Notice notice) {
    if (m_ctrl) m_ctrl->OnCellTypeNotify(m_ID, col, row, notice, 0);
}

void CUGButtonType::Press(int col, long row, bool down, const RECT& area) {
    if (down) {
        Notify(col, row, kButtonDown);
        m_btnDown = true;
        m_btnCol = col;
        m_btnRow = row;
        m_btnDownRect = area;
    } else {
        Notify(col, row, kButtonUp);
        // Button up is always sent first. A click follows only when the release is in the cell
        // that was pressed, a press came first, and the style is not kNoClickStyle.
        if (m_btnStyle != kNoClickStyle && col == m_btnCol && row == m_btnRow && m_btnDown) Notify(col, row, kClick);
        m_btnDown = false;
    }
    if (m_ctrl) m_ctrl->RedrawCell(col, row);
}

bool CUGButtonType::OnLClicked(int col, long row, int updn, RECT* rect, POINT* point) {
    // Presses and releases outside the rectangle are ignored but still reported as handled.
    if (::PtInRect(rect, *point)) Press(col, row, updn != 0, *rect);
    return true;
}
