#include "WindowBackground.h"

bool PaintPicture(HDC dc, Gdiplus::Bitmap* picture) {
    if (!picture) return false;
    return PaintPicture(dc, picture, static_cast<int>(picture->GetWidth()), static_cast<int>(picture->GetHeight()));
}

bool PaintPicture(HDC dc, Gdiplus::Bitmap* picture, int width, int height) {
    if (!picture) return false;
    Gdiplus::Graphics graphics(dc);
    graphics.DrawImage(picture, 0, 0, width, height);
    return true;
}

void FillClient(HWND window, HDC dc, HBRUSH brush) {
    RECT client{};
    ::GetClientRect(window, &client);
    ::FillRect(dc, &client, brush);
}

bool HandleSelfPaint(HWND window, UINT msg, WPARAM wParam, const std::function<void(HDC)>& paint, LRESULT* result) {
    switch (msg) {
    case WM_ERASEBKGND:
        *result = TRUE;
        return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        paint(dc);
        ::EndPaint(window, &ps);
        *result = 0;
        return true;
    }
    case WM_PRINTCLIENT:
        paint(reinterpret_cast<HDC>(wParam));
        *result = 0;
        return true;
    }
    return false;
}
