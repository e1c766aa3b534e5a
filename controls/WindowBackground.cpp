#include "WindowBackground.h"

#include "DibSection.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A picture drawn at a size, premultiplied: copied as it is when opaque,
// blended when it has transparent parts.
struct Rendered {
    std::weak_ptr<Gdiplus::Bitmap> picture;
    const Gdiplus::Bitmap* address = nullptr;
    int width = 0, height = 0;
    HBITMAP bitmap = nullptr;
    bool opaque = true;
};

std::mutex g_renderedLock;
std::vector<Rendered> g_rendered;

// A pixel 0xAARRGGBB with its colour premultiplied by its alpha, as GDI's
// blending wants it.
uint32_t Premultiplied(uint32_t pixel) {
    uint32_t alpha = pixel >> 24;
    if (alpha == 0xFF) return pixel;
    auto channel = [&](int shift) { return ((pixel >> shift & 0xFF) * alpha + 127) / 255 << shift; };
    return alpha << 24 | channel(16) | channel(8) | channel(0);
}

// At its own size the picture's pixels are taken as they are and
// premultiplied here (many times quicker than GDI+ drawing or converting
// it); at any other size it is drawn, premultiplied by GDI+.
HBITMAP Render(Gdiplus::Bitmap* picture, int width, int height, bool* opaque) {
    std::unique_ptr<Gdiplus::Bitmap> scaled;
    Gdiplus::Bitmap* source = picture;
    Gdiplus::PixelFormat format = PixelFormat32bppARGB;
    if (static_cast<int>(picture->GetWidth()) != width || static_cast<int>(picture->GetHeight()) != height) {
        scaled = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
        Gdiplus::Graphics graphics(scaled.get());
        if (graphics.DrawImage(picture, 0, 0, width, height) != Gdiplus::Ok) return nullptr;
        source = scaled.get();
        format = PixelFormat32bppPARGB;
    }
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data{};
    if (source->LockBits(&all, Gdiplus::ImageLockModeRead, format, &data) != Gdiplus::Ok) return nullptr;
    uint32_t* bits = nullptr;
    HBITMAP bitmap = CreateDib32(width, height, &bits);
    *opaque = true;
    if (bitmap) {
        for (int y = 0; y < height; ++y) {
            auto* row = static_cast<const uint32_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride / 4;
            uint32_t* out = bits + static_cast<ptrdiff_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                out[x] = format == PixelFormat32bppARGB ? Premultiplied(row[x]) : row[x];
                if ((row[x] >> 24) != 0xFF) *opaque = false;
            }
        }
    }
    source->UnlockBits(&data);
    return bitmap;
}

// Keeps the rendering of a picture; pictures gone take their bitmaps with
// them. Under g_renderedLock.
void Keep(const Rendered& made) {
    auto gone = std::remove_if(g_rendered.begin(), g_rendered.end(), [](const Rendered& r) {
        if (!r.picture.expired()) return false;
        ::DeleteObject(r.bitmap);
        return true;
    });
    g_rendered.erase(gone, g_rendered.end());
    g_rendered.push_back(made);
}

// The picture at that size, made the first time it is asked for; no bitmap
// when it cannot be made. It stays while the caller holds the picture.
Rendered RenderedPicture(const std::shared_ptr<Gdiplus::Bitmap>& picture, int width, int height) {
    std::lock_guard<std::mutex> hold(g_renderedLock);
    for (const Rendered& r : g_rendered)
        if (r.address == picture.get() && !r.picture.expired() && r.width == width && r.height == height) return r;
    Rendered made{picture, picture.get(), width, height, nullptr, true};
    made.bitmap = Render(picture.get(), width, height, &made.opaque);
    if (made.bitmap) Keep(made);
    return made;
}

// What stands for a missing picture: the dialog colour over the area it
// would have covered (the whole paint area when its size is unknown).
bool PaintNoPicture(HDC dc, int width = -1, int height = -1) {
    RECT area{};
    if (::GetClipBox(dc, &area) == ERROR) return false;
    if (width >= 0 && height >= 0) {
        RECT picture{0, 0, width, height};
        ::IntersectRect(&area, &area, &picture);
    }
    ::FillRect(dc, &area, ::GetSysColorBrush(COLOR_BTNFACE));
    return false;
}

} // namespace

