/*
 * Draws a cell's number as a thin progress band. ValueOf turns the number into a whole percentage,
 * TextOf picks the label and BandOf places the band near the cell's bottom. OnDraw fills the done
 * and remaining parts, and each part shows its share of the label. GetBestSize measures the same
 * label that OnDraw draws.
 */
#include "CUGProgressType_VQ.h"

#include <algorithm>
#include <cwchar>

// A cell without a number counts as 0. Other numbers are clamped, then truncated: 42.9 gives 42
// and 150 gives 100.
int CUGProgressType_VQ::ValueOf(const CUGCell& cell) {
    double number = 0;
    if (!cell.GetNumber(&number)) return 0;
    return static_cast<int>(std::clamp(number, 0.0, 100.0));
}

std::wstring CUGProgressType_VQ::TextOf(const CUGCell& cell) {
    if ((cell.GetPropertyFlags() & CUGCell::kTextSet) && cell.GetDataType() == CUGCell::kText) return cell.GetText();
    wchar_t text[32];
    swprintf(text, 32, L" %ld %%", static_cast<long>(ValueOf(cell)));
    return text;
}

void CUGProgressType_VQ::BandOf(const RECT& cell, int* top, int* bottom) {
    int height = cell.bottom - cell.top;
    // For a cell from row 0 to 24: t = 20, a = 24 and b = 24 - 2 - 4 = 18, so the band covers rows
    // 18 to 24. The min and max keep top above bottom when a passes b.
    int t = cell.top + static_cast<int>(height / 1.2);
    int a = t + 4;
    int b = cell.bottom - (cell.bottom - t) / 2 - 4;
    *top = std::min(a, b);
    *bottom = std::max(a, b);
}

void CUGProgressType_VQ::OnDraw(HDC dc, RECT* rect, int, long, CUGCell* cell, int, int) {
    int value = ValueOf(*cell);
    std::wstring text = TextOf(*cell);
    int saved = ::SaveDC(dc);
    ::SelectObject(dc, FontOf(cell));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // The label's position comes once from the whole cell, so both parts draw it at the same place
    // and it reads as one string across the colour change.
    int align = cell->m_alignment;
    int x = (align & UG_ALIGNCENTER)  ? rect->left + (rect->right - rect->left - extent.cx) / 2
            : (align & UG_ALIGNRIGHT) ? rect->right - extent.cx - 3
                                      : rect->left + 3;
    int y = (align & UG_ALIGNVCENTER)  ? rect->top + (rect->bottom - rect->top - extent.cy) / 2
            : (align & UG_ALIGNBOTTOM) ? rect->bottom - extent.cy - 1
                                       : rect->top + 1;

    DrawBackground(dc, rect, cell->m_backColor);
    int top, bottom;
    BandOf(*rect, &top, &bottom);
    int doneRight = rect->left + (rect->right - rect->left) * value / 100;
    bool failed = (cell->m_cellTypeEx & kFailed) != 0;
    // Each part is filled and gets the part of the text that falls inside it.
    RECT done{rect->left, top, doneRight, bottom};
    ::SetBkColor(dc, failed ? kFailedDoneColor : kDoneColor);
    ::SetTextColor(dc, cell->m_hTextColor);
    ::ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &done, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // At 100 the remaining part would be empty, so it is not drawn.
    if (value < 100) {
        RECT rest{doneRight, top, rect->right, bottom};
        ::SetBkColor(dc, failed ? kFailedRestColor : kRestColor);
        ::SetTextColor(dc, cell->m_textColor);
        ::ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &rest, text.c_str(), static_cast<UINT>(text.size()),
                      nullptr);
    }
    ::RestoreDC(dc, saved);
}

void CUGProgressType_VQ::GetBestSize(HDC dc, SIZE* size, CUGCell* cell) {
    CUGCell measured = *cell;
    measured.SetText(TextOf(*cell));
    CUGCellType::GetBestSize(dc, size, &measured);
}
