// Picture helpers.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>
#include "DibSection.h"
#include "FileUtil.h"
#include "PictureFit.h"
#include "PictureHelpers.h"
#include "TestResources.h"
#include "WindowBackground.h"

namespace {

std::wstring TempPath(const wchar_t* name) { return GetTempDir() + name; }

TEST(PictureHelpers, ComposeAvatarMasksAndWritesABmp) {
    GdiPlus::Start();
    CxImage avatar(100, 100);
    for (long y = 0; y < 100; ++y)
        for (long x = 0; x < 100; ++x) avatar.SetPixelColor(x, y, RGBQUAD{0, 0, 220, 255});
    CxImage mask(50, 50);   // grey corners, clear middle
    for (long y = 0; y < 50; ++y)
        for (long x = 0; x < 50; ++x) {
            bool inside = (x - 25) * (x - 25) + (y - 25) * (y - 25) < 24 * 24;
            mask.SetPixelColor(x, y, inside ? RGBQUAD{0, 0, 0, 0} : RGBQUAD{64, 57, 54, 255});
        }
    std::wstring avatarPath = TempPath(L"avatar_in.png"), maskPath = TempPath(L"zhegai_test.png");
    std::wstring out = TempPath(L"avatar_Elliptic.png");
    ASSERT_TRUE(avatar.Save(avatarPath, CXIMAGE_FORMAT_PNG));
    ASSERT_TRUE(mask.Save(maskPath, CXIMAGE_FORMAT_PNG));

    CxImage composed = ComposeAvatar(avatarPath, maskPath, out);
    ASSERT_TRUE(composed.IsValid());
    EXPECT_EQ(composed.GetWidth(), 50u);
    EXPECT_EQ(composed.GetPixelColor(0, 0).rgbRed, 54);
    EXPECT_EQ(composed.GetPixelColor(25, 25).rgbRed, 220);
    CxImage written;
    ASSERT_TRUE(written.Load(out, CXIMAGE_FORMAT_BMP)) << "a BMP whatever the name says";
    EXPECT_EQ(written.GetPixelColor(25, 25).rgbRed, 220);

    ::DeleteFileW(out.c_str());
    CxImage none = ComposeAvatar(TempPath(L"no avatar.png"), maskPath, out);
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(FileExists(out));
    ::DeleteFileW(avatarPath.c_str());
    ::DeleteFileW(maskPath.c_str());
}

TEST(PictureHelpers, ResourceBitmapIsDecodedOnItsOwn) {
    auto bitmap = LoadResourceBitmap(kTestPngResource, ::GetModuleHandleW(nullptr), L"PNG");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 50u);
    Gdiplus::Color color;
    EXPECT_EQ(bitmap->GetPixel(1, 1, &color), Gdiplus::Ok);
    EXPECT_EQ(LoadResourceBitmap(9999, ::GetModuleHandleW(nullptr), L"PNG"), nullptr);
    EXPECT_EQ(LoadResourceBitmap(kTestPngResource, ::GetModuleHandleW(nullptr), L"GIF"), nullptr);

    auto graphics = GraphicsFromImage(bitmap.get());
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(GraphicsFromImage(nullptr), nullptr);
}

} // namespace

