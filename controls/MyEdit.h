#pragma once
// Edit boxes for the picture-drawn windows.
#include "Controls.h"

// A single-line edit whose text line sits centred in a taller box, 6 pixels
// in from the left border, without a caret.
class CMyEdit : public CEdit {
public:
    // A framed box: a one-pixel border of that colour, and the bands around
    // the line in the box's own background (the colour its parent gives
    // its text), so the box reads as one field; it is typed in, so it keeps
    // its caret. Call once its font is set.
    void SetFrame(COLORREF border, COLORREF background);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void CalcFrame(RECT* proposed);
    void PaintFrame();
    void PaintBands();
    RECT m_topBand{}, m_bottomBand{}, m_leftBand{};   // window coordinates
    bool m_framed = false;
    COLORREF m_border = 0, m_background = 0;
};

// An edit drawn over its parent's picture: no background of its own unless
// one is set; what lies under it is repainted after every change.
class CEditTrans : public CEdit {
public:
    ~CEditTrans() override;
    void SetTextColor(COLORREF color) { m_textColor = color; }
    // kTransparent (the default) for no background of its own.
    static constexpr COLORREF kTransparent = static_cast<COLORREF>(-1);
    void SetBackColor(COLORREF color) { m_backColor = color; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void RepaintUnder();
    COLORREF m_textColor = 0;
    COLORREF m_backColor = kTransparent;
    HBRUSH m_brush = nullptr;
};
