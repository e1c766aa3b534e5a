/*
 * Keeps the ticks as 0 or 1 numbers in column 1. Row painting recolours every cell of a row. A
 * button release is posted to the grid's own window and handled in WindowProc after the grid has
 * finished the click, so OnButtonReleased may delete the row. Bitmaps are kept one per row and
 * freed by ResetBitmaps, RemoveRow and the destructor.
 */
#include "MyCug.h"

#include <algorithm>

#include "UGCellType.h"

MyCug::~MyCug() { ResetBitmaps(0); }

void MyCug::SetTick(long row, bool tick) {
    // Rows out of range are ignored; a cell is redrawn only once the window exists.
    if (row < 0 || row >= GetNumberRows()) return;
    QuickSetNumber(kCheckCol, row, tick ? 1 : 0);
    if (m_hWnd) RedrawCell(kCheckCol, row);
}

void MyCug::SetAllTicks(bool tick) {
    for (long row = 0; row < GetNumberRows(); ++row) SetTick(row, tick);
}

long MyCug::TickedCount() const {
    long count = 0;
    for (long row = 0; row < GetNumberRows(); ++row) count += IsTicked(row) ? 1 : 0;
    return count;
}

void MyCug::PaintRow(long row, COLORREF color) {
    if (row < 0 || row >= GetNumberRows()) return;
    for (int col = 0; col < GetNumberCols(); ++col) {
        QuickSetBackColor(col, row, color);
        if (m_hWnd) RedrawCell(col, row);
    }
}

void MyCug::OnRowChange(long oldRow, long newRow) {
    // The row left behind returns to white, not to m_rowColor.
    PaintRow(oldRow, RGB(255, 255, 255));
    PaintRow(newRow, m_currentColor);
}

int MyCug::OnCellTypeNotify(long id, int col, long row, long msg, LONG_PTR) {
    bool ours = std::find(m_buttonTypes.begin(), m_buttonTypes.end(), static_cast<int>(id)) != m_buttonTypes.end();
    if (ours && msg == CUGButtonType::kButtonUp && m_hWnd)
        ::PostMessageW(m_hWnd, WM_GRID_BUTTON, static_cast<WPARAM>(col), static_cast<LPARAM>(row));
    return 0;
}

LRESULT MyCug::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GRID_BUTTON) {
        long row = static_cast<long>(lParam);
        // The row is checked again because rows may have been removed between the post and its
        // arrival.
        if (row >= 0 && row < GetNumberRows()) OnButtonReleased(static_cast<int>(wParam), row);
        return 0;
    }
    return CUGCtrl::WindowProc(msg, wParam, lParam);
}

void MyCug::ResetBitmaps(size_t count) {
    for (HBITMAP bitmap : m_bitmaps)
        if (bitmap) ::DeleteObject(bitmap);
    m_bitmaps.assign(count, nullptr);
}

void MyCug::RemoveRow(long row) {
    if (row < 0 || row >= GetNumberRows()) return;
    DeleteRow(row);
    // The bitmap list may be shorter than the rows; erasing the entry keeps later bitmaps aligned
    // with the rows that shifted up.
    if (static_cast<size_t>(row) < m_bitmaps.size()) {
        if (m_bitmaps[row]) ::DeleteObject(m_bitmaps[row]);
        m_bitmaps.erase(m_bitmaps.begin() + row);
    }
    if (m_hWnd) RedrawAll();
}
