// The picture buttons draw the frame of their state, on real windows.
#include <gtest/gtest.h>
#include <memory>
#include "PhoneSplitButton.h"
#include "PngButton.h"
#include "TestWindow.h"

namespace {

// The four frame colours in strip order. Frame() maps a pixel back to its index here, so the four
// must differ from each other and from TestWindow::kBackground.
const COLORREF kFrameColors[4] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(90, 90, 90)};

// A strip of four solid frames; frame 0 has a transparent square in its middle.
std::unique_ptr<Gdiplus::Bitmap> MakeStrip(int width, int height) {
    // PixelFormat32bppARGB keeps an alpha channel, so the square cleared below stays transparent
    // instead of turning into a colour.
    auto strip = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
    Gdiplus::Graphics g(strip.get());
    // Each frame is a quarter of the strip. A 160-wide strip gives four 40-pixel frames, and a
    // 162-wide one still gives 40 by integer division.
    int frame = width / 4;
    for (int i = 0; i < 4; ++i) {
        COLORREF c = kFrameColors[i];
        Gdiplus::SolidBrush brush(Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c)));
        g.FillRectangle(&brush, i * frame, 0, frame, height);
    }
    // SourceCopy makes the next fill write alpha 0 into the pixels; with the default blending, a
    // fully transparent brush would leave frame 0 red.
    g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    Gdiplus::SolidBrush clear(Gdiplus::Color(0, 0, 0, 0));
    // For a 160×40 strip, frame/2-4 = 16 and height/2-4 = 16, so the hole covers 16..23 on both
    // axes. That contains the (20,20) point the transparency checks read.
    g.FillRectangle(&clear, frame / 2 - 4, height / 2 - 4, 8, 8);
    return strip;
}

