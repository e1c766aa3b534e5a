/*
 * Places the dialog centred on its owner and routes its messages, so that self-painting comes
 * first and presses on the client area drag the window.
 */
#include "PictureDialog.h"
#include "PictureHelpers.h"
#include "WindowBackground.h"
#include "WindowPlace.h"

void PictureDialog::CentreOnOwner(int width, int height) {
    PlaceCentred(m_hWnd, m_parent ? m_parent->m_hWnd : nullptr, width, height);
}

LRESULT PictureDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT painted = 0;
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { Paint(dc); }, &painted)) return painted;
    switch (msg) {
    case WM_NCHITTEST:
        if (m_dragAnywhere) {
            LRESULT hit = CDialogEx::WindowProc(msg, wParam, lParam);
            // A client-area hit reported as the caption makes a drag move the window; borders keep
            // their own codes.
            return hit == HTCLIENT ? HTCAPTION : hit;
        }
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
