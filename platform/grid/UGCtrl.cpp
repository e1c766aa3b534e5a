/*
 * Implements a scrolling grid window. Cells live in per-row vectors whose first entry is the
 * heading row; under fill on demand a row stays empty until SlotAt first reaches it, and FillRow
 * then asks OnFillRow to fill it. Cell types registered with AddCellType draw cells and take
 * clicks, and PaintArea walks only the visible rows into a back buffer kept by OnPaint. Row and
 * size changes go through UpdateScrollBar, which clamps m_scrollY and posts kApplyScrollBar so the
 * bar is set once per message. Joined cells keep their span in the start slot and an offset to
 * that slot in each covered one.
 */
#include "UGCtrl.h"

#include "FaceFont.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <utility>

// The normal type becomes index 0 and the check box index 1; m_rows starts with just the heading
// row.
CUGCtrl::CUGCtrl() : m_defaultFont(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))) {
    m_rows.resize(1);
    AddCellType(&m_normalType);
    AddCellType(&m_checkBoxType);
}

CUGCtrl::~CUGCtrl() {
    // Fonts made by AddFont are owned here; the buffer bitmap is first selected back out of its
    // context so that it can be deleted.
    for (HFONT font : m_fonts) ::DeleteObject(font);
    if (m_bufferDC) {
        ::SelectObject(m_bufferDC, m_bufferOld);
        ::DeleteObject(m_buffer);
        ::DeleteDC(m_bufferDC);
    }
    if (m_sourceDC) ::DeleteDC(m_sourceDC);
}

HDC CUGCtrl::SourceDC() {
    // A screen-compatible memory context, made on first use and shared by every cell type for
    // drawing bitmaps.
    if (!m_sourceDC) m_sourceDC = ::CreateCompatibleDC(nullptr);
    return m_sourceDC;
}

bool CUGCtrl::CreateGrid(DWORD style, const RECT& rect, HWND parent, UINT id) {
    if (!CreateEx(0, nullptr, L"", style | WS_CHILD | WS_VSCROLL | WS_CLIPCHILDREN, rect, parent, id)) return false;
    OnSetup();
    UpdateScrollBar();
    return true;
}

void CUGCtrl::SetNumberCols(int count) {
    m_cols = std::max(count, 0);
    m_colWidths.resize(m_cols, 75);
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (i == 0 || !m_fillOnDemand || !m_rows[i].empty()) m_rows[i].resize(m_cols);
    UpdateScrollBar();
}

void CUGCtrl::SetNumberRows(long count) {
    // m_rows has one entry more than there are rows, for the heading; new rows are empty under
    // fill on demand and full otherwise.
    m_rows.resize(static_cast<size_t>(std::max(count, 0L)) + 1,
                  m_fillOnDemand ? std::vector<Slot>() : std::vector<Slot>(m_cols));
    m_rowHeights.resize(m_rows.size() - 1, m_defRowHeight);
    // A current row that no longer exists becomes -1, meaning none.
    if (m_currentRow >= count) m_currentRow = -1;
    UpdateScrollBar();
}

void CUGCtrl::SetColWidth(int col, int width) {
    if (col >= 0 && col < m_cols) m_colWidths[col] = std::max(width, 0);
}

int CUGCtrl::GetColWidth(int col) const { return col >= 0 && col < m_cols ? m_colWidths[col] : 0; }

void CUGCtrl::SetRowHeight(long row, int height) {
    if (row >= 0 && row < GetNumberRows()) m_rowHeights[row] = height;
}

int CUGCtrl::GetRowHeight(long row) const {
    if (row == kHeadingRow) return m_headingHeight;
    // With uniform rows every row, and any row out of range, is m_defRowHeight tall, whatever
    // m_rowHeights holds.
    if (m_uniformRows || row < 0 || row >= GetNumberRows()) return m_defRowHeight;
    return m_rowHeights[row];
}

