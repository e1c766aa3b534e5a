#pragma once
// The download list's progress cell: a thin bar near the bottom of the cell,
// its done part blue and the rest light grey, for the cell's number taken as
// a percentage (clamped to 0..100). A cell whose task failed (its extended
// style has kFailed) draws its bar in reds, so that what a failed task kept
// never reads as a finished download.
#include <string>

#include "UGCellType.h"

class CUGProgressType_VQ : public CUGCellType {
public:
    static constexpr COLORREF kDoneColor = RGB(0, 102, 204);
    static constexpr COLORREF kRestColor = RGB(211, 211, 211);
    static constexpr long kFailed = 1;   // CUGCell::m_cellTypeEx
    static constexpr COLORREF kFailedDoneColor = RGB(217, 83, 79);
    static constexpr COLORREF kFailedRestColor = RGB(245, 205, 203);

    const wchar_t* GetName() override { return L"Progress Bar"; }
    void OnDraw(HDC dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current) override;
    void GetBestSize(HDC dc, SIZE* size, CUGCell* cell) override;

    static int ValueOf(const CUGCell& cell);
    // The cell's own text, or " <value> %".
    static std::wstring TextOf(const CUGCell& cell);
    // The bar's rows inside a cell rectangle: [top, bottom).
    static void BandOf(const RECT& cell, int* top, int* bottom);
};
