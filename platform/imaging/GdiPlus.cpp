#include "GdiPlus.h"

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

std::unique_ptr<Gdiplus::Bitmap> DecodeBitmap(const BYTE* bytes, UINT size) {
    if (!bytes || size == 0 || !GdiPlus::Start()) return nullptr;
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
