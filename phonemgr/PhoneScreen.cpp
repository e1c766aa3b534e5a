#include "PhoneScreen.h"
#include <mutex>
#include "FaceFont.h"
#include "PictureCache.h"
#include "PictureFit.h"
#include "WindowBackground.h"

namespace phonescreen {
namespace {

// The screen's place on the phone frame (the default picture sits a pixel
// lower, as it always has).
const int kScreenX = 50, kScreenWidth = 199, kScreenHeight = 328;
const int kScreenTop = 62, kDefaultScreenTop = 63;
const COLORREF kGlass = RGB(0x2e, 0x31, 0x38);   // as the WiFi link's stand-in picture
const COLORREF kTitleInk = RGB(255, 255, 255);
const COLORREF kNoteInk = RGB(0xb4, 0xb8, 0xc0);
const RECT kFactsPanelPlace{280, 7, 280 + 555, 7 + 442};

// A picture of the source's content that depends on no file or stream.
std::unique_ptr<Gdiplus::Bitmap> CopyOf(Gdiplus::Bitmap& image) {
    auto copy = std::make_unique<Gdiplus::Bitmap>(image.GetWidth(), image.GetHeight(), image.GetPixelFormat());
    if (copy->GetLastStatus() != Gdiplus::Ok) return nullptr;
    Gdiplus::Graphics g(copy.get());
    g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    if (g.DrawImage(&image, 0, 0, image.GetWidth(), image.GetHeight()) != Gdiplus::Ok) return nullptr;
    return copy;
}

void DrawLine(HDC dc, const wchar_t* text, int height, int weight, COLORREF ink, RECT place) {
    HFONT font = CreateFaceFont(L"微软雅黑", height, {.weight = weight, .quality = ANTIALIASED_QUALITY});
    HGDIOBJ old = ::SelectObject(dc, font);
    ::SetTextColor(dc, ink);
    ::DrawTextW(dc, text, -1, &place, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
}

// The glass with the screen's title and note in the middle, drawn with GDI
// (the program's fonts), as a picture to draw onto the frame.
std::unique_ptr<Gdiplus::Bitmap> TextScreen(const ScreenText& text) {
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, kScreenWidth, kScreenHeight);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
    RECT all{0, 0, kScreenWidth, kScreenHeight};
    HBRUSH glass = ::CreateSolidBrush(kGlass);
    ::FillRect(dc, &all, glass);
    ::DeleteObject(glass);
    ::SetBkMode(dc, TRANSPARENT);
    const int middle = kScreenHeight / 2;
    DrawLine(dc, text.title, 20, FW_NORMAL, kTitleInk, {0, middle - 30, kScreenWidth, middle});
    DrawLine(dc, text.note, 14, FW_NORMAL, kNoteInk, {0, middle + 2, kScreenWidth, middle + 24});
    ::SelectObject(dc, oldBitmap);
    ::DeleteDC(dc);
    std::unique_ptr<Gdiplus::Bitmap> drawn(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
    std::unique_ptr<Gdiplus::Bitmap> picture = drawn ? CopyOf(*drawn) : nullptr;
    ::DeleteObject(bitmap);
    return picture;
}

// Draws the background, the frame and the screen's picture, kept in its
// proportions and centred on the frame's black glass, and the facts panel,
// straight into the picture rendered for painting.
std::shared_ptr<Gdiplus::Bitmap> ComposeWith(const Sources& sources, Gdiplus::Bitmap* screen, int screenTop) {
    if (!sources.background) return nullptr;
    Gdiplus::Bitmap& background = *sources.background;
    auto draw = [&](Gdiplus::Graphics& g) {
        g.DrawImage(&background, 0, 0, background.GetWidth(), background.GetHeight());
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        if (sources.frame) g.DrawImage(sources.frame.get(), 40, 30, 220, 408);
        if (screen) {
            Gdiplus::SolidBrush glass(Gdiplus::Color(255, 0, 0, 0));
            g.FillRectangle(&glass, kScreenX, screenTop, kScreenWidth, kScreenHeight);
            RECT fit = FitInside(screen->GetWidth(), screen->GetHeight(), kScreenWidth, kScreenHeight);
            g.DrawImage(screen, static_cast<INT>(kScreenX + fit.left), static_cast<INT>(screenTop + fit.top),
                        static_cast<INT>(fit.right - fit.left), static_cast<INT>(fit.bottom - fit.top));
        }
        if (sources.factsPanel) {
            const RECT& p = kFactsPanelPlace;
            g.DrawImage(sources.factsPanel.get(), static_cast<INT>(p.left), static_cast<INT>(p.top),
                        static_cast<INT>(p.right - p.left), static_cast<INT>(p.bottom - p.top));
        }
    };
    // At the background's size, which is the panel's (one of another size is scaled when painted).
    return DrawRendered(static_cast<int>(background.GetWidth()), static_cast<int>(background.GetHeight()), draw);
}

} // namespace

ScreenText TextOf(Screen screen) {
    if (screen == Screen::Fetching) return {L"正在读取手机屏幕……", L"稍候即显示手机当前的屏幕"};
    return {L"无法读取手机屏幕", L"点击下方的“刷新”再试一次"};
}

Picture Compose(const Sources& sources, Screen screen, const std::wstring& captureFile) {
    // The sources are shared pictures, which GDI+ lets one thread draw from at a time.
    static std::mutex oneAtATime;
    std::lock_guard<std::mutex> hold(oneAtATime);
    Picture picture;
    if (screen == Screen::NoPhone) {
        picture.composed = ComposeWith(sources, sources.defaultScreen.get(), kDefaultScreenTop);
        return picture;
    }
    if (screen == Screen::Capture) {
        std::unique_ptr<Gdiplus::Bitmap> file = LoadPicture(captureFile);
        if (file && file->GetLastStatus() == Gdiplus::Ok) picture.capture = CopyOf(*file);
        if (picture.capture) {
            picture.composed = ComposeWith(sources, picture.capture.get(), kScreenTop);
            return picture;
        }
        screen = Screen::Unreadable;
    }
    std::unique_ptr<Gdiplus::Bitmap> text = TextScreen(TextOf(screen));
    picture.composed = ComposeWith(sources, text.get(), kScreenTop);
    return picture;
}

} // namespace phonescreen
