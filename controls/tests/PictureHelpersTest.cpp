// Picture helpers.
#include <gtest/gtest.h>
#include <vector>
#include "FileUtil.h"
#include "PictureFit.h"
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