void CUGCtrl::DeleteRow(long row) {
    if (row < 0 || row >= GetNumberRows()) return;
    // The entry for row r is at r + 1 in m_rows, after the heading.
    m_rows.erase(m_rows.begin() + row + 1);
    m_rowHeights.erase(m_rowHeights.begin() + row);
    // The current row stays the same row.
    if (m_currentRow == row) m_currentRow = -1;
    else if (m_currentRow > row) --m_currentRow;
    int scrolled = m_scrollY;
    UpdateScrollBar();
    if (m_scrollY != scrolled) RedrawAll();   // the view moved with a shorter list
    else RedrawRowsFrom(row);
}

void CUGCtrl::InsertRows(long row, long count) {
    if (row < 0 || row > GetNumberRows() || count <= 0) return;
    // Inserted rows are full even under fill on demand, so OnFillRow is never asked for them.
    m_rows.insert(m_rows.begin() + row + 1, static_cast<size_t>(count), std::vector<Slot>(m_cols));
    m_rowHeights.insert(m_rowHeights.begin() + row, static_cast<size_t>(count), m_defRowHeight);
    // The current row moves with its content: with current row 5 and 2 rows inserted at 3, it
    // becomes 7; a current row equal to row moves as well.
    if (m_currentRow >= row) m_currentRow += count;
    int scrolled = m_scrollY;
    UpdateScrollBar();
    if (m_scrollY != scrolled) RedrawAll();   // the view moved with a shorter list
    else RedrawRowsFrom(row);
}

void CUGCtrl::JoinCells(int col1, long row1, int col2, long row2) {
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    // Both corners must exist, and reaching them fills their rows; the rows between are filled as
    // SlotAt reaches them in the loop.
    if (!SlotAt(col1, row1) || !SlotAt(col2, row2)) return;
    // Every slot in the rectangle first loses any span of its own and records its distance to the
    // start. JoinCells(3, 5, 1, 2) joins columns 1 to 3 and rows 2 to 5, and slot (3, 4) gets
    // offsets 2 and 2.
    for (long row = row1; row <= row2; ++row)
        for (int col = col1; col <= col2; ++col) {
            Slot* slot = SlotAt(col, row);
            slot->spanCols = slot->spanRows = 1;
            slot->toStartCol = col - col1;
            slot->toStartRow = static_cast<int>(row - row1);
        }
    Slot* start = SlotAt(col1, row1);
    // Only the start slot carries the span, here 3 columns by 4 rows.
    start->spanCols = col2 - col1 + 1;
    start->spanRows = static_cast<int>(row2 - row1 + 1);
}

void CUGCtrl::GetJoinStartCell(int* col, long* row) const {
    if (const Slot* slot = SlotAt(*col, *row)) {
        *col -= slot->toStartCol;
        *row -= slot->toStartRow;
    }
}

const CUGCtrl::Slot* CUGCtrl::SlotAt(int col, long row) const {
    // Valid rows run from kHeadingRow to the last row; the heading row's cells live at m_rows[0].
    if (col < 0 || col >= m_cols || row < kHeadingRow || row >= GetNumberRows()) return nullptr;
    const std::vector<Slot>& cells = m_rows[static_cast<size_t>(row + 1)];
    // Filling a row changes what the grid shows, not what it is: a reader may ask for it.
    if (cells.empty()) const_cast<CUGCtrl*>(this)->FillRow(row);
    return &cells[static_cast<size_t>(col)];
}

bool CUGCtrl::IsRowFilled(long row) const {
    return row >= kHeadingRow && row < GetNumberRows() && !m_rows[static_cast<size_t>(row + 1)].empty();
}

void CUGCtrl::FillRow(long row) {
    // The cells exist before the notification, so that it (or a join it
    // makes into this row) finds them and does not ask again.
    m_rows[static_cast<size_t>(row + 1)].resize(m_cols);
    OnFillRow(row);
}

CUGCtrl::Slot* CUGCtrl::SlotAt(int col, long row) {
    return const_cast<Slot*>(static_cast<const CUGCtrl*>(this)->SlotAt(col, row));
}

