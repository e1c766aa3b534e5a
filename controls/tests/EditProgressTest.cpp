// The edit boxes and the picture progress bar, on real windows.
#include <gtest/gtest.h>
#include <memory>
#include "GradientProgressCtrl.h"
#include "FaceFont.h"
#include "MyEdit.h"
#include "TestWindow.h"

namespace {

// Colour of the track picture, expected wherever the fill does not reach.
const COLORREF kTrack = RGB(240, 240, 240);
const COLORREF kFill = RGB(245, 123, 32);

// Fully opaque solid picture; GDI+ Color takes alpha, red, green, blue, so the COLORREF channels
// are taken apart.
std::unique_ptr<Gdiplus::Bitmap> SolidPicture(int width, int height, COLORREF c) {
    auto picture = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
    Gdiplus::Graphics g(picture.get());
    g.Clear(Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c)));
    return picture;
}

// Bar of 228 by 10 client pixels, with a range of 0 to 228 so that one unit is one pixel.
class ProgressTest : public ::testing::Test {
protected:
    TestWindow parent;
    CGradientProgressCtrl bar;
    void SetUp() override {
        bar.SubclassWindow(parent.AddChild(L"msctls_progress32", 0, {10, 10, 238, 20}, 7));
        auto track = SolidPicture(228, 10, kTrack);
        bar.SetFillImage(track.get());
        bar.SetFillColor(kFill);
        bar.SetRange(0, 228);
    }
};

// Position 100 fills x 2 to 99: columns 0 and 1 and the rows above the fill keep the track, so the
// fill is inset two pixels on the left and top.
TEST_F(ProgressTest, FillEndsAtThePosition) {
    bar.SetPos(100);
    EXPECT_EQ(TestWindow::PixelOf(bar, 1, 5), kTrack);
    EXPECT_EQ(TestWindow::PixelOf(bar, 2, 5), kFill);
    EXPECT_EQ(TestWindow::PixelOf(bar, 99, 5), kFill);
    EXPECT_EQ(TestWindow::PixelOf(bar, 100, 5), kTrack);
    EXPECT_EQ(TestWindow::PixelOf(bar, 50, 1), kTrack);   // two pixels of track above the fill
}

// 229 is one past the range's top; the whole bar is then expected to show only the system button
// face colour.
TEST_F(ProgressTest, OutOfRangeShowsOnlyTheButtonFace) {
    bar.SetPos(229);
    EXPECT_EQ(TestWindow::PixelOf(bar, 50, 5), ::GetSysColor(COLOR_BTNFACE));
}

TEST_F(ProgressTest, WithoutPictureNothingIsDrawn) {
    CGradientProgressCtrl bare;
    bare.SubclassWindow(parent.AddChild(L"msctls_progress32", 0, {10, 40, 238, 50}, 8));
    bare.SetRange(0, 228);
    bare.SetPos(100);
    // Both bars are marked on the screen, then repainted: the bar with its
    // picture covers the mark, the bare one leaves it where its fill, its
    // track and its edge would be.
    const COLORREF kMark = RGB(0, 200, 100);
    // The mark is painted straight onto each window's DC outside WM_PAINT; the later PixelOf reads
    // are expected to come after each bar repaints.
    for (HWND hwnd : {bar.m_hWnd, bare.m_hWnd}) {
        RECT client;
        ::GetClientRect(hwnd, &client);
        HDC dc = ::GetDC(hwnd);
        HBRUSH mark = ::CreateSolidBrush(kMark);
        ::FillRect(dc, &client, mark);
        ::DeleteObject(mark);
        ::ReleaseDC(hwnd, dc);
    }
    EXPECT_EQ(TestWindow::PixelOf(bar, 50, 5), kTrack);
    // Points in the fill, the track and the top-left edge of the bare bar.
    for (POINT p : {POINT{50, 5}, POINT{150, 5}, POINT{0, 0}})
        EXPECT_EQ(TestWindow::PixelOf(bare, p.x, p.y), kMark) << p.x << "," << p.y;
}

// A left-button release on the bar is expected to count one click under the bar's id, 7, in the
// parent.
TEST_F(ProgressTest, ReleasedClickIsACommandWithTheBarsId) {
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(parent.clicks[7], 1);
}

