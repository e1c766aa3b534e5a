// Layout, joined cells and the check box of the grid, without a window.
#include <gtest/gtest.h>

#include <vector>

#include "UGCtrl.h"

namespace {

class Grid : public CUGCtrl {
public:
    Grid() {
        SetNumberCols(3);
        SetColWidth(0, 10);
        SetColWidth(1, 40);
        SetColWidth(2, 30);
        SetDefRowHeight(25);
        SetTH_Height(20);
        SetNumberRows(6);
    }
    int OnCellTypeNotify(long id, int col, long row, long msg, LONG_PTR param) override {
        notices.push_back({id, col, row, msg, param});
        return TRUE;
    }
    void OnRowChange(long oldRow, long newRow) override { rowChanges.push_back({oldRow, newRow}); }
    struct Notice {
        long id;
        int col;
        long row;
        long msg;
        LONG_PTR param;
    };
    std::vector<Notice> notices;
    std::vector<std::pair<long, long>> rowChanges;
};

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

TEST(Grid, JoinedCellsShareOneRectangleAndOneCellOfData) {
    Grid grid;
    for (long row : {0L, 2L, 4L}) grid.JoinCells(1, row, 1, row + 1);
    grid.QuickSetText(1, 2, L"second task");

    RECT upper, lower;
    ASSERT_TRUE(grid.GetCellRect(1, 2, &upper));
    ASSERT_TRUE(grid.GetCellRect(1, 3, &lower));
    EXPECT_TRUE(SameRect(upper, RECT{10, 20 + 50, 50, 20 + 100}));
    EXPECT_TRUE(SameRect(upper, lower));
    int col = 1;
    long row = 3;
    grid.GetJoinStartCell(&col, &row);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(grid.QuickGetText(col, row), L"second task");

    // Points map to cells below the heading row; outside every column is no cell.
    EXPECT_TRUE(grid.GetCellFromPoint(15, 20 + 80, &col, &row));
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 3);
    EXPECT_TRUE(grid.GetCellFromPoint(5, 10, &col, &row));
    EXPECT_EQ(row, CUGCtrl::kHeadingRow);
    EXPECT_FALSE(grid.GetCellFromPoint(85, 30, &col, &row));
    EXPECT_FALSE(grid.GetCellFromPoint(15, 20 + 6 * 25 + 1, &col, &row));

    // Deleting a pair keeps the joins of the pairs after it.
    grid.DeleteRow(0);
    grid.DeleteRow(0);
    EXPECT_EQ(grid.GetNumberRows(), 4);
    ASSERT_TRUE(grid.GetCellRect(1, 1, &lower));
    EXPECT_TRUE(SameRect(lower, RECT{10, 20, 50, 70}));
    EXPECT_EQ(grid.QuickGetText(1, 0), L"second task");

    // Inserting a pair before it moves it down whole, the current row with it.
    grid.GotoCell(1, 1);
    grid.InsertRows(0, 2);
    grid.JoinCells(1, 0, 1, 1);
    grid.QuickSetText(1, 0, L"new task");
    EXPECT_EQ(grid.GetNumberRows(), 6);
    EXPECT_EQ(grid.GetCurrentRow(), 3);
    EXPECT_EQ(grid.QuickGetText(1, 2), L"second task");
    ASSERT_TRUE(grid.GetCellRect(1, 3, &lower));
    EXPECT_TRUE(SameRect(lower, RECT{10, 20 + 50, 50, 20 + 100}));
    EXPECT_EQ(grid.QuickGetText(1, 0), L"new task");
    // Rows can be added at the end, not past it.
    grid.InsertRows(6, 1);
    grid.InsertRows(8, 1);
    EXPECT_EQ(grid.GetNumberRows(), 7);
    // Deleting the current row leaves none current; rows after it keep theirs.
    grid.DeleteRow(3);
    EXPECT_EQ(grid.GetCurrentRow(), -1);
}

TEST(Grid, CheckBoxTogglesOnReleaseAndTellsTheGrid) {
    Grid grid;
    grid.QuickSetCellType(0, 1, CUGCtrl::UGCT_CHECKBOX);
    CUGCellType* box = grid.GetCellType(CUGCtrl::UGCT_CHECKBOX);
    RECT rect;
    grid.GetCellRect(0, 1, &rect);
    POINT point{rect.left + 2, rect.top + 2};
    box->OnLClicked(0, 1, TRUE, &rect, &point);
    EXPECT_EQ(grid.QuickGetNumber(0, 1), 0);
    box->OnLClicked(0, 1, FALSE, &rect, &point);
    EXPECT_EQ(grid.QuickGetNumber(0, 1), 1);
    box->OnLClicked(0, 1, FALSE, &rect, &point);
    EXPECT_EQ(grid.QuickGetNumber(0, 1), 0);
    ASSERT_EQ(grid.notices.size(), 2u);
    EXPECT_EQ(grid.notices[0].msg, CUGCheckBoxType::kCheckChanged);
    EXPECT_EQ(grid.notices[0].param, 1);
    EXPECT_EQ(grid.notices[1].param, 0);

    grid.GotoCell(0, 1);
    grid.GotoCell(2, 1);   // same row: no change
    grid.GotoCell(2, 4);
    EXPECT_EQ(grid.rowChanges, (std::vector<std::pair<long, long>>{{-1, 1}, {1, 4}}));
}