CUGCell* CUGCtrl::GetCellPtr(int col, long row) {
    Slot* slot = SlotAt(col, row);
    return slot ? &slot->cell : nullptr;
}

const CUGCell* CUGCtrl::GetCellPtr(int col, long row) const {
    const Slot* slot = SlotAt(col, row);
    return slot ? &slot->cell : nullptr;
}

void CUGCtrl::QuickSetText(int col, long row, const std::wstring& text) {
    if (CUGCell* cell = GetCellPtr(col, row)) cell->SetText(text);
}

std::wstring CUGCtrl::QuickGetText(int col, long row) const {
    const CUGCell* cell = GetCellPtr(col, row);
    return cell ? cell->GetText() : std::wstring();
}

void CUGCtrl::QuickSetNumber(int col, long row, double number) {
    if (CUGCell* cell = GetCellPtr(col, row)) cell->SetNumber(number);
}

double CUGCtrl::QuickGetNumber(int col, long row) const {
    double number = 0;
    const CUGCell* cell = GetCellPtr(col, row);
    // A missing cell, or one with neither a number nor a numeric text, reads as 0.
    if (!cell || !cell->GetNumber(&number)) return 0;
    return number;
}

void CUGCtrl::QuickSetCellType(int col, long row, int type) {
    if (CUGCell* cell = GetCellPtr(col, row)) cell->m_cellType = type;
}

void CUGCtrl::QuickSetBackColor(int col, long row, COLORREF color) {
    if (CUGCell* cell = GetCellPtr(col, row)) cell->m_backColor = color;
}

int CUGCtrl::AddFont(const wchar_t* face, int height, int weight) {
    // Returns the new font's index, or -1 when it could not be made.
    HFONT font = CreateFaceFont(face, height, {.weight = weight, .charSet = DEFAULT_CHARSET});
    if (!font) return -1;
    m_fonts.push_back(font);
    return static_cast<int>(m_fonts.size()) - 1;
}

HFONT CUGCtrl::GetFont(int index) const {
    return index >= 0 && index < static_cast<int>(m_fonts.size()) ? m_fonts[index] : nullptr;
}

int CUGCtrl::AddCellType(CUGCellType* type) {
    type->m_ctrl = this;
    // A type's ID is its index in m_types, the value that cells store in m_cellType.
    type->m_ID = static_cast<int>(m_types.size());
    m_types.push_back(type);
    return type->m_ID;
}

CUGCellType* CUGCtrl::GetCellType(int index) const {
    // An unknown index draws with the normal type at index 0.
    return index >= 0 && index < static_cast<int>(m_types.size()) ? m_types[index] : m_types[0];
}

int CUGCtrl::RowTop(long row) const {
    // With uniform rows the top is a product; otherwise it is a sum of the heights above, so it
    // costs more the further down the row is.
    if (m_uniformRows) return static_cast<int>(row) * m_defRowHeight;
    int top = 0;
    for (long r = 0; r < row && r < GetNumberRows(); ++r) top += m_rowHeights[r];
    return top;
}

int CUGCtrl::ContentHeight() const { return RowTop(GetNumberRows()); }

// Returns the row whose span holds contentY. With heights 20, 30 and 20, y 45 gives row 1 and y 50
// gives row 2. A y past the end gives GetNumberRows().
long CUGCtrl::RowAt(int contentY) const {
    if (contentY <= 0) return 0;
    if (m_uniformRows) return m_defRowHeight > 0 ? contentY / m_defRowHeight : 0;
    long row = 0;
    for (int top = 0; row < GetNumberRows() && top + m_rowHeights[row] <= contentY; ++row) top += m_rowHeights[row];
    return row;
}

// Returns -1 when every column has zero width.
int CUGCtrl::LastColumnWithWidth() const {
    for (int col = m_cols - 1; col >= 0; --col)
        if (m_colWidths[col] > 0) return col;
    return -1;
}

