// The phone model's picture: one file per model under the program folder's
// res\myphone with a safe name, loaded once per model, a replaced bitmap
// deleted, and a long name fitted to the column.
#include <gtest/gtest.h>
#include <windows.h>
#include "CxImage.h"
#include "FileUtil.h"
#include "GdiPlus.h"
#include "ModulePath.h"
#include "PhonePicture.h"
#include "TextFit.h"

namespace {

class PhonePictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t current[MAX_PATH];
        ::GetCurrentDirectoryW(MAX_PATH, current);
        start_ = current;
        folder_ = GetTempDir() + L"\\phonepicture_" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
        ::CreateDirectoryW(folder_.c_str(), nullptr);
        ::CreateDirectoryW((folder_ + L"elsewhere").c_str(), nullptr);
        SetProgramFolder(folder_);   // the program folder of this test
        // A file dialog moved the current folder: nothing goes there.
        ::SetCurrentDirectoryW((folder_ + L"elsewhere").c_str());
        column = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 160, 700, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
        control = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_BITMAP | SS_NOTIFY, 0, 566, 160, 110, column,
                                    nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(control);
    }
    void TearDown() override {
        ::DestroyWindow(column);
        ::SetCurrentDirectoryW(start_.c_str());
        SetProgramFolder(L"");
    }
    HBITMAP Shown() const { return reinterpret_cast<HBITMAP>(::SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0)); }

    HWND column = nullptr, control = nullptr;
    std::wstring start_, folder_;
};

} // namespace

TEST_F(PhonePictureTest, EachModelIsDrawnOnceAndReplacedBitmapsAreDeleted) {
    ASSERT_TRUE(GdiPlus::Start());
    PhonePicture picture(control);
    EXPECT_EQ(picture.Show(L""), PhonePicture::kNoModel);
    EXPECT_EQ(picture.Show(L"Model A"), PhonePicture::kDrawn);
    EXPECT_TRUE(FileExists(folder_ + L"res\\myphone\\Model A"));
    EXPECT_FALSE(FileExists(folder_ + L"elsewhere\\res"));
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
        {L"Pixel 7", folder_ + L"res\\myphone\\Pixel 7"},
        {L"..\\..\\evil", folder_ + L"res\\myphone\\.._.._evil"},
        {L"..", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(PhonePicture::PathFor(c.model), c.path);
    std::wstring longName = PhonePicture::PathFor(std::wstring(5000, L'x'));
    size_t inFolder = folder_.size() + 12;
    EXPECT_LT(longName.size(), inFolder + 300);
    EXPECT_EQ(longName.find(L'\\', inFolder), std::wstring::npos);
}

// A 40-character name fits the column: a smaller font, then an ellipsis;
// the control's tooltip has the whole name.
TEST_F(PhonePictureTest, ALongModelNameFitsTheColumnAndItsTooltipHasItWhole) {
    ASSERT_TRUE(GdiPlus::Start());
    const std::wstring model = L"Model H6 Pro Ultra Edition Turbo X 5G Max";
    PhonePicture picture(control);
    ASSERT_EQ(picture.Show(model), PhonePicture::kDrawn);
    BITMAP shown{};
    ASSERT_TRUE(::GetObjectW(Shown(), sizeof shown, &shown));
    EXPECT_LE(shown.bmWidth, 160) << "the column is 160 pixels wide";
    EXPECT_LE(shown.bmHeight, 110);
    EXPECT_EQ(ControlTip(control), model);
    // A picture wider than the column (a photo) is shown scaled to it.
    ASSERT_TRUE(CxImage(480, 120).Save(folder_ + L"res\\myphone\\Wide Phone", CXIMAGE_FORMAT_PNG));
    ASSERT_EQ(picture.Show(L"Wide Phone"), PhonePicture::kLoaded);
    ASSERT_TRUE(::GetObjectW(Shown(), sizeof shown, &shown));
    EXPECT_EQ(shown.bmWidth, 160);
    EXPECT_EQ(shown.bmHeight, 40);
}
