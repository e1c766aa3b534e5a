// Picture helpers and the picture button of list cells.
#include <gtest/gtest.h>
#include <vector>
#include "FileUtil.h"
#include "MyCUGButtonType.h"
#include "PictureHelpers.h"
#include "TestResources.h"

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

struct Notices {
    std::vector<int> codes;
    int redraws = 0;
};

TEST(MyCUGButtonType, ReportsDownUpAndClickOnlyOverItsPicture) {
    GdiPlus::Start();
    Gdiplus::Bitmap normal(20, 10, PixelFormat32bppARGB), pressed(20, 10, PixelFormat32bppARGB);
    MyCUGButtonType type;
    Notices n;
    type.SetCallbacks([&](int code, int, long) { n.codes.push_back(code); }, [&](int, long) { ++n.redraws; });
    type.SetImages(&normal, &pressed, 5, 4);
    RECT cell{100, 50, 200, 80}, other{100, 80, 200, 110};

    type.OnLClicked(2, 0, true, cell, POINT{102, 52});   // in the cell, outside the picture
    type.OnLClicked(2, 0, false, cell, POINT{102, 52});
    EXPECT_TRUE(n.codes.empty());

    type.OnLClicked(2, 0, true, cell, POINT{106, 55});
    EXPECT_TRUE(type.IsDown());
    type.OnLClicked(2, 0, false, cell, POINT{124, 63});
    EXPECT_EQ(n.codes, (std::vector<int>{MyCUGButtonType::ButtonDown, MyCUGButtonType::ButtonUp,
                                         MyCUGButtonType::Click}));
    EXPECT_FALSE(type.IsDown());

    n.codes.clear();
    type.OnLClicked(2, 0, true, cell, POINT{106, 55});
    type.OnLClicked(2, 1, false, other, POINT{106, 85});   // released on another row
    EXPECT_EQ(n.codes, (std::vector<int>{MyCUGButtonType::ButtonDown, MyCUGButtonType::ButtonUp}));

    n.codes.clear();
    type.SetButtonStyle(MyCUGButtonType::kNoClickStyle);
    type.OnLClicked(2, 0, true, cell, POINT{106, 55});
    type.OnLClicked(2, 0, false, cell, POINT{106, 55});
    EXPECT_EQ(n.codes, (std::vector<int>{MyCUGButtonType::ButtonDown, MyCUGButtonType::ButtonUp}));
    EXPECT_GT(n.redraws, 0);
}

TEST(MyCUGButtonType, DrawsThePressedPictureWhileDown) {
    GdiPlus::Start();
    Gdiplus::Bitmap normal(10, 10, PixelFormat32bppARGB), pressed(10, 10, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics a(&normal), b(&pressed);
        a.Clear(Gdiplus::Color(255, 0, 200, 0));
        b.Clear(Gdiplus::Color(255, 0, 0, 200));
    }
    MyCUGButtonType type;
    type.SetImages(&normal, &pressed, 2, 3);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP target = ::CreateBitmap(30, 20, 1, 32, nullptr);
    ::SelectObject(dc, target);
    RECT cell{0, 0, 30, 20};
    type.OnDraw(dc, cell, RGB(255, 255, 255));
    EXPECT_EQ(::GetPixel(dc, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(::GetPixel(dc, 5, 5), RGB(0, 200, 0));
    type.OnLClicked(0, 0, true, cell, POINT{4, 4});
    type.OnDraw(dc, cell, RGB(255, 255, 255));
    EXPECT_EQ(::GetPixel(dc, 5, 5), RGB(0, 0, 200));
    ::DeleteDC(dc);
    ::DeleteObject(target);
}

} // namespace
