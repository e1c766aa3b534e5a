#pragma once
// A frameless dialog painted from pictures: it draws itself in Paint only
// (no background erasing), lets its picture buttons draw over it
// (WM_PRINTCLIENT), and may be dragged by any point of its client area.
#include "Dialog.h"

class PictureDialog : public CDialogEx {
public:
    using CDialogEx::CDialogEx;

protected:
    virtual void Paint(HDC dc) = 0;
    // Sizes the dialog and centres it on its owner.
    void CentreOnOwner(int width, int height);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    bool m_dragAnywhere = true;
};