bool CUGCtrl::GetCellRect(int col, long row, RECT* rect) const {
    // Any cell of a join gives the rectangle of the whole join.
    GetJoinStartCell(&col, &row);
    const Slot* slot = SlotAt(col, row);
    if (!slot) return false;
    int left = m_sideWidth;
    for (int c = 0; c < col; ++c) left += m_colWidths[c];
    int width = 0;
    for (int c = col; c < col + slot->spanCols; ++c) width += m_colWidths[c];
    // When the cell reaches the last column with width, it stretches to the client's right edge; a
    // zero-width cell is never stretched.
    if (m_lastColumnFills && m_hWnd && width > 0 && col + slot->spanCols - 1 >= LastColumnWithWidth()) {
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        width = std::max<int>(width, client.right - left);
    }
    int top, height = 0;
    if (row == kHeadingRow) {
        top = 0;
        height = m_headingHeight;
    } else {
        // Body rows are measured below the heading and moved up by the scroll offset, so rows
        // scrolled out of view get negative tops.
        top = m_headingHeight + RowTop(row) - m_scrollY;
        for (long r = row; r < row + slot->spanRows; ++r) height += GetRowHeight(r);
    }
    *rect = RECT{left, top, left + width, top + height};
    return true;
}

bool CUGCtrl::GetCellFromPoint(int x, int y, int* col, long* row) const {
    int left = m_sideWidth;
    int found = -1;
    for (int c = 0; c < m_cols; ++c) {
        if (x >= left && x < left + m_colWidths[c]) found = c;
        left += m_colWidths[c];
    }
    // Right of all columns, the last column stretched by GetCellRect takes the point, up to the
    // client's edge.
    if (found < 0 && m_lastColumnFills && x >= left && m_hWnd) {
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        if (x < client.right) found = LastColumnWithWidth();
    }
    if (found < 0) return false;
    long foundRow;
    if (y < m_headingHeight) {
        foundRow = kHeadingRow;
    } else {
        int contentY = y - m_headingHeight + m_scrollY;
        // With uniform rows of no height, no row can be found.
        if (m_uniformRows && m_defRowHeight <= 0) return false;
        foundRow = RowAt(contentY);
        if (foundRow >= GetNumberRows()) return false;
    }
    *col = found;
    *row = foundRow;
    return true;
}

void CUGCtrl::GotoCell(int col, long row) {
    long old = m_currentRow;
    m_currentCol = col;
    m_currentRow = row;
    // OnRowChange fires only when the row changes, not for a move within the same row.
    if (old != row) OnRowChange(old, row);
}

void CUGCtrl::UseHints(bool use) { m_useHints = use; }

// Made when the pointer first moves over the grid: a tooltip window costs as
// much to make as a page of rows, and a list shown is not kept waiting for it.
void CUGCtrl::MakeTooltip() {
    // Nothing is made when hints are off, a tooltip already exists, or the window does not exist
    // yet.
    if (!m_useHints || m_tooltip || !m_hWnd) return;
    m_tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;   // understood by every common-controls version
    // TTF_SUBCLASS lets the tooltip watch the grid's mouse messages itself; the whole window is
    // the one tool.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    tool.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(m_tooltip, TTM_ACTIVATE, FALSE, 0);
}

void CUGCtrl::UpdateHint(int col, long row) {
    MakeTooltip();
    // Only a move to another cell changes the tip, so moves inside one cell cost nothing.
    if (!m_tooltip || (col == m_hintCol && row == m_hintRow)) return;
    m_hintCol = col;
    m_hintRow = row;
    std::wstring text;
    // OnMouse passes -2 for a point outside every cell, which always hides the tip without asking
    // OnHint.
    bool show = col >= -1 && OnHint(col, row, &text) && !text.empty();
    // The tooltip is given a pointer into m_hintText, which holds the text until the next change.
    m_hintText = text;
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    tool.lpszText = const_cast<wchar_t*>(m_hintText.c_str());
    ::SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(m_tooltip, TTM_ACTIVATE, show, 0);
}

void CUGCtrl::RedrawCell(int col, long row) {
    RECT rect;
    if (m_hWnd && GetCellRect(col, row, &rect)) ::InvalidateRect(m_hWnd, &rect, FALSE);
}