TEST(PictureHelpers, FitInsideKeepsThePictureProportions) {
    struct Case { UINT width, height; RECT expected; } cases[] = {
        {720, 1280, {7, 0, 191, 328}},     // a tall phone screen: bars left and right
        {1280, 720, {0, 108, 199, 219}},   // a wide one: bars above and below
        {199, 328, {0, 0, 199, 328}},      // the box's own shape fills it
        {0, 0, {0, 0, 199, 328}},          // no picture: the whole box
    };
    for (const Case& c : cases) {
        RECT fit = FitInside(c.width, c.height, 199, 328);
        EXPECT_EQ(fit.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(fit.top, c.expected.top) << c.width << "x" << c.height;
        EXPECT_EQ(fit.right, c.expected.right) << c.width << "x" << c.height;
        EXPECT_EQ(fit.bottom, c.expected.bottom) << c.width << "x" << c.height;
    }
}

// Pictures of the program's res tree are decoded once and shared; any other
// file is read afresh, since it may change.
TEST(PictureHelpers, ProgramPicturesAreDecodedOnceAndShared) {
    GdiPlus::Start();
    std::wstring folder = GetModuleDir() + L"res\\cache-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW((GetModuleDir() + L"res").c_str(), nullptr);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring program = folder + L"strip.png", other = TempPath(L"cache_other.png");
    ASSERT_TRUE(CxImage(8, 2).Save(program, CXIMAGE_FORMAT_PNG));
    ASSERT_TRUE(CxImage(8, 2).Save(other, CXIMAGE_FORMAT_PNG));

    auto shared = SharedPicture(program);
    ASSERT_TRUE(shared);
    EXPECT_EQ(SharedPicture(folder + L"..\\" + L"cache-" + std::to_wstring(::GetCurrentProcessId()) + L"\\STRIP.png"),
              shared);
    auto copy = LoadPicture(program);   // a copy of its own, for a caller that changes it
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), shared.get());
    EXPECT_EQ(copy->GetWidth(), 8u);
    EXPECT_TRUE(::DeleteFileW(program.c_str())) << "the cache keeps no file open";
    EXPECT_EQ(SharedPicture(program), shared);

    auto first = SharedPicture(other);
    ASSERT_TRUE(first);
    EXPECT_NE(SharedPicture(other), first);
    first.reset();   // a picture read from its file holds the file
    ASSERT_TRUE(CxImage(4, 4).Save(other, CXIMAGE_FORMAT_PNG));
    EXPECT_EQ(LoadPicture(other)->GetWidth(), 4u);

    ReleaseSharedPictures();
    EXPECT_FALSE(SharedPicture(program));
    EXPECT_EQ(shared->GetWidth(), 8u) << "a holder keeps its picture";
    ::DeleteFileW(other.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

// The screen capture, the QR code and the model's picture are rewritten
// while the program runs: read with LoadPicture, each shows the file as it
// is now. Relative paths start at the program folder wherever the current
// folder is (a file dialog moves it).
TEST(PictureHelpers, ARewrittenPictureIsReadAsItIsNowFromTheProgramFolder) {
    GdiPlus::Start();
    std::wstring name = L"rewrite-" + std::to_wstring(::GetCurrentProcessId());
    std::wstring relative = L"res\\" + name + L"\\wz_test_jietu.png";
    ::CreateDirectoryW((GetModuleDir() + L"res").c_str(), nullptr);
    ::CreateDirectoryW((GetModuleDir() + L"res\\" + name).c_str(), nullptr);
    ASSERT_TRUE(CxImage(8, 2).Save(GetModuleDir() + relative, CXIMAGE_FORMAT_PNG));
    wchar_t start[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, start);
    ASSERT_TRUE(::SetCurrentDirectoryW(GetTempDir().c_str()));

    auto first = LoadPicture(relative);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 8u);
    auto shared = SharedPicture(relative);   // a shipped picture read the same way
    ASSERT_TRUE(shared);
    ASSERT_TRUE(CxImage(4, 4).Save(GetModuleDir() + relative, CXIMAGE_FORMAT_PNG)) << "no reader holds the file";
    auto second = LoadPicture(relative);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetWidth(), 4u) << "the new file, not an earlier decoding";
    EXPECT_TRUE(IsProgramPicture(relative));

    ::SetCurrentDirectoryW(start);
    shared.reset();
    ReleaseSharedPictures();
    ::DeleteFileW((GetModuleDir() + relative).c_str());
    ::RemoveDirectoryW((GetModuleDir() + L"res\\" + name).c_str());
}

