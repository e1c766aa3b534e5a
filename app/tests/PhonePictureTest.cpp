// The phone model's picture: one file per model under res\myphone with a
// safe name, loaded once per model, and a replaced bitmap deleted.
#include <gtest/gtest.h>
#include <windows.h>
#include "FileUtil.h"
#include "GdiPlus.h"
#include "PhonePicture.h"

namespace {

class PhonePictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t current[MAX_PATH];
        ::GetCurrentDirectoryW(MAX_PATH, current);
        start_ = current;
        folder_ = GetTempDir() + L"\\phonepicture_" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(folder_.c_str(), nullptr);
        ::SetCurrentDirectoryW(folder_.c_str());
        control = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | SS_BITMAP, 0, 0, 160, 100, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(control);
    }
    void TearDown() override {
        ::DestroyWindow(control);
        ::SetCurrentDirectoryW(start_.c_str());
    }
    HBITMAP Shown() const { return reinterpret_cast<HBITMAP>(::SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0)); }

    HWND control = nullptr;
    std::wstring start_, folder_;
};

} // namespace

TEST_F(PhonePictureTest, EachModelIsDrawnOnceAndReplacedBitmapsAreDeleted) {
    ASSERT_TRUE(GdiPlus::Start());
    PhonePicture picture(control);
    EXPECT_EQ(picture.Show(L""), PhonePicture::kNoModel);
    EXPECT_EQ(picture.Show(L"Model A"), PhonePicture::kDrawn);
    EXPECT_TRUE(FileExists(L"res\\myphone\\Model A"));
    HBITMAP first = Shown();
    ASSERT_TRUE(first);
    // The 500 ms refresh with the same model: nothing loaded, nothing made.
    for (int tick = 0; tick < 20; ++tick) EXPECT_EQ(picture.Show(L"Model A"), PhonePicture::kUnchanged);
    EXPECT_EQ(Shown(), first);

    EXPECT_EQ(picture.Show(L"Model B"), PhonePicture::kDrawn);
    EXPECT_NE(Shown(), first);
    EXPECT_EQ(::GetObjectType(first), 0u);   // the replaced bitmap is gone
    // Back to a model whose file exists: loaded, not drawn again.
    EXPECT_EQ(picture.Show(L"Model A"), PhonePicture::kLoaded);
}

TEST_F(PhonePictureTest, ModelTextsBecomeSafeBoundedNamesInsideTheFolder) {
    struct Case { const wchar_t* model; std::wstring path; } cases[] = {
        {L"Pixel 7", L"res\\myphone\\Pixel 7"},
        {L"..\\..\\evil", L"res\\myphone\\.._.._evil"},
        {L"..", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(PhonePicture::PathFor(c.model), c.path);
    std::wstring longName = PhonePicture::PathFor(std::wstring(5000, L'x'));
    EXPECT_LT(longName.size(), 300u);
    EXPECT_EQ(longName.find(L'\\', 12), std::wstring::npos);
}