// A long grid whose row pairs are filled when first needed, as a list of
// thousands of records fills only what it shows.
class PairGrid : public CUGCtrl {
public:
    PairGrid() {
        SetFillRowsOnDemand(true);
        SetNumberCols(2);
        SetNumberRows(20000);
    }
    void OnFillRow(long row) override {
        long top = row - row % 2;
        if (!IsRowFilled(top) || !IsRowFilled(top + 1)) filled.push_back(top);   // the other row is filled below
        JoinCells(0, top, 0, top + 1);
        QuickSetText(1, top, L"pair " + std::to_wstring(top / 2));
    }
    std::vector<long> filled;
};

TEST(Grid, RowsFilledOnDemandAreFilledOnceWhenFirstNeeded) {
    PairGrid grid;
    EXPECT_FALSE(grid.IsRowFilled(5001));
    // Reading a cell fills its row pair, once; the rows around stay unfilled.
    EXPECT_EQ(grid.QuickGetText(1, 5000), L"pair 2500");
    int col = 0;
    long row = 5001;
    grid.GetJoinStartCell(&col, &row);
    EXPECT_EQ(row, 5000);
    EXPECT_EQ(grid.filled, std::vector<long>{5000});
    EXPECT_FALSE(grid.IsRowFilled(4999));
    EXPECT_FALSE(grid.IsRowFilled(5002));
    // Rows inserted are filled by whoever inserts them; the others keep their place.
    grid.InsertRows(0, 2);
    EXPECT_TRUE(grid.IsRowFilled(0));
    EXPECT_EQ(grid.QuickGetText(1, 5002), L"pair 2500");
    EXPECT_EQ(grid.filled.size(), 1u);
}

TEST(Grid, ACellsNumberAndTextFollowEachOther) {
    CUGCell cell;
    double number = -1;
    EXPECT_FALSE(cell.GetNumber(&number));
    cell.SetNumber(37);
    EXPECT_EQ(cell.GetText(), L"37");
    EXPECT_EQ(cell.GetDataType(), CUGCell::kNumber);
    cell.SetText(L" 12 %");
    EXPECT_TRUE(cell.GetNumber(&number));
    EXPECT_EQ(number, 12);
    EXPECT_TRUE(cell.GetPropertyFlags() & CUGCell::kTextSet);
    cell.SetText(L"已暂停");
    EXPECT_FALSE(cell.GetNumber(&number));
}

// A 32-bit picture of the given size, all red but for a white top-left pixel.
HBITMAP RedPictureWithWhiteCorner(int size) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, size, -size, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP picture = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<DWORD*>(bits);
    for (int i = 0; i < size * size; ++i) pixels[i] = 0x00FF0000;   // red, as stored
    pixels[0] = 0x00FFFFFF;
    return picture;
}

TEST(Grid, APicturesWhitePixelsShowTheCellBackgroundAndNothingBeyondTheCell) {
    const COLORREF green = RGB(0, 255, 0), white = RGB(255, 255, 255), blue = RGB(0, 0, 255), red = RGB(255, 0, 0);
    struct Case {
        COLORREF back;
        int pictureSize;
        POINT whitePixel;      // where the picture's white pixel lands
        COLORREF whiteShows;   // what shows there
    } cases[] = {
        {white, 4, {5, 5}, white},   // inside the cell {2,2,12,12}
        {blue, 4, {5, 5}, blue},
        {white, 14, {0, 0}, green},   // larger than the cell: outside it the canvas stays
    };
    for (const Case& c : cases) {
        HDC dc = ::CreateCompatibleDC(nullptr);
        HBITMAP canvas = RedPictureWithWhiteCorner(20);
        HGDIOBJ old = ::SelectObject(dc, canvas);
        RECT all{0, 0, 20, 20};
        HBRUSH fill = ::CreateSolidBrush(green);
        ::FillRect(dc, &all, fill);
        ::DeleteObject(fill);
        CUGCell cell;
        cell.m_backColor = c.back;
        cell.m_bitmap = RedPictureWithWhiteCorner(c.pictureSize);
        RECT rect{2, 2, 12, 12};
        CUGTransparentBMPType type;
        type.OnDraw(dc, &rect, 0, 0, &cell, 0, 0);
        EXPECT_EQ(::GetPixel(dc, c.whitePixel.x, c.whitePixel.y), c.whiteShows) << c.pictureSize;
        EXPECT_EQ(::GetPixel(dc, c.whitePixel.x + 1, c.whitePixel.y + 1), red) << c.pictureSize;
        EXPECT_EQ(::GetPixel(dc, 19, 19), green);
        ::SelectObject(dc, old);
        ::DeleteObject(canvas);
        ::DeleteObject(cell.m_bitmap);
        ::DeleteDC(dc);
    }
}

} // namespace