TEST(PictureHelpers, PrefetchedPicturesAreTheSharedOnesAndAMissingOneIsLookedForAgain) {
    GdiPlus::Start();
    std::wstring folder = GetModuleDir() + L"res\\prefetch-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW((GetModuleDir() + L"res").c_str(), nullptr);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring background = folder + L"bg.png", missing = folder + L"later.png";
    ASSERT_TRUE(CxImage(16, 8).Save(background, CXIMAGE_FORMAT_PNG));

    PrefetchSharedPictures({background, missing, TempPath(L"not_a_program_picture.png")});
    auto shown = SharedPicture(background);   // whether the worker is done or not
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetWidth(), 16u);
    EXPECT_EQ(SharedPicture(background), shown);
    ReleaseSharedPictures();   // the worker has ended
    EXPECT_FALSE(SharedPicture(missing));
    ASSERT_TRUE(CxImage(2, 2).Save(missing, CXIMAGE_FORMAT_PNG));
    auto found = SharedPicture(missing);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetWidth(), 2u);

    found.reset();
    ReleaseSharedPictures();
    ::DeleteFileW(background.c_str());
    ::DeleteFileW(missing.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

namespace {

// A picture drawn onto a grey ground, by GDI+ itself or as a window paints
// a picture the program keeps; the pixels, top row first.
std::vector<uint32_t> Drawn(const std::shared_ptr<Gdiplus::Bitmap>& picture, int width, int height, bool kept) {
    uint32_t* bits = nullptr;
    HBITMAP target = CreateDib32(width, height, &bits);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, target);
    RECT all{0, 0, width, height};
    HBRUSH grey = ::CreateSolidBrush(RGB(90, 100, 110));
    ::FillRect(dc, &all, grey);
    ::DeleteObject(grey);
    if (kept) {
        PaintPicture(dc, picture, width, height);
    } else {
        Gdiplus::Graphics graphics(dc);
        graphics.DrawImage(picture.get(), 0, 0, width, height);
    }
    ::GdiFlush();
    std::vector<uint32_t> pixels(bits, bits + static_cast<size_t>(width) * height);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(target);
    return pixels;
}

// Channels within one step: blending premultiplied pixels may round the other way.
bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
    return true;
}

// The pixels of two pictures of one size that are not Near.
size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += !Near(a[i], b[i]);
    return differing;
}

} // namespace

// A window background the program keeps is drawn once into a bitmap and
// copied from it at every paint (taken as it is at its own size, drawn at
// any other): either way the window shows what GDI+ draws, transparent
// parts included, whichever thread made the bitmap.
TEST(PictureHelpers, AKeptPictureShowsWhatGdiPlusDraws) {
    GdiPlus::Start();
    auto opaque = std::make_shared<Gdiplus::Bitmap>(40, 30, PixelFormat32bppARGB);
    auto clear = std::make_shared<Gdiplus::Bitmap>(40, 30, PixelFormat32bppARGB);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            opaque->SetPixel(x, y, Gdiplus::Color(255, static_cast<BYTE>(x * 6), static_cast<BYTE>(y * 8), 200));
            BYTE alpha = x < 10 ? 0 : x < 20 ? 128 : 255;   // clear, half and whole
            clear->SetPixel(x, y, Gdiplus::Color(alpha, 250, static_cast<BYTE>(y * 8), 20));
        }
    std::thread ahead([&] { PrepareRenderedPicture(clear, 40, 30); });   // as the pictures decoded ahead
    ahead.join();
    struct Case { std::shared_ptr<Gdiplus::Bitmap> picture; int width, height; } cases[] = {
        {opaque, 40, 30}, {clear, 40, 30}, {opaque, 80, 45}, {clear, 20, 15},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> expected = Drawn(c.picture, c.width, c.height, false);
        std::vector<uint32_t> kept = Drawn(c.picture, c.width, c.height, true);
        EXPECT_EQ(Differing(kept, expected), 0u) << c.width << "x" << c.height << (c.picture == opaque ? " opaque" : " clear");
    }
}

