// Windows and boxes open centred on their owner and stay on the work area.
#include <gtest/gtest.h>
#include "TestWindow.h"
#include "WindowPlace.h"

namespace {

RECT WorkArea() {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

RECT WindowRect(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return rect;
}

RECT s_box{};

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (lstrcmpW(name, L"#32770") == 0 && ::IsWindowVisible(window)) *reinterpret_cast<HWND*>(found) = window;
    return TRUE;
}

void CALLBACK ReadAndCloseBox(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    s_box = WindowRect(box);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

} // namespace

TEST(WindowPlace, CentresOnTheOwnerAndKeepsToTheWorkArea) {
    TestWindow owner(400, 300);
    RECT work = WorkArea();
    struct Case { int x, y; bool visible; int width, height; POINT expected; } cases[] = {
        {100, 100, true, 200, 100, {200, 200}},
        // Near the corner: the window stays on the work area.
        {work.left, work.top, true, 600, 500, {work.left, work.top}},
        {work.right - 400, work.bottom - 300, true, 600, 500, {work.right - 600, work.bottom - 500}},
        // A hidden owner: the work area's middle.
        {100, 100, false, 200, 100,
         {work.left + (work.right - work.left - 200) / 2, work.top + (work.bottom - work.top - 100) / 2}},
    };
    for (const Case& c : cases) {
        ::SetWindowPos(owner.m_hWnd, nullptr, c.x, c.y, 400, 300,
                       SWP_NOZORDER | (c.visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        POINT at = CentredPlace(owner.m_hWnd, c.width, c.height);
        EXPECT_EQ(at.x, c.expected.x) << c.x << "," << c.y;
        EXPECT_EQ(at.y, c.expected.y) << c.x << "," << c.y;
    }
}

// Beside a window whose content must stay seen: the nearest side with room,
// on the work area; where it was wanted when no side has room.
TEST(WindowPlace, BesideAWindowOnTheNearestSideWithRoom) {
    RECT work = WorkArea();
    LONG cx = (work.left + work.right) / 2, cy = (work.top + work.bottom) / 2;
    POINT wanted{cx - 100, cy - 50};   // a 200 x 100 window centred
    struct Case { const char* what; RECT other; POINT expected; } cases[] = {
        {"in the middle: below", {cx - 200, cy - 150, cx + 200, cy + 150}, {cx - 100, cy + 150}},
        {"down to the bottom: above", {cx - 200, cy - 150, cx + 200, work.bottom}, {cx - 100, cy - 250}},
        {"the work area's full height: beside", {work.left, work.top, cx + 50, work.bottom}, {cx + 50, cy - 50}},
        {"all of it: as wanted", work, wanted},
    };
    for (const Case& c : cases) {
        POINT at = BesidePlace(c.other, wanted, 200, 100);
        EXPECT_EQ(at.x, c.expected.x) << c.what;
        EXPECT_EQ(at.y, c.expected.y) << c.what;
    }
}

// Asked by the window itself or by a control off its middle (a list in a
// corner), the box stands in the middle of the window.
TEST(WindowPlace, MessageBoxOpensCentredOnItsOwner) {
    TestWindow owner(500, 400);
    RECT work = WorkArea();
    ::SetWindowPos(owner.m_hWnd, nullptr, work.left + 20, work.top + 30, 500, 400, SWP_NOZORDER);
    HWND corner = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 300, 250, 150, 100, owner.m_hWnd,
                                    nullptr, nullptr, nullptr);
    ASSERT_TRUE(corner);
    RECT around = WindowRect(owner.m_hWnd);
    for (HWND asking : {owner.m_hWnd, corner}) {
        s_box = {};
        // The box runs its own loop: a timer of this thread reads and closes it.
        UINT_PTR timer = ::SetTimer(nullptr, 0, 100, ReadAndCloseBox);
        ASSERT_NE(timer, 0u);
        EXPECT_EQ(CentredMessageBox(asking, L"centred", L"box", MB_OK), IDOK);
        ::KillTimer(nullptr, timer);
        ASSERT_GT(s_box.right, s_box.left);
        EXPECT_NEAR((s_box.left + s_box.right) / 2, (around.left + around.right) / 2, 1) << (asking == corner);
        EXPECT_NEAR((s_box.top + s_box.bottom) / 2, (around.top + around.bottom) / 2, 1) << (asking == corner);
    }
}

namespace {

// A visible top-level dialog (the class boxes and dialogs share), owned by owner.
HWND OpenDialog(HWND owner) {
    return ::CreateWindowExW(0, L"#32770", L"dialog", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, owner, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

} // namespace

// A dialog asks about the windows over it, not the ones it stands over: the
// main window under the connection guide leaves the guide free for a box,
// a dialog or box over the guide does not.
TEST(WindowPlace, ADialogIsBusyOnlyWithWhatStandsOverIt) {
    HWND main = OpenDialog(nullptr);
    ASSERT_TRUE(main);
    HWND guide = OpenDialog(main);
    ASSERT_TRUE(guide);
    EXPECT_TRUE(DialogOpenOver(main)) << "the guide stands over the main window";
    EXPECT_FALSE(DialogOpenOver(guide)) << "the main window under it does not count";
    HWND over = OpenDialog(guide);
    ASSERT_TRUE(over);
    EXPECT_TRUE(DialogOpenOver(guide));
    ::DestroyWindow(over);
    ::EnableWindow(guide, FALSE);   // a modal box over it
    EXPECT_TRUE(DialogOpenOver(guide));
    ::EnableWindow(guide, TRUE);
    EXPECT_FALSE(DialogOpenOver(guide));
    ::DestroyWindow(guide);
    ::DestroyWindow(main);
}