bool PaintPicture(HDC dc, Gdiplus::Bitmap* picture) {
    if (!picture) return PaintNoPicture(dc);
    return PaintPicture(dc, picture, static_cast<int>(picture->GetWidth()), static_cast<int>(picture->GetHeight()));
}

bool PaintPicture(HDC dc, Gdiplus::Bitmap* picture, int width, int height) {
    if (!picture) return PaintNoPicture(dc, width, height);
    Gdiplus::Graphics graphics(dc);
    graphics.DrawImage(picture, 0, 0, width, height);
    return true;
}

void PrepareRenderedPicture(const std::shared_ptr<Gdiplus::Bitmap>& picture, int width, int height) {
    if (picture && width > 0 && height > 0) RenderedPicture(picture, width, height);
}

namespace {

// A picture whose pixels are the bitmap's own (premultiplied, as GDI blends
// them), kept as its own rendering: the bitmap goes only once the picture has
// gone. Null (the bitmap deleted) when GDI+ cannot take the pixels.
std::shared_ptr<Gdiplus::Bitmap> PictureOfRendering(HBITMAP bitmap, int width, int height) {
    DIBSECTION dib{};
    if (!::GetObjectW(bitmap, sizeof dib, &dib) || !dib.dsBm.bmBits) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    auto picture = std::make_shared<Gdiplus::Bitmap>(width, height, width * 4, PixelFormat32bppPARGB,
                                                     static_cast<BYTE*>(dib.dsBm.bmBits));
    if (picture->GetLastStatus() != Gdiplus::Ok) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    return picture;
}

bool Opaque(HBITMAP bitmap, int width, int height) {
    DIBSECTION dib{};
    ::GetObjectW(bitmap, sizeof dib, &dib);
    const auto* bits = static_cast<const uint32_t*>(dib.dsBm.bmBits);
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    return std::all_of(bits, bits + count, [](uint32_t pixel) { return pixel >> 24 == 0xFF; });
}

} // namespace

std::shared_ptr<Gdiplus::Bitmap> DrawRendered(int width, int height,
                                              const std::function<void(Gdiplus::Graphics&)>& draw) {
    uint32_t* bits = nullptr;
    HBITMAP bitmap = width > 0 && height > 0 ? CreateDib32(width, height, &bits) : nullptr;
    std::shared_ptr<Gdiplus::Bitmap> picture = bitmap ? PictureOfRendering(bitmap, width, height) : nullptr;
    if (!picture) return nullptr;
    {
        Gdiplus::Graphics graphics(picture.get());
        draw(graphics);
    }
    ::GdiFlush();
    bool opaque = Opaque(bitmap, width, height);
    std::lock_guard<std::mutex> hold(g_renderedLock);
    Keep({picture, picture.get(), width, height, bitmap, opaque});
    return picture;
}

std::shared_ptr<Gdiplus::Bitmap> RenderedInPlace(const std::shared_ptr<Gdiplus::Bitmap>& picture) {
    if (!picture) return nullptr;
    int width = static_cast<int>(picture->GetWidth()), height = static_cast<int>(picture->GetHeight());
    bool opaque = true;
    HBITMAP bitmap = width > 0 && height > 0 ? Render(picture.get(), width, height, &opaque) : nullptr;
    std::shared_ptr<Gdiplus::Bitmap> rendered = bitmap ? PictureOfRendering(bitmap, width, height) : nullptr;
    if (!rendered) return picture;
    std::lock_guard<std::mutex> hold(g_renderedLock);
    Keep({rendered, rendered.get(), width, height, bitmap, opaque});
    return rendered;
}

void PrepareRenderedPicture(const std::shared_ptr<Gdiplus::Bitmap>& picture) {
    if (picture)
        PrepareRenderedPicture(picture, static_cast<int>(picture->GetWidth()), static_cast<int>(picture->GetHeight()));
}

