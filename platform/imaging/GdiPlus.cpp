#include "GdiPlus.h"

#include "CxImageCodecs.h"
#include "SysCompat.h"

namespace {
ULONG_PTR g_token = 0;
bool g_started = false;
}

bool GdiPlus::Start() {
    if (g_started) return true;
    Gdiplus::GdiplusStartupInput input;   // version 1, no debug callback
    g_started = Gdiplus::GdiplusStartup(&g_token, &input, nullptr) == Gdiplus::Ok;
    return g_started;
}

void GdiPlus::Stop() {
    if (!g_started) return;
    Gdiplus::GdiplusShutdown(g_token);
    g_started = false;
}

namespace {

// PNG, which nearly every picture of the program is, is decoded straight into
// the bitmap's memory: GDI+ would start its codec service for it (about 70 ms
// at a program's first picture).
std::unique_ptr<Gdiplus::Bitmap> DecodePngBitmap(const BYTE* bytes, UINT size) {
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    Gdiplus::BitmapData locked{};
    auto rows = [&](uint32_t width, uint32_t height, int32_t& stride) -> uint8_t* {
        bitmap = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(width), static_cast<INT>(height),
                                                   PixelFormat32bppARGB);
        Gdiplus::Rect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
        if (bitmap->GetLastStatus() != Gdiplus::Ok ||
            bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &locked) != Gdiplus::Ok) {
            bitmap.reset();
            return nullptr;
        }
        stride = locked.Stride;
        return static_cast<uint8_t*>(locked.Scan0);
    };
    std::string error;
    bool decoded = CxImageCodecs::DecodePngRows(bytes, size, rows, error);
    if (!bitmap) return nullptr;
    bitmap->UnlockBits(&locked);
    if (!decoded) bitmap.reset();
    return bitmap;
}

} // namespace

std::unique_ptr<Gdiplus::Bitmap> DecodeBitmap(const BYTE* bytes, UINT size) {
    if (!bytes || size == 0 || !GdiPlus::Start()) return nullptr;
    if (CxImageCodecs::Detect(bytes, size) == CXIMAGE_FORMAT_PNG) return DecodePngBitmap(bytes, size);
    IStream* stream = CreateMemStream(bytes, size);
    if (!stream) return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> result;
    {
        Gdiplus::Bitmap decoded(stream);
        if (decoded.GetLastStatus() == Gdiplus::Ok) {
            // Draw it into a bitmap of our own so that nothing refers to the stream later.
            auto copy = std::make_unique<Gdiplus::Bitmap>(decoded.GetWidth(), decoded.GetHeight(),
                                                          PixelFormat32bppARGB);
            if (copy->GetLastStatus() == Gdiplus::Ok) {
                Gdiplus::Graphics g(copy.get());
                g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
                if (g.DrawImage(&decoded, 0, 0, decoded.GetWidth(), decoded.GetHeight()) == Gdiplus::Ok)
                    result = std::move(copy);
            }
        }
    }
    stream->Release();
    return result;
}
