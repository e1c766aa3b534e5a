#include "Pictures.h"
#include "PngButton.h"

void SetButtonStrip(CPngButton& button, const wchar_t* path) {
    if (auto strip = SharedPicture(path)) button.ShareImage(strip);
}

bool PaintBackground(HDC dc, Gdiplus::Bitmap* picture) {
    if (!picture) return false;
    Gdiplus::Graphics graphics(dc);
    graphics.DrawImage(picture, 0, 0, picture->GetWidth(), picture->GetHeight());
    return true;
}

void DragWindow(HWND window) {
    ::ReleaseCapture();
    ::SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}