class PngButtonTest : public ::testing::Test {
protected:
    TestWindow parent;
    HWND Add(int id, RECT rect = {10, 10, 30, 30}) {
        return parent.AddChild(L"BUTTON", BS_OWNERDRAW, rect, id);
    }
    // The frame a button shows, told by the colour near its top-left corner.
    int Frame(HWND button) {
        // (3,3) lies in frame 0's solid part, away from the hole at 16..23, so any drawn frame
        // shows its own colour there. -1 means no frame colour was found, as when the background
        // shows through.
        COLORREF color = TestWindow::PixelOf(button, 3, 3);
        for (int i = 0; i < 4; ++i)
            if (color == kFrameColors[i]) return i;
        return -1;
    }
    static void Click(HWND button) {
        ::SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
};

TEST_F(PngButtonTest, StripFixesTheSizeAndKeepsTheCorner) {
    CPngButton a, b;
    a.SubclassWindow(Add(1, {10, 10, 90, 20}));
    // A 1×1 rectangle checks that the strip also enlarges a button, not only shrinks the 80×10
    // one.
    b.SubclassWindow(Add(2, {50, 60, 51, 61}));
    auto strip = MakeStrip(160, 40);
    a.SetImage(strip.get());
    // 162 is not a multiple of four: the expected width is 162/4 = 40, with the remainder dropped.
    auto wide = MakeStrip(162, 40);
    b.SetImage(wide.get());
    RECT ra = a.GetRectInParent(), rb = b.GetRectInParent();
    EXPECT_EQ(ra.left, 10); EXPECT_EQ(ra.top, 10);
    // One frame sets the size: 40×40 from the strip's height and a quarter of its width, whatever
    // rectangle the button was created with.
    EXPECT_EQ(ra.right - ra.left, 40); EXPECT_EQ(ra.bottom - ra.top, 40);
    EXPECT_EQ(rb.left, 50); EXPECT_EQ(rb.top, 60);
    EXPECT_EQ(rb.right - rb.left, 40);   // the two extra pixels are never shown
}

TEST_F(PngButtonTest, FrameFollowsHoverPressAndLeave) {
    CPngButton button;
    button.SubclassWindow(Add(1));
    auto strip = MakeStrip(160, 40);
    button.SetImage(strip.get());
    // Frames 0 to 2 stand for rest, hover and held down. BM_SETSTATE FALSE while hovered returns
    // to 1, not 0.
    EXPECT_EQ(Frame(button), 0);
    button.SendMessage(WM_MOUSEHOVER);
    EXPECT_EQ(Frame(button), 1);
    button.SendMessage(BM_SETSTATE, TRUE);     // held down
    EXPECT_EQ(Frame(button), 2);
    button.SendMessage(BM_SETSTATE, FALSE);    // released over it
    EXPECT_EQ(Frame(button), 1);
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(Frame(button), 0);

    int selected = 1;
    // The button keeps the pointer, not the value. Changing `selected` with no message to the
    // button changes the frame, because PixelOf forces a repaint before reading.
    button.SetSelectionFlag(&selected);
    EXPECT_EQ(Frame(button), 2);
    selected = 0;
    EXPECT_EQ(Frame(button), 0);
}

TEST_F(PngButtonTest, TransparentPartsShowTheParent) {
    CPngButton button;
    button.SubclassWindow(Add(1));
    auto strip = MakeStrip(160, 40);
    button.SetImage(strip.get());
    // (20,20) falls inside the hole of frame 0, so the parent's kBackground is expected there
    // rather than black or a frame colour.
    EXPECT_EQ(TestWindow::PixelOf(button, 20, 20), TestWindow::kBackground);
}

TEST_F(PngButtonTest, DoubleClickIsTwoClicks) {
    CPngButton plain;
    CPngNavButton nav;
    plain.SubclassWindow(Add(1));
    nav.SubclassWindow(Add(2, {60, 10, 100, 50}));
    // Each button gets down, up, double-click and up. The expected count of two per id means the
    // double-click counts as a second click, for both kinds.
    for (HWND button : {plain.m_hWnd, nav.m_hWnd}) {
        ::SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ::SendMessageW(button, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
        ::SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    // TestWindow counts clicks from WM_COMMAND and describes them as posted, so the queue is
    // dispatched before the counts are read.
    TestWindow::Pump();
    EXPECT_EQ(parent.clicks[1], 2);
    EXPECT_EQ(parent.clicks[2], 2);
}

TEST_F(PngButtonTest, NavButtonStaysLitUntilItsOwnerClearsIt) {
    CPngNavButton nav;
    nav.SubclassWindow(Add(1));
    auto strip = MakeStrip(160, 40);
    nav.SetImage(strip.get());
    Click(nav);
    TestWindow::Pump();
    EXPECT_EQ(parent.clicks[1], 1);
    EXPECT_TRUE(nav.IsActive());
    // Leaving the button does not drop a nav button that is active back to frame 0: it keeps frame
    // 1 until ClearActive.
    nav.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(Frame(nav), 1);
    nav.ClearActive();
    EXPECT_EQ(Frame(nav), 0);
}

TEST_F(PngButtonTest, NavButtonIsNotLitByADragFromElsewhere) {
    CPngNavButton nav;
    nav.SubclassWindow(Add(1));
    auto strip = MakeStrip(160, 40);
    nav.SetImage(strip.get());
    // MK_LBUTTON in wParam means the mouse button was already down when the pointer arrived, as in
    // a drag started on another window.
    nav.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_FALSE(nav.IsHovered());
    EXPECT_EQ(Frame(nav), 0);
}

TEST_F(PngButtonTest, NoStripDrawsNothingAndDoesNotFail) {
    CPngButton button;
    button.SubclassWindow(Add(1));
    button.SetImage(nullptr);
    // A Bitmap made from a missing file has a failed status. SetImage is expected to treat it like
    // nullptr: zero width, and the parent's background at (15,15), inside the requested rectangle.
    Gdiplus::Bitmap broken(L"no such file.png");
    button.SetImage(&broken);
    RECT rect = button.GetRectInParent();
    EXPECT_EQ(rect.right - rect.left, 0);
    EXPECT_EQ(TestWindow::PixelOf(parent, 15, 15), TestWindow::kBackground);
}

// A window that draws its picture button in its own paint, as the main
// window's navigation column does.
class DrawingParent : public TestWindow {
public:
    CPngNavButton button;

protected:
    // LeavePaintToParent is called before the base WindowProc runs the paint, which reaches Paint
    // below through HandleSelfPaint.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_PAINT) button.LeavePaintToParent();
        return TestWindow::WindowProc(msg, wParam, lParam);
    }
    void Paint(HDC dc) override {
        TestWindow::Paint(dc);
        // TestWindow also paints for children that draw over it. The check draws the button only
        // into a DC of the parent window itself.
        if (::WindowFromDC(dc) == m_hWnd) button.PaintOnParent(dc);
    }
};

TEST(PngButtonOnParent, TheParentDrawsEveryLookAndAHiddenButtonNotAtAll) {
    DrawingParent parent;
    CPngNavButton& button = parent.button;
    button.SubclassWindow(parent.AddChild(L"BUTTON", BS_OWNERDRAW, {10, 10, 50, 50}, 1));
    auto strip = MakeStrip(160, 40);
    button.SetImage(strip.get());
    button.DrawOnParent();
    // Same lookup as the fixture's Frame(); this test builds its own parent, so it has no fixture.
    auto frame = [&] {
        COLORREF color = TestWindow::PixelOf(button, 3, 3);
        for (int i = 0; i < 4; ++i)
            if (color == kFrameColors[i]) return i;
        return -1;
    };
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(TestWindow::PixelOf(button, 20, 20), TestWindow::kBackground) << "its transparent part";
    button.SendMessage(WM_MOUSEHOVER);
    EXPECT_EQ(frame(), 1);
    button.SendMessage(BM_SETSTATE, TRUE);
    EXPECT_EQ(frame(), 2);
    button.SendMessage(BM_SETSTATE, FALSE);
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(frame(), 0);
    // SetActive shows frame 1 with no hover.
    button.SetActive();   // lit by its owner
    EXPECT_EQ(frame(), 1);
    button.ShowWindow(SW_HIDE);
    // (13,13) in the parent lies inside the button's 10..50 rectangle; a hidden button is expected
    // to leave only the background there.
    EXPECT_EQ(TestWindow::PixelOf(parent, 13, 13), TestWindow::kBackground);
}

// The split button draws a face, a separator and the arrow; a press on the
// arrow is no click (there is no menu to open).
TEST_F(PngButtonTest, SplitButtonDrawsItsSplitLookAndItsArrowOpensNothing) {
    PhoneSplitButton split;
    split.SubclassWindow(Add(1, {10, 10, 110, 34}));
    // The button is 100×24, so row 12 is its vertical middle. The separator is checked at x =
    // 100-16 = 84 and the arrow's centre column at 92.
    const int arrow = PhoneSplitButton::ArrowWidth(100), middle = 12;
    // Assert rather than expect: every later coordinate derives from `arrow`, so another width
    // would make those checks meaningless.
    ASSERT_EQ(arrow, 16);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), ink = ::GetSysColor(COLOR_BTNTEXT);
    EXPECT_EQ(TestWindow::PixelOf(split, 20, middle), face);                 // the label part, no label
    EXPECT_EQ(TestWindow::PixelOf(split, 100 - arrow, middle), ::GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(TestWindow::PixelOf(split, 100 - arrow / 2, middle - 1), ink);  // the arrow's top edge
    EXPECT_EQ(TestWindow::PixelOf(split, 100 - arrow / 2, middle - 3), face);
    EXPECT_EQ(TestWindow::PixelOf(split, 100 - arrow / 2 + 1, middle + 2), face);
    // (93,14) shows the face at rest. The expected ink here when pressed means the arrow is drawn
    // one pixel right and lower.
    split.SendMessage(BM_SETSTATE, TRUE);   // pressed: the arrow moves down and right a pixel
    EXPECT_EQ(TestWindow::PixelOf(split, 100 - arrow / 2 + 1, middle + 2), ink);
    split.SendMessage(BM_SETSTATE, FALSE);
    ::EnableWindow(split, FALSE);
    EXPECT_EQ(TestWindow::PixelOf(split, 100 - arrow / 2, middle - 1), ::GetSysColor(COLOR_GRAYTEXT));
    ::EnableWindow(split, TRUE);

    // Presses at x 20 (label part) and 92 (arrow). Only one click is expected for id 1, so the
    // arrow press sends none.
    for (int x : {20, 100 - arrow / 2}) {
        ::SendMessageW(split, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, middle));
        ::SendMessageW(split, WM_LBUTTONUP, 0, MAKELPARAM(x, middle));
    }
    TestWindow::Pump();
    EXPECT_EQ(parent.clicks[1], 1);
}

} // namespace
