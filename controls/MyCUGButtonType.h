#pragma once
// A picture button inside a list cell: draws its normal or pressed picture at
// an offset in the cell and reports button-down, button-up and click for the
// cell to its grid (OnCellTypeNotify with the kit's button notices).
#include "GdiPlus.h"
#include "UGCellType.h"

class MyCUGButtonType : public CUGButtonType {
public:
    // The pictures stay the caller's.
    void SetImages(Gdiplus::Bitmap* normal, Gdiplus::Bitmap* pressed, int xOffset, int yOffset);

    // Presses and releases count only over the picture; always handled.
    bool OnLClicked(int col, long row, int updn, RECT* rect, POINT* point) override;
    // The cell's background, then the picture of the state.
    void OnDraw(HDC dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current) override;

private:
    Gdiplus::Bitmap* m_normal = nullptr;
    Gdiplus::Bitmap* m_pressed = nullptr;
    int m_xOffset = 0, m_yOffset = 0;
};
