#pragma once
// A list grid: columns of fixed widths, rows of one default height (or their
// own), a top heading row (row -1) and joined cells, drawn by registered cell
// types. A program grid derives from CUGCtrl and overrides the notifications
// it acts on (set-up, clicks, cell-type notices, row change, hints).
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "UGCell.h"
#include "UGCellType.h"
#include "Wnd.h"

// Answered with the number of rows below the heading, so that another
// process (a test, an accessibility tool) can read the grid's size.
constexpr UINT UGM_GETNUMBERROWS = WM_USER + 0x600;

class CUGCtrl : public CWnd {
public:
    enum BuiltInType { UGCT_NORMAL = 0, UGCT_CHECKBOX = 1 };
    static constexpr long kHeadingRow = -1;

    CUGCtrl();
    ~CUGCtrl() override;

    // Creates the grid window as a child and runs OnSetup.
    bool CreateGrid(DWORD style, const RECT& rect, HWND parent, UINT id);

    // Layout.
    void SetNumberCols(int count);
    int GetNumberCols() const { return m_cols; }
    void SetNumberRows(long count);
    long GetNumberRows() const { return static_cast<long>(m_rows.size()) - 1; }
    void SetColWidth(int col, int width);
    int GetColWidth(int col) const;
    void SetDefRowHeight(int height) { m_defRowHeight = height; }
    void SetUniformRowHeight(bool uniform) { m_uniformRows = uniform; }
    void SetRowHeight(long row, int height);
    int GetRowHeight(long row) const;
    void SetTH_Height(int height) { m_headingHeight = height; }
    void SetSH_Width(int width) { m_sideWidth = width; }   // the side heading draws nothing here
    // Rows filled on demand: the rows SetNumberRows adds have no cells until
    // one of them is first drawn, clicked or read; OnFillRow then fills the
    // row, whose cells have just been made empty. A list of thousands of
    // rows costs only what comes into view.
    void SetFillRowsOnDemand(bool onDemand) { m_fillOnDemand = onDemand; }
    bool IsRowFilled(long row) const;
    void DeleteRow(long row);
    // Inserts count empty rows before row (at the end when row is the row count).
    void InsertRows(long row, long count);

    // Joins the rectangle of cells; the top-left cell holds the data and is drawn over all of them.
    void JoinCells(int col1, long row1, int col2, long row2);
    // The cell holding the data of (col, row): itself, or its join's top-left cell.
    void GetJoinStartCell(int* col, long* row) const;

    // Cells. Row kHeadingRow is the heading row; null outside the grid.
    CUGCell* GetCellPtr(int col, long row);
    const CUGCell* GetCellPtr(int col, long row) const;
    void QuickSetText(int col, long row, const std::wstring& text);
    std::wstring QuickGetText(int col, long row) const;
    void QuickSetNumber(int col, long row, double number);
    double QuickGetNumber(int col, long row) const;   // 0 when the cell holds none
    void QuickSetCellType(int col, long row, int type);
    void QuickSetBackColor(int col, long row, COLORREF color);

    // Fonts owned by the grid; -1 when the font cannot be made.
    int AddFont(const wchar_t* face, int height, int weight);
    HFONT GetFont(int index) const;
    HFONT GetDefaultFont() const { return m_defaultFont; }
    void SetDefFont(HFONT font) { m_defaultFont = font; }

    // Registers a cell type (not owned) and returns its index.
    int AddCellType(CUGCellType* type);
    CUGCellType* GetCellType(int index) const;

