/*
 * Gives buttons shared picture strips and starts window drags from background presses.
 */
#include "Pictures.h"
#include "PngButton.h"

void SetButtonStrip(CPngButton& button, const wchar_t* path) {
    if (auto strip = SharedPicture(path)) button.ShareImage(strip);
}

void DragWindow(HWND window) {
    ::ReleaseCapture();
    ::SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}
