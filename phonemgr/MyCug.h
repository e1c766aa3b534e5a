#pragma once
// The base of the phone manager's grids: a check box in column 1 of every
// row, the row colours that follow the current row, the bitmaps the grid
// owns, and a button release acted on once the grid has finished the click.
#include <windows.h>
#include <vector>
#include "UGCtrl.h"
#include "WindowMessages.h"

class MyCug : public CUGCtrl {
public:
    static constexpr int kCheckCol = 1;

    ~MyCug() override;
    void CheckAll() { SetAllTicks(true); }
    void UncheckAll() { SetAllTicks(false); }
    bool IsTicked(long row) const { return QuickGetNumber(kCheckCol, row) != 0; }
    void SetTick(long row, bool tick);
    long TickedCount() const;

    void OnRowChange(long oldRow, long newRow) override;

protected:
    // A release over the button of (col, row); the row may be deleted here.
    virtual void OnButtonReleased(int col, long row) {}
    // Posts the release to the grid when the type is one of the grid's buttons.
    int OnCellTypeNotify(long id, int col, long row, long msg, LONG_PTR param) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void PaintRow(long row, COLORREF color);
    // One bitmap per row, owned by the grid.
    void ResetBitmaps(size_t count);
    void RemoveRow(long row);
    std::vector<int> m_buttonTypes;   // indexes of the grid's button types
    std::vector<HBITMAP> m_bitmaps;
    COLORREF m_rowColor = RGB(233, 243, 251);
    COLORREF m_currentColor = RGB(233, 243, 251);

private:
    void SetAllTicks(bool tick);
};

// The colour every data cell of the app grids starts with.
constexpr COLORREF kAppRowColor = RGB(233, 243, 251);