namespace {

// Copies, or blends where it is transparent, the part of the rendered picture
// at `from` to `to` (both width x height).
void CopyRendered(HDC dc, const Rendered& rendered, POINT to, POINT from, int width, int height) {
    HDC source = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(source, rendered.bitmap);
    if (rendered.opaque) {
        ::BitBlt(dc, to.x, to.y, width, height, source, from.x, from.y, SRCCOPY);
    } else {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::AlphaBlend(dc, to.x, to.y, width, height, source, from.x, from.y, width, height, blend);
    }
    ::SelectObject(source, old);
    ::DeleteDC(source);
}

} // namespace

bool PaintPicture(HDC dc, const std::shared_ptr<Gdiplus::Bitmap>& picture, int width, int height) {
    if (!picture) return PaintNoPicture(dc, width, height);
    if (width <= 0 || height <= 0) return false;
    Rendered rendered = RenderedPicture(picture, width, height);
    if (!rendered.bitmap) return PaintPicture(dc, picture.get(), width, height);
    RECT shown{0, 0, width, height}, box{};
    int clip = ::GetClipBox(dc, &box);
    if (clip == NULLREGION || (clip != ERROR && !::IntersectRect(&shown, &shown, &box))) return true;
    POINT at{shown.left, shown.top};
    CopyRendered(dc, rendered, at, at, shown.right - shown.left, shown.bottom - shown.top);
    return true;
}

bool PaintPicturePart(HDC dc, const std::shared_ptr<Gdiplus::Bitmap>& picture, const RECT& part) {
    if (!picture) return false;
    int width = static_cast<int>(picture->GetWidth()), height = static_cast<int>(picture->GetHeight());
    RECT inside{}, whole{0, 0, width, height};
    if (!::IntersectRect(&inside, &part, &whole)) return false;
    Rendered rendered = RenderedPicture(picture, width, height);
    if (!rendered.bitmap) return false;
    CopyRendered(dc, rendered, {inside.left - part.left, inside.top - part.top}, {inside.left, inside.top},
                 inside.right - inside.left, inside.bottom - inside.top);
    return true;
}

bool PaintPicture(HDC dc, const std::shared_ptr<Gdiplus::Bitmap>& picture) {
    if (!picture) return PaintNoPicture(dc);
    return PaintPicture(dc, picture, static_cast<int>(picture->GetWidth()), static_cast<int>(picture->GetHeight()));
}

namespace {

// The timer's id carries the message and its wParam (a private message and a
// small step): one timer per message and step, apart from a window's own
// small timer ids.
constexpr int kAfterPaintsShift = 16;
constexpr UINT_PTR kStepMask = (UINT_PTR{1} << kAfterPaintsShift) - 1;

void CALLBACK SendWaitingMessage(HWND window, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(window, id);
    ::SendMessageW(window, static_cast<UINT>(id >> kAfterPaintsShift), id & kStepMask, 0);
}

} // namespace

// A thread's queue hands out posted messages first, then paints, then
// timers: the timer comes once no window of the thread waits to be painted.
void SendAfterPaints(HWND window, UINT msg, WPARAM wParam) {
    UINT_PTR id = (static_cast<UINT_PTR>(msg) << kAfterPaintsShift) | (wParam & kStepMask);
    ::SetTimer(window, id, USER_TIMER_MINIMUM, SendWaitingMessage);
}

void ShowUnerased(HWND window, const std::function<void(HDC)>& paintBackground) {
    if (!window || ::IsWindowVisible(window)) return;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    WORD show = startup.wShowWindow;
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) && show != SW_SHOWNORMAL && show != SW_SHOW && show != SW_SHOWDEFAULT)
        return;
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW | SWP_DEFERERASE);
    // Unerased, each part is black on the screen until it has painted, and
    // Wine hands a drawing to the screen while it is being made: laid under
    // the children too (a device context that does not clip them), the
    // background is what shows of a part not painted yet.
    if (HDC dc = paintBackground ? ::GetDCEx(window, nullptr, DCX_CACHE) : nullptr) {
        paintBackground(dc);
        ::ReleaseDC(window, dc);
    }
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