TEST(EditTest, MyEditCentresOneLineSixPixelsIn) {
    TestWindow parent;
    HFONT font = CreateFaceFont(L"Tahoma", -12, {.weight = FW_NORMAL, .charSet = DEFAULT_CHARSET});
    HWND hwnd = parent.AddChild(L"EDIT", WS_BORDER | ES_AUTOHSCROLL, {10, 10, 170, 40}, 3, L"Ky");
    ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    RECT window, client;
    ::GetWindowRect(hwnd, &window);
    ::GetClientRect(hwnd, &client);
    // Border width per side: window width minus client width, halved.
    int border = (window.right - window.left - client.right) / 2;
    CMyEdit edit;
    edit.SubclassWindow(hwnd);
    // Sent after the font is set; the checks below expect CMyEdit to have moved and shrunk the
    // client area by then.
    edit.SendMessage(WM_GETDLGCODE);

    ::GetWindowRect(hwnd, &window);
    ::GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ::ClientToScreen(hwnd, &origin);
    // Text area starts six pixels inside the left border.
    EXPECT_EQ(origin.x - window.left, border + 6);
    // Gaps above and below the client area within one pixel of each other: the line is vertically
    // centred.
    int above = origin.y - window.top, below = window.bottom - (origin.y + client.bottom);
    EXPECT_LE(std::abs(above - below), 1);
    // The window is 40 - 10 = 30 tall, so a client shorter than 30 minus both borders means it was
    // shrunk to the line.
    EXPECT_LT(client.bottom, 30 - 2 * border);

    // Another frame calculation keeps the line centred.
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    RECT again;
    ::GetClientRect(hwnd, &again);
    // SWP_FRAMECHANGED makes the frame be calculated again; the client height must not change.
    EXPECT_EQ(again.bottom, client.bottom);
    ::DeleteObject(font);
}

TEST(EditTest, EditTransShowsTheParentWithoutOldText) {
    TestWindow parent;
    HWND hwnd = parent.AddChild(L"EDIT", ES_AUTOHSCROLL, {10, 10, 170, 34}, 4, L"WWWWWWWWWW");
    CEditTrans edit;
    edit.SubclassWindow(hwnd);
    // The result is unused; this first read has the ten W's painted, so there is old text to be
    // erased.
    TestWindow::PixelOf(hwnd, 0, 0);
    ::SetWindowTextW(hwnd, L"");
    ::SendMessageW(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"."));
    ::SendMessageW(hwnd, WM_CHAR, VK_BACK, 0);
    // Clearing, typing a dot and backspacing it leave an empty box; every sampled pixel across the
    // old text must then be the parent's background.
    TestWindow::Pump();
    for (int x = 4; x < 120; x += 3)
        ASSERT_EQ(TestWindow::PixelOf(hwnd, x, 10), TestWindow::kBackground) << "x=" << x;
}

TEST(EditTest, EditTransSolidBackgroundWhenSet) {
    TestWindow parent;
    HWND hwnd = parent.AddChild(L"EDIT", ES_AUTOHSCROLL, {10, 10, 170, 34}, 5, L"");
    CEditTrans edit;
    edit.SubclassWindow(hwnd);
    // With a back colour set, the empty edit is expected to paint solid in it.
    edit.SetBackColor(RGB(0, 128, 0));
    EXPECT_EQ(TestWindow::PixelOf(hwnd, 100, 10), RGB(0, 128, 0));
}

} // namespace

namespace {

// Dark pixels in a row band of a window: where text was drawn.
int DarkPixels(HWND hwnd, int width, int top, int bottom) {
    // As in the EditTrans test, a first PixelOf is made before the raw reads, its result unused.
    TestWindow::PixelOf(hwnd, 0, 0);
    HDC dc = ::GetDC(hwnd);
    int dark = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x)
            if (GetRValue(::GetPixel(dc, x, y)) < 128) ++dark;
    ::ReleaseDC(hwnd, dc);
    return dark;
}

TEST(ProgressText, PercentAndTextAreDrawn) {
    TestWindow parent;
    CGradientProgressCtrl bar;
    bar.SubclassWindow(parent.AddChild(L"msctls_progress32", 0, {10, 10, 238, 34}, 9));
    auto track = SolidPicture(228, 24, kTrack);
    bar.SetFillImage(track.get());
    bar.SetRange(0, 200);
    bar.SetPos(50);
    bar.SetShowPercent(true);
    EXPECT_GT(DarkPixels(bar, 228, 0, 24), 10) << "the percentage is drawn";
    bar.SetShowPercent(false);
    // With the percentage off and no text set, no pixel in the band is dark.
    EXPECT_EQ(DarkPixels(bar, 228, 0, 24), 0);
    bar.SetShowText(true);
    bar.SetText(L"已用 3.2G");
    EXPECT_GT(DarkPixels(bar, 228, 0, 24), 10) << "the text is drawn";
}

} // namespace
