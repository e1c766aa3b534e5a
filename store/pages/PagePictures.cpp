/*
 * Reads page pictures with GDI+ and shows them in static controls, turning each into a GDI bitmap
 * drawn over white.
 */
#include "PagePictures.h"

std::unique_ptr<Gdiplus::Bitmap> LoadPagePicture(const wchar_t* path) {
    if (!GdiPlus::Start()) return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path));
    // A bitmap created with an error status is dropped, so callers get either null or a usable
    // picture.
    if (bitmap && bitmap->GetLastStatus() != Gdiplus::Ok) bitmap.reset();
    return bitmap;
}

void SetStaticPicture(HWND control, const wchar_t* path, int x, int y, int width, int height) {
    if (auto picture = LoadPagePicture(path)) {
        HBITMAP bitmap = nullptr;
        if (picture->GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &bitmap) == Gdiplus::Ok) {
            auto old = reinterpret_cast<HGDIOBJ>(
                SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
            if (old) DeleteObject(old);
        }
    }
    // The control is placed even when the picture fails to load.
    MoveWindow(control, x, y, width, height, TRUE);
}
