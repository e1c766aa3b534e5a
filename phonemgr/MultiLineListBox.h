#pragma once
// An owner-drawn list box whose items carry their own background colours
// (selected and normal). The list keeps the items' data itself, so nothing
// is left behind when items go.
#include <string>
#include <vector>
#include "Controls.h"

class CMultiLineListBox : public CWnd {
public:
    static constexpr int kItemHeight = 35;

    void AddItem(const std::wstring& text, COLORREF selectedBack, COLORREF normalBack = RGB(255, 255, 255));
    void ResetContent();
    int Count() const { return static_cast<int>(m_items.size()); }
    int CurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    void SetCurSel(int index) const { SendMessage(LB_SETCURSEL, index); }
    std::wstring ItemText(int index) const;
    void SetTextColor(COLORREF color) { m_textColor = color; }
    void SetFont(HFONT font) { m_font = font; }

protected:
    bool OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    struct Item {
        std::wstring text;
        COLORREF selectedBack, normalBack;
    };
    void Draw(const DRAWITEMSTRUCT& item) const;

    std::vector<Item> m_items;
    COLORREF m_textColor = RGB(50, 50, 50);
    HFONT m_font = nullptr;
};