// A picture drawn straight into its rendering (a composition of pictures,
// parts of it transparent) paints as the same drawing made in a picture of
// its own and drawn by GDI+.
TEST(PictureHelpers, APictureDrawnIntoItsRenderingPaintsAsGdiPlusDrawsIt) {
    GdiPlus::Start();
    auto under = std::make_shared<Gdiplus::Bitmap>(30, 20, PixelFormat32bppARGB);
    auto over = std::make_shared<Gdiplus::Bitmap>(12, 8, PixelFormat32bppARGB);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            BYTE alpha = x < 10 ? 255 : x < 20 ? 128 : 0;   // whole, half and clear
            under->SetPixel(x, y, Gdiplus::Color(alpha, static_cast<BYTE>(x * 8), static_cast<BYTE>(y * 12), 90));
            if (x < 12 && y < 8) over->SetPixel(x, y, Gdiplus::Color(200, 240, 30, static_cast<BYTE>(x * 20)));
        }
    auto draw = [&](Gdiplus::Graphics& g) {
        g.DrawImage(under.get(), 0, 0, 30, 20);
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        g.DrawImage(over.get(), 4, 6, 24, 8);   // scaled over the three parts
    };
    auto made = std::make_shared<Gdiplus::Bitmap>(30, 20, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics graphics(made.get());
        draw(graphics);
    }
    std::shared_ptr<Gdiplus::Bitmap> rendered = DrawRendered(30, 20, draw);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->GetWidth(), 30u);
    std::vector<uint32_t> expected = Drawn(made, 30, 20, false);
    std::vector<uint32_t> kept = Drawn(rendered, 30, 20, true);
    EXPECT_EQ(Differing(kept, expected), 0u);
    EXPECT_FALSE(DrawRendered(0, 20, draw));
}

// A background decoded ahead at the size it is painted is shared as its
// rendering (its pixels kept once): it paints and draws as its file does,
// transparent parts included.
TEST(PictureHelpers, ABackgroundDecodedAheadAtItsSizeIsItsRenderingAndLooksTheSame) {
    GdiPlus::Start();
    std::wstring folder = GetModuleDir() + L"res\\ahead-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW((GetModuleDir() + L"res").c_str(), nullptr);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring background = folder + L"bg.png";
    CxImage image(24, 12);
    for (long y = 0; y < 12; ++y)
        for (long x = 0; x < 24; ++x)
            image.SetPixelColor(x, y, RGBQUAD{static_cast<BYTE>(x * 10), 90, static_cast<BYTE>(y * 20),
                                              static_cast<BYTE>(x < 8 ? 255 : x < 16 ? 120 : 0)});
    ASSERT_TRUE(image.Save(background, CXIMAGE_FORMAT_PNG));

    PrefetchSharedPictures({{background, 24, 12}});
    std::shared_ptr<Gdiplus::Bitmap> shared = SharedPicture(background);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->GetPixelFormat(), PixelFormat32bppPARGB) << "the rendering, not a second copy";
    std::shared_ptr<Gdiplus::Bitmap> file = LoadPicture(background);
    ASSERT_TRUE(file);
    std::vector<uint32_t> expected = Drawn(file, 24, 12, false);
    for (bool kept : {true, false}) {
        EXPECT_EQ(Differing(Drawn(shared, 24, 12, kept), expected), 0u) << (kept ? "painted" : "drawn by GDI+");
    }

    shared.reset();
    ReleaseSharedPictures();
    ::DeleteFileW(background.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

// Shown unerased, a window lays its background under its children too, so
// that a child not painted yet shows the background on the screen, not black.
TEST(ShowUnerased, AChildNotPaintedYetShowsTheBackground) {
    DWORD id = ::GetCurrentProcessId();
    int x = static_cast<int>(id * 37 % 900), y = static_cast<int>(id * 53 % 780);
    HWND window = ::CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_CLIPCHILDREN, x, y, 120, 80,
                                    nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HWND child = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 20, 20, 60, 40, window, nullptr,
                                   nullptr, nullptr);
    const COLORREF green = RGB(0, 160, 60);
    ShowUnerased(window, [green](HDC dc) {
        RECT all{0, 0, 120, 80};
        HBRUSH brush = ::CreateSolidBrush(green);
        ::FillRect(dc, &all, brush);
        ::DeleteObject(brush);
    });
    ASSERT_TRUE(::IsWindowVisible(window));
    // Read before any paint: no message is handled. A point covered by
    // another test's window reads as invalid: raise ours (redrawing nothing).
    COLORREF color = CLR_INVALID;
    for (int attempt = 0; attempt < 20 && color == CLR_INVALID; ++attempt) {
        if (attempt) {
            ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
            ::Sleep(100);
        }
        HDC dc = ::GetDC(child);
        color = ::GetPixel(dc, 30, 20);
        ::ReleaseDC(child, dc);
    }
    EXPECT_EQ(color, green);
    ::DestroyWindow(window);
}
