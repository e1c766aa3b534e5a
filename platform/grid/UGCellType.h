#pragma once
// Cell types draw cells, measure them and take clicks in them. A grid
// registers a type (CUGCtrl::AddCellType) and cells name it by index; the
// type itself is owned by whoever registered it. The base type draws the
// cell's background, its bitmap and its text.
#include <windows.h>

#include "UGCell.h"

class CUGCtrl;

class CUGCellType {
public:
    virtual ~CUGCellType() = default;

    virtual const wchar_t* GetName() { return L"Normal"; }
    virtual void OnDraw(HDC dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current);
    // Width and height the cell's content needs.
    virtual void GetBestSize(HDC dc, SIZE* size, CUGCell* cell);
    // A left button press (updn true) or release in a cell of this type;
    // true when the type has handled it.
    virtual bool OnLClicked(int col, long row, int updn, RECT* rect, POINT* point);

    CUGCtrl* m_ctrl = nullptr;   // set on registration
    int m_ID = -1;               // index in the grid
    bool m_useThemes = false;    // visual themes are not drawn by this kit

protected:
    // The colours of a cell as drawn: highlight colours when it is selected
    // or is the current cell of a grid that highlights it.
    bool Highlighted(int selected, int current) const;
    void DrawBackground(HDC dc, const RECT* rect, COLORREF color);
    // The cell's bitmap at the left of the rectangle; returns its width.
    int DrawBitmap(HDC dc, const RECT* rect, const CUGCell* cell);
    void DrawText(HDC dc, const RECT* rect, const std::wstring& text, int alignment);
    HFONT FontOf(const CUGCell* cell) const;
    // The grid's source context for bitmaps; a new one (*own true, to delete)
    // when the type belongs to no grid.
    HDC SourceDC(HDC dc, bool* own) const;
};

// A check box: the cell's number is 1 when ticked, 0 when not; a release over
// the cell toggles it and tells the grid (notice kCheckChanged, the new value).
class CUGCheckBoxType : public CUGCellType {
public:
    enum { kCheckChanged = 50 };
    const wchar_t* GetName() override { return L"CheckBox"; }
    void OnDraw(HDC dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current) override;
    bool OnLClicked(int col, long row, int updn, RECT* rect, POINT* point) override;
    static constexpr int kBoxSize = 13;
};

// The cell's bitmap centred, its white pixels left out.
class CUGTransparentBMPType : public CUGCellType {
public:
    const wchar_t* GetName() override { return L"Transparent Bitmap"; }
    void OnDraw(HDC dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current) override;
    static constexpr COLORREF kTransparent = RGB(255, 255, 255);
};

// A push button with the cell's text. Down, up and click go to the grid's
// OnCellTypeNotify with the notices below.
class CUGButtonType : public CUGCellType {
public:
    enum Notice { kClick = 1, kButtonDown = 2, kButtonUp = 3 };
    static constexpr int kNoClickStyle = 32;   // a style that reports no clicks

    const wchar_t* GetName() override { return L"Button"; }
    void OnDraw(HDC dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current) override;
    bool OnLClicked(int col, long row, int updn, RECT* rect, POINT* point) override;
    void SetButtonStyle(int style) { m_btnStyle = style; }
    bool IsDown() const { return m_btnDown; }

protected:
    void Notify(int col, long row, Notice notice);
    // Handles a press or release over the area that acts as the button.
    void Press(int col, long row, bool down, const RECT& area);

    bool m_btnDown = false;   // belongs to the type, not to one cell
    int m_btnCol = -1;
    long m_btnRow = -1;
    RECT m_btnDownRect{};
    int m_btnStyle = 0;
};