void CUGCtrl::RedrawRowsFrom(long row) {
    if (!m_hWnd) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Rows above it keep their places; those below the view need nothing.
    RECT below{client.left, std::max(m_headingHeight + RowTop(row) - m_scrollY, m_headingHeight), client.right,
               client.bottom};
    if (below.top < below.bottom) ::InvalidateRect(m_hWnd, &below, FALSE);
}

void CUGCtrl::RedrawAll() {
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CUGCtrl::PaintTo(HDC dc) {
    RECT client{0, 0, 0, 0};
    if (m_hWnd) ::GetClientRect(m_hWnd, &client);
    PaintArea(dc, client);
}

void CUGCtrl::PaintArea(HDC dc, const RECT& area) {
    RECT client{0, 0, 0, 0};
    if (m_hWnd) ::GetClientRect(m_hWnd, &client);
    ::SetBkColor(dc, RGB(255, 255, 255));
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
    // A join covers several cells of the loop but is drawn once, from its start cell.
    std::set<std::pair<int, long>> drawn;   // join starts already drawn
    auto drawCell = [&](int col, long row, const RECT& clip) {
        GetJoinStartCell(&col, &row);
        if (!drawn.insert({col, row}).second) return;
        RECT rect, visible;
        if (!GetCellRect(col, row, &rect) || rect.right <= rect.left || rect.bottom <= rect.top) return;
        if (!::IntersectRect(&visible, &rect, &clip)) return;
        Slot* slot = SlotAt(col, row);
        // The clip keeps a cell that reaches past its band from painting over the heading, and the
        // heading from painting over the body.
        int saved = ::SaveDC(dc);
        ::IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
        bool current = row == m_currentRow && col == m_currentCol;
        // Cells are always drawn unselected; only the current cell can take highlight colours.
        GetCellType(slot->cell.m_cellType)->OnDraw(dc, &rect, col, row, &slot->cell, 0, current);
        ::RestoreDC(dc, saved);
    };
    RECT body{client.left, m_headingHeight, client.right, client.bottom};
    if (::IntersectRect(&body, &body, &area)) {
        // Only the rows inside the area: a long list costs no more than a short one.
        for (long row = RowAt(body.top - m_headingHeight + m_scrollY); row < GetNumberRows(); ++row) {
            // The first row whose top is at or below the area's bottom ends the loop.
            if (m_headingHeight + RowTop(row) - m_scrollY >= body.bottom) break;
            for (int col = 0; col < m_cols; ++col) drawCell(col, row, body);
        }
    }
    // The heading is drawn after the body, in its own band at the top.
    RECT heading{client.left, 0, client.right, m_headingHeight};
    if (m_headingHeight > 0 && ::IntersectRect(&heading, &heading, &area))
        for (int col = 0; col < m_cols; ++col) drawCell(col, kHeadingRow, heading);
}

void CUGCtrl::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The size is at least 1 by 1, so an empty client still asks for a bitmap.
    LONG width = std::max<LONG>(client.right, 1), height = std::max<LONG>(client.bottom, 1);
    // One surface for every paint; it grows with the window, never shrinks.
    if (!m_bufferDC || width > m_bufferSize.cx || height > m_bufferSize.cy) {
        if (!m_bufferDC) m_bufferDC = ::CreateCompatibleDC(dc);
        HBITMAP bigger = ::CreateCompatibleBitmap(dc, std::max(width, m_bufferSize.cx), std::max(height, m_bufferSize.cy));
        if (bigger) {
            HGDIOBJ old = ::SelectObject(m_bufferDC, bigger);
            // The context's own bitmap is kept from the first swap, for the destructor to put
            // back.
            if (m_buffer) ::DeleteObject(m_buffer);
            else m_bufferOld = static_cast<HBITMAP>(old);
            m_buffer = bigger;
            m_bufferSize = SIZE{std::max(width, m_bufferSize.cx), std::max(height, m_bufferSize.cy)};
        }
    }
    const RECT& area = paint.rcPaint;
    // With a buffer the area is drawn off screen and copied in one blit; an empty area draws
    // nothing.
    if (m_buffer && !::IsRectEmpty(&area)) {
        PaintArea(m_bufferDC, area);
        ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, m_bufferDC, area.left,
                 area.top, SRCCOPY);
    } else if (!m_buffer) {
        // If no bitmap could be made, the area is drawn straight to the window.
        PaintArea(dc, area);
    }
    ::EndPaint(m_hWnd, &paint);
}

