// A page handed as a maker is built when the host, shown, first shows it,
// and once.
#include <gtest/gtest.h>

#include "ContentHost.h"

TEST(ContentHost, AMadePageIsBuiltWhenFirstShownAndOnce) {
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent);
    ContentHost host;
    ASSERT_TRUE(host.Create(parent, {0, 0, 300, 200}, 1));
    int made = 0;
    HWND page = nullptr;
    host.SetPageMaker(kPageMyPhone, [&] {
        ++made;
        page = ::CreateWindowExW(0, L"STATIC", L"made", WS_CHILD, 0, 0, 10, 10, host.m_hWnd, nullptr, nullptr, nullptr);
        return page;
    });
    host.ShowPage(kPageMyPhone);   // the host is hidden: nothing is built yet
    EXPECT_EQ(made, 0);
    EXPECT_EQ(host.CurrentPage(), kPageMyPhone);

    host.ShowWindow(SW_SHOW);
    ASSERT_EQ(made, 1);
    EXPECT_EQ(host.Page(kPageMyPhone), page);
    EXPECT_TRUE(::GetWindowLongPtrW(page, GWL_STYLE) & WS_VISIBLE);

    host.ShowPage(kPageHotPicks);   // no maker: a placeholder
    host.ShowWindow(SW_HIDE);
    host.ShowWindow(SW_SHOW);
    host.ShowPage(kPageMyPhone);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(host.Page(kPageMyPhone), page);
    EXPECT_FALSE(::GetWindowLongPtrW(host.Page(kPageHotPicks), GWL_STYLE) & WS_VISIBLE);
    host.DestroyWindow();
    ::DestroyWindow(parent);
}