    // The rectangle of a cell (its whole join) in client coordinates.
    bool GetCellRect(int col, long row, RECT* rect) const;
    // The cell under a client point; false outside every cell.
    bool GetCellFromPoint(int x, int y, int* col, long* row) const;
    long GetCurrentRow() const { return m_currentRow; }
    int GetCurrentCol() const { return m_currentCol; }
    void GotoCell(int col, long row);
    // The current row follows the mouse pointer (a hover highlight).
    void SetRowFollowsMouse(bool follow) { m_rowFollowsMouse = follow; }
    bool HighlightsCurrentCell() const { return m_highlightCurrent; }
    void SetHighlightCurrentCell(bool highlight) { m_highlightCurrent = highlight; }
    // Tooltips from OnHint; the tooltip window is made when the pointer first moves over the grid.
    void UseHints(bool use);
    // The last column with a width reaches the grid's right edge, so a row's
    // colours (its highlight) run across the whole grid.
    void SetLastColumnFills(bool fills) { m_lastColumnFills = fills; }

    void RedrawCell(int col, long row);
    void RedrawAll();
    // Repaints the rows from row down to the bottom of the view.
    void RedrawRowsFrom(long row);
    // Draws every visible cell onto dc (client coordinates).
    void PaintTo(HDC dc);
    // Draws the cells that meet area (client coordinates), clipped to it.
    void PaintArea(HDC dc, const RECT& area);
    // A memory device context the cell types draw their bitmaps from; it
    // belongs to the grid (select a bitmap in and the old one back out).
    HDC SourceDC();

    // Notifications.
    virtual void OnSetup() {}
    virtual void OnLClicked(int col, long row, int updn, RECT* rect, POINT* point, int processed);
    virtual int OnCellTypeNotify(long id, int col, long row, long msg, LONG_PTR param);
    virtual void OnRowChange(long oldRow, long newRow);
    // Fills text with the tooltip of the cell; false shows none.
    virtual bool OnHint(int col, long row, std::wstring* text);
    // A row of a grid filled on demand is needed (its cells are empty).
    virtual void OnFillRow(long row);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    struct Slot {
        CUGCell cell;
        int spanCols = 1, spanRows = 1;   // at a join's top-left cell
        int toStartCol = 0, toStartRow = 0;   // from a joined cell to its top-left one
    };
    const Slot* SlotAt(int col, long row) const;
    Slot* SlotAt(int col, long row);
    void FillRow(long row);
    int RowTop(long row) const;   // content coordinates, heading excluded
    long RowAt(int contentY) const;   // the row at a content coordinate (may be past the last)
    int LastColumnWithWidth() const;
    void OnPaint();
    int ContentHeight() const;
    void UpdateScrollBar();
    void ApplyScrollBar();
    static constexpr UINT kApplyScrollBar = WM_USER + 0x601;   // posted to itself
    void ScrollTo(int y);
    void OnMouse(UINT msg, POINT point);
    void MakeTooltip();
    void UpdateHint(int col, long row);

    int m_cols = 0;
    // [0] is the heading row; a row without cells is still to be filled.
    std::vector<std::vector<Slot>> m_rows;
    bool m_fillOnDemand = false;
    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;            // per data row, when not uniform
    int m_defRowHeight = 20;
    bool m_uniformRows = true;
    int m_headingHeight = 20;
    int m_sideWidth = 0;
    int m_scrollY = 0;
    long m_currentRow = -1;
    int m_currentCol = -1;
    bool m_rowFollowsMouse = false;
    bool m_highlightCurrent = false;
    HFONT m_defaultFont;
    std::vector<HFONT> m_fonts;
    std::vector<CUGCellType*> m_types;
    CUGCellType m_normalType;
    CUGCheckBoxType m_checkBoxType;
    bool m_lastColumnFills = false;
    SCROLLINFO m_scrollBar{};   // as last set
    bool m_scrollBarSet = false;
    bool m_scrollBarPending = false;   // set here, not yet on the window
    // The one off-screen surface the grid paints on, kept between paints.
    HDC m_bufferDC = nullptr;
    HBITMAP m_buffer = nullptr, m_bufferOld = nullptr;
    SIZE m_bufferSize{0, 0};
    HDC m_sourceDC = nullptr;
    bool m_useHints = false;
    HWND m_tooltip = nullptr;
    int m_hintCol = -2;
    long m_hintRow = -2;
    std::wstring m_hintText;
};
