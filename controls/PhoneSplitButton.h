#pragma once
// A split button without a drop-down menu. The owning dialog creates it
// owner-drawn; it draws the split look itself (a push button face, the label
// on the left, a separator and the drop-down arrow on the right), the same on
// systems whose buttons have no split style. The arrow opens nothing: a press
// there is no click.
#include "Controls.h"

class PhoneSplitButton : public CSplitButton {
public:
    // The width of the arrow part at the right edge of a button this wide.
    static int ArrowWidth(int buttonWidth);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DrawItem(const DRAWITEMSTRUCT& item) const;

private:
    bool InArrow(LPARAM point) const;
};
