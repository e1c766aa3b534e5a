#pragma once
// A picture button inside a list cell: draws its normal or pressed picture at
// an offset in the cell and reports button-down, button-up and click for the
// cell to the grid. It holds no grid of its own; the grid calls OnLClicked
// and OnDraw and receives the notices through the callbacks.
#include <functional>
#include "GdiPlus.h"

class MyCUGButtonType {
public:
    enum Notice { Click = 1, ButtonDown = 2, ButtonUp = 3 };
    static constexpr int kNoClickStyle = 32;   // a button style that reports no clicks

    // notify(notice, column, row); redraw(column, row) repaints a cell at once.
    void SetCallbacks(std::function<void(int, int, long)> notify, std::function<void(int, long)> redraw) {
        m_notify = std::move(notify);
        m_redraw = std::move(redraw);
    }
    // The pictures stay the caller's.
    void SetImages(Gdiplus::Bitmap* normal, Gdiplus::Bitmap* pressed, int xOffset, int yOffset);
    void SetButtonStyle(int style) { m_style = style; }
    bool IsDown() const { return m_down; }

    // A left button press (down) or release in a cell; always handled.
    bool OnLClicked(int column, long row, bool down, const RECT& cell, POINT point);
    // Draws the cell: its background colour, then the picture of the state.
    void OnDraw(HDC dc, const RECT& cell, COLORREF background);

private:
    Gdiplus::Bitmap* m_normal = nullptr;
    Gdiplus::Bitmap* m_pressed = nullptr;
    int m_xOffset = 0, m_yOffset = 0;
    int m_style = 0;
    bool m_down = false;   // belongs to the cell type, not to one cell
    int m_downColumn = -1;
    long m_downRow = -1;
    RECT m_downRect{};
    std::function<void(int, int, long)> m_notify;
    std::function<void(int, long)> m_redraw;
};
