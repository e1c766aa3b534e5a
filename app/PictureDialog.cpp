#include "PictureDialog.h"
#include "PictureHelpers.h"

void PictureDialog::CentreOnWorkArea(int width, int height) {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(m_hWnd, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER);
}

LRESULT PictureDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT painted = 0;
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { Paint(dc); }, &painted)) return painted;
    switch (msg) {
    case WM_NCHITTEST:
        if (m_dragAnywhere) {
            LRESULT hit = CDialogEx::WindowProc(msg, wParam, lParam);
            return hit == HTCLIENT ? HTCAPTION : hit;
        }
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
