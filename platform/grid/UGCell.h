#pragma once
// The data and look of one grid cell. A cell holds a text or a number (the
// number also gives its text), colours, a font, an optional bitmap, its
// alignment and the index of the cell type that draws it.
#include <windows.h>

#include <string>

enum UGAlign : int {
    UG_ALIGNLEFT = 1,
    UG_ALIGNRIGHT = 2,
    UG_ALIGNCENTER = 4,
    UG_ALIGNTOP = 8,
    UG_ALIGNBOTTOM = 16,
    UG_ALIGNVCENTER = 32,
};

class CUGCell {
public:
    enum DataType { kEmpty = 0, kNumber = 1, kText = 2 };
    static constexpr long kTextSet = 0x40;   // property flag: the cell has a text of its own

    void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return m_text; }
    void SetNumber(double number);
    // The number, or the text read as a number; false when there is neither.
    bool GetNumber(double* number) const;
    int GetDataType() const { return m_dataType; }
    long GetPropertyFlags() const { return m_flags; }
    void ClearData();

    int m_alignment = UG_ALIGNLEFT | UG_ALIGNVCENTER;
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_backColor = RGB(255, 255, 255);
    COLORREF m_hTextColor = RGB(255, 255, 255);
    COLORREF m_hBackColor = RGB(51, 153, 255);
    HFONT m_font = nullptr;      // null: the grid's default font; not owned
    HBITMAP m_bitmap = nullptr;  // drawn before the text; not owned
    int m_cellType = 0;          // index returned by CUGCtrl::AddCellType; 0 plain text
    long m_cellTypeEx = 0;

private:
    std::wstring m_text;
    double m_number = 0;
    int m_dataType = kEmpty;
    long m_flags = 0;
};