void CUGCtrl::UpdateScrollBar() {
    if (!m_hWnd) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // nMax is the last pixel of content and nPage the body height. m_scrollY is clamped so that
    // the last page fills the view: content of 1000 and a page of 300 allow 0 to 700.
    info.nMax = std::max(ContentHeight() - 1, 0);
    info.nPage = static_cast<UINT>(std::max<LONG>(client.bottom - m_headingHeight, 0));
    m_scrollY = std::clamp(m_scrollY, 0, std::max(ContentHeight() - static_cast<int>(info.nPage), 0));
    info.nPos = m_scrollY;
    // Setting the bar costs more than a row change itself: an unchanged bar
    // is left alone, a changed one is set once the changes of the current
    // message are done (once for any number of them).
    if (m_scrollBarSet && info.nMax == m_scrollBar.nMax && info.nPage == m_scrollBar.nPage &&
        info.nPos == m_scrollBar.nPos)
        return;
    m_scrollBar = info;
    m_scrollBarSet = true;
    // One kApplyScrollBar message is posted per run of changes; if posting fails, the bar is set
    // at once.
    if (!m_scrollBarPending) m_scrollBarPending = ::PostMessageW(m_hWnd, kApplyScrollBar, 0, 0) != FALSE;
    if (!m_scrollBarPending) ApplyScrollBar();
}

namespace {

SCROLLBARINFO BarLook(HWND window) {
    SCROLLBARINFO look{};
    look.cbSize = sizeof look;
    // A bar whose state cannot be read is treated as hidden.
    if (!::GetScrollBarInfo(window, OBJID_VSCROLL, &look)) look.rgstate[0] = STATE_SYSTEM_INVISIBLE;
    return look;
}

bool SameLook(const SCROLLBARINFO& a, const SCROLLBARINFO& b) {
    return ::EqualRect(&a.rcScrollBar, &b.rcScrollBar) && a.xyThumbTop == b.xyThumbTop &&
           a.xyThumbBottom == b.xyThumbBottom && std::equal(std::begin(a.rgstate), std::end(a.rgstate), b.rgstate);
}

} // namespace

void CUGCtrl::ApplyScrollBar() {
    m_scrollBarPending = false;
    if (!m_hWnd || !m_scrollBarSet) return;
    // Drawing the bar costs as much as drawing a page of rows: it is drawn
    // only when it looks different (a row more in a long list moves no
    // pixel of it), and at once, not on top of the next paint of the rows.
    SCROLLBARINFO before = BarLook(m_hWnd);
    SCROLLINFO info = m_scrollBar;
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, FALSE);
    SCROLLBARINFO after = BarLook(m_hWnd);
    bool shown = !(after.rgstate[0] & STATE_SYSTEM_INVISIBLE);
    if (shown != !(before.rgstate[0] & STATE_SYSTEM_INVISIBLE)) return;   // the frame was drawn with the bar's coming
    if (!shown || SameLook(before, after)) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The bar sits just right of the client area, in the non-client frame, so RDW_FRAME is needed
    // to redraw it.
    RECT bar{client.right, 0, client.right + ::GetSystemMetrics(SM_CXVSCROLL), client.bottom};
    ::RedrawWindow(m_hWnd, &bar, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_ERASENOW);
}

