#include "Pictures.h"
#include "PngButton.h"

std::unique_ptr<Gdiplus::Bitmap> LoadPicture(const wchar_t* path) {
    GdiPlus::Start();
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path));
    if (bitmap && bitmap->GetLastStatus() != Gdiplus::Ok) bitmap.reset();
    return bitmap;
}

void SetButtonStrip(CPngButton& button, const wchar_t* path) {
    if (auto strip = LoadPicture(path)) button.SetImage(strip.get());
}