void CUGCtrl::ScrollTo(int y) {
    int old = m_scrollY;
    m_scrollY = y;
    // UpdateScrollBar clamps the wanted position, so the old and new values are compared after it.
    UpdateScrollBar();
    if (!m_hWnd || m_scrollY == old) return;
    // What stays in view moves on the screen; only the rows that come into view are drawn.
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    RECT body{client.left, m_headingHeight, client.right, client.bottom};
    // A jump of a whole body height or more leaves nothing to move. Scrolling from 0 to 40 shifts
    // the body up by 40 and invalidates the 40 pixels uncovered at its bottom.
    if (std::abs(m_scrollY - old) >= body.bottom - body.top)
        ::InvalidateRect(m_hWnd, &body, FALSE);
    else
        ::ScrollWindowEx(m_hWnd, 0, old - m_scrollY, &body, &body, nullptr, nullptr, SW_INVALIDATE);
}

void CUGCtrl::OnMouse(UINT msg, POINT point) {
    int col;
    long row;
    bool inCell = GetCellFromPoint(point.x, point.y, &col, &row);
    if (msg == WM_MOUSEMOVE) {
        // -2 marks a point outside every cell, which hides the hint.
        UpdateHint(inCell ? col : -2, inCell ? row : -2);
        if (inCell && m_rowFollowsMouse && row != kHeadingRow && row != m_currentRow) GotoCell(col, row);
        return;
    }
    if (!inCell) return;
    GetJoinStartCell(&col, &row);
    RECT rect;
    GetCellRect(col, row, &rect);
    // A double click counts as a press, like WM_LBUTTONDOWN.
    int down = msg != WM_LBUTTONUP;
    // The current cell moves before the cell type sees the click; heading clicks do not move it.
    if (down && row != kHeadingRow) GotoCell(col, row);
    const CUGCell* cell = GetCellPtr(col, row);
    // The type's answer reaches the grid's OnLClicked as processed.
    bool processed = GetCellType(cell->m_cellType)->OnLClicked(col, row, down, &rect, &point);
    OnLClicked(col, row, down, &rect, &point, processed);
}

// The default handlers do nothing: a hint shows no text, a row is left as created, and a notice
// returns TRUE.
void CUGCtrl::OnLClicked(int, long, int, RECT*, POINT*, int) {}
int CUGCtrl::OnCellTypeNotify(long, int, long, long, LONG_PTR) { return TRUE; }
void CUGCtrl::OnRowChange(long, long) {}
bool CUGCtrl::OnHint(int, long, std::wstring*) { return false; }
void CUGCtrl::OnFillRow(long) {}

LRESULT CUGCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        // PaintArea fills every pixel it paints, so skipping the erase avoids a flash of
        // background.
        return 1;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_SIZE:
        UpdateScrollBar();
        // A stretched last column changes width with the window, so everything is redrawn.
        if (m_lastColumnFills) RedrawAll();
        break;
    case WM_VSCROLL: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        ::GetScrollInfo(m_hWnd, SB_VERT, &info);
        // A line is one default row height, at least 1 pixel; a page is the bar's page size.
        int y = m_scrollY, line = std::max(m_defRowHeight, 1), page = static_cast<int>(info.nPage);
        switch (LOWORD(wParam)) {
        case SB_LINEUP: y -= line; break;
        case SB_LINEDOWN: y += line; break;
        case SB_PAGEUP: y -= page; break;
        case SB_PAGEDOWN: y += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: y = info.nTrackPos; break;
        case SB_TOP: y = 0; break;
        // ContentHeight overshoots; UpdateScrollBar's clamp, reached through ScrollTo, brings it
        // back to the last page.
        case SB_BOTTOM: y = ContentHeight(); break;
        default: return 0;
        }
        ScrollTo(y);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // Each WHEEL_DELTA of rotation scrolls three default rows: one notch up with rows of 20
        // moves 60 pixels up. The division is integer, so a delta smaller than one notch moves
        // nothing.
        ScrollTo(m_scrollY - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3 * std::max(m_defRowHeight, 1));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        OnMouse(msg, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case UGM_GETNUMBERROWS:
        // UGM_GETNUMBERROWS lets another window ask for the row count by message.
        return GetNumberRows();
    case kApplyScrollBar:
        ApplyScrollBar();
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}
