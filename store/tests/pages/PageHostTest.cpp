// The page host and its store pages as the user drives them: page types,
// tabs, search, category lists and the pages' buttons. Navigations are read
// from the browser controls (this machine has no HTML engine).
#include <gtest/gtest.h>

#include <exdisp.h>

#include <stdexcept>

#include "FileUtil.h"
#include "PageAddresses.h"
#include "StoreBrowsers.h"
#include "StorePagesRes.h"
#include "TabNavDialog.h"
#include "UiProbe.h"
#include "ModulePath.h"

namespace {

// A bare CWnd that serves as the top-level window holding the page host.
class Parent : public CWnd {};

class PageHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // OLE is started for the browser controls, and the configuration is reset so pages use
        // built-in addresses. The program folder is pointed at the shipped one beside the test
        // module. Parent and host share one 860 by 642 rectangle.
        OleInitialize(nullptr);
        PageConfig::Reset();
        std::wstring programFolder = GetModuleDir() + L"..\\korvessa\\";
        SetProgramFolder(programFolder);
        ASSERT_TRUE(parent_.CreateEx(0, nullptr, L"page host test", WS_POPUP | WS_VISIBLE,
                                     RECT{0, 0, 860, 642}, nullptr, 0));
        host_ = CreatePageHost(parent_.m_hWnd, RECT{0, 0, 860, 642});
        ASSERT_TRUE(host_);
    }
    void TearDown() override {
        // The host goes first, while its parent window still exists.
        host_.reset();
        parent_.DestroyWindow();
    }

    std::vector<std::wstring> TabTexts() {
        std::vector<std::wstring> texts;
        // Tab texts in strip order, compared whole with each case's list.
        for (int i = 0; i < host_->Tabs().GetCount(); ++i) texts.push_back(host_->Tabs().GetItemText(i));
        return texts;
    }
    // What the pages posted themselves (a shown page makes its browser then).
    static void HandlePosted() {
        // Runs every message already queued for this thread, such as those a shown page posted to
        // itself.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    // A page's browser is made once the windows waiting to be painted are
    // painted (at a timer after them): messages are handled until it is.
    static bool BrowserMade(const CHtmlCtrl& control) {
        // Handles messages until the control has a browser or WaitUntil gives up at its 10000
        // limit; false means no browser came.
        return uiprobe::WaitUntil([&] { return control.HasBrowser(); }, 10000);
    }
    std::wstring SelectedText() { return host_->Tabs().GetItemText(host_->Tabs().GetSel()); }
    void Click(HWND button) {
        ASSERT_TRUE(button);
        // The messages are sent, not posted, so the click's effects are done on return; (5, 5) is
        // a point in the button's client area. An ASSERT failure here returns from this helper
        // only.
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    void Click(StorePageDialog& page, UINT id) { Click(page.GetDlgItem(id)); }
    void Search(const std::wstring& keyword) {
        SetWindowTextW(host_->SearchField(), keyword.c_str());
        // The Enter key goes through the pre-translate walk as the message loop would pass it;
        // true means some window consumed it.
        MSG enter{host_->SearchField(), WM_KEYDOWN, VK_RETURN, 0};
        EXPECT_TRUE(CWnd::WalkPreTranslate(&enter));
    }
    void SelectCategory(int pageType, int item) {
        // Only the selected state is set; the host reacts to the list's change of state, as the
        // category test shows.
        ListView_SetItemState(host_->CategoryList(pageType), item, LVIS_SELECTED, LVIS_SELECTED);
    }

    Parent parent_;
    std::unique_ptr<TabNavDialog> host_;
};

TEST_F(PageHostTest, EachPageTypeShowsItsTabs) {
    // A new host starts at type 0.
    EXPECT_EQ(host_->GetCurrentType(), 0);
    struct Case {
        int type;
        std::vector<std::wstring> tabs;
        std::wstring selected;
        std::vector<int64_t> data;
    } cases[] = {
        {1, {L"热门精选"}, L"热门精选", {1}},
        {2, {L"腾讯游戏"}, L"腾讯游戏", {2}},
        {3, {L"网络游戏", L"单机游戏"}, L"网络游戏", {3, 0}},
        {4, {L"网络游戏", L"单机游戏"}, L"单机游戏", {0, 4}},
        {5, {L"常用软件"}, L"常用软件", {5}},
        {6, {L"游戏礼包"}, L"游戏礼包", {0}},
        {7, {}, L"", {}},
        {9, {L"正在下载", L"已完成"}, L"正在下载", {0, 0}},
        {10, {L"应用管理"}, L"应用管理", {0}},
        {11, {L"可更新应用"}, L"可更新应用", {0}},
        {12, {L"我的游戏", L"我的礼包"}, L"我的游戏", {0, 0}},
        {13, {L"我的游戏", L"我的礼包"}, L"我的礼包", {0, 0}},
        {99, {}, L"", {}},
    };
    // Types 3 and 4 share the online and single-player tabs, with 3 selecting the first and 4 the
    // second. The item data is {3, 0} for type 3 and {0, 4} for type 4, so the shown page's tab
    // carries its type. The gift, download, management and my-games tabs carry 0, and types 7 and
    // 99 leave the strip empty.
    for (const auto& c : cases) {
        host_->ShowPage(c.type);
        EXPECT_EQ(TabTexts(), c.tabs) << c.type;
        EXPECT_EQ(SelectedText(), c.selected) << c.type;
        for (size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(host_->Tabs().GetItemData(int(i)), c.data[i]) << c.type;
        EXPECT_EQ(host_->GetCurrentType(), c.type);
        // Showing a page never opens a category list by itself.
        EXPECT_FALSE(IsWindowVisible(host_->CategoryList(3)));
        EXPECT_FALSE(IsWindowVisible(host_->CategoryList(4)));
    }
    // The selected tab's window fills the page area and is the only one shown.
    host_->ShowPage(4);
    EXPECT_TRUE(IsWindowVisible(host_->GetPageWindow(4).m_hWnd));
    EXPECT_FALSE(IsWindowVisible(host_->GetPageWindow(3).m_hWnd));
    // Page 3 stays one of the strip's tabs while hidden; page 1's window is not a tab here.
    EXPECT_TRUE(host_->IsTabPresent(host_->GetPageWindow(3).m_hWnd));
    EXPECT_FALSE(host_->IsTabPresent(host_->GetPageWindow(1).m_hWnd));
    // The page window starts right below the strip, kStripHeight down from the top of the strip's
    // window.
    EXPECT_EQ(host_->GetPageWindow(4).GetRectInParent().top, TabCtrlComplex::kStripHeight);
}

// A slot's maker runs when its page first shows, once; until then nothing
// is built, and another page's showing leaves it waiting.
TEST_F(PageHostTest, ASlotWindowIsMadeWhenItsPageFirstShows) {
    int made = 0;
    HWND window = nullptr;
    // The maker makes a child of parent_; the check below shows the host moves it under the tabs
    // control.
    host_->AttachWindowMaker(TabNavDialog::Slot::UpdatableApps, [&] {
        ++made;
        window = CreateWindowExW(0, L"STATIC", L"made", WS_CHILD, 0, 0, 10, 10, parent_.m_hWnd, nullptr, nullptr,
                                 nullptr);
        return window;
    });
    // Showing another page leaves the maker unrun.
    host_->ShowPage(kPageAppManagement);
    EXPECT_EQ(made, 0);
    host_->ShowPage(kPageUpdatableApps);
    ASSERT_EQ(made, 1);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetParent(window), host_->Tabs().m_hWnd);
    // Leaving the page and showing it again reuses the window, so the count stays at 1.
    host_->ShowPage(kPageHotPicks);
    host_->ShowPage(kPageUpdatableApps);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(host_->SlotWindow(TabNavDialog::Slot::UpdatableApps), window);
}

TEST_F(PageHostTest, ShowingAPageOpensItsAddress) {
    const std::pair<int, CHtmlCtrl*> pages[] = {{1, &g_hotPicksCtrl}, {2, &g_tencentGamesCtrl},
                                                {3, &g_onlineGamesCtrl}, {4, &g_singlePlayerCtrl},
                                                {5, &g_commonSoftwareCtrl}, {6, &g_giftPackCtrl}};
    // keys[i] is the address of pages[i], in the same order.
    const PageKey keys[] = {PageKey::RMJX, PageKey::TXYX, PageKey::WLYX, PageKey::DJYX, PageKey::CYRJ, PageKey::YXLB};
    // A page is made when first shown.
    for (int type = kPageHotPicks; type <= kPageGameGiftPacks; ++type)
        EXPECT_EQ(host_->GetPageWindow(type).m_hWnd, nullptr) << type;
    for (size_t i = 0; i < 6; ++i) {
        auto [type, control] = pages[i];
        host_->ShowPage(type);
        // The first showing requests the page's address and tags the control with the page type.
        EXPECT_EQ(control->RequestedUrl(), PageAddress(keys[i])) << "first shown " << type;
        EXPECT_EQ(control->PageIndex(), type);
        // The platform's browser is in place even where it cannot load a page.
        EXPECT_TRUE(BrowserMade(*control)) << type;
        // Shown again, it opens its address again.
        Click(host_->GetPageWindow(type), host_->GetPageWindow(type).HomeCommand());
        // The home click navigates before this count is read, so the check shows that ShowPage
        // itself navigates exactly once more.
        int before = control->NavigationCount();
        host_->ShowPage(type);
        EXPECT_EQ(control->NavigationCount(), before + 1) << type;
        EXPECT_EQ(control->RequestedUrl(), PageAddress(keys[i])) << type;
    }
    // The my-gifts control is given its address though its page was never shown; the search
    // control navigates only on a search.
    EXPECT_EQ(g_myGiftsCtrl.RequestedUrl(), MyGiftsAddress());
    EXPECT_EQ(g_searchCtrl.NavigationCount(), 0);   // not until a search
}

// A browser is made when its page is first shown, and then opens the address
// the page was given before.
TEST_F(PageHostTest, PagesMakeTheirBrowsersWhenFirstShown) {
    for (CHtmlCtrl* control : {&g_hotPicksCtrl, &g_tencentGamesCtrl, &g_onlineGamesCtrl, &g_singlePlayerCtrl,
                               &g_commonSoftwareCtrl, &g_giftPackCtrl, &g_myGiftsCtrl, &g_searchCtrl})
        EXPECT_FALSE(control->HasBrowser()) << control->PageIndex();
    host_->ShowPage(kPageOnlineGames);
    // ShowPage returns before the browser is made; the browser comes after painting, so
    // BrowserMade must handle messages.
    EXPECT_FALSE(g_onlineGamesCtrl.HasBrowser()) << "made once the page has drawn";
    EXPECT_TRUE(BrowserMade(g_onlineGamesCtrl));
    // A second tab that is not chosen leaves its browser unmade until it is selected.
    EXPECT_FALSE(g_singlePlayerCtrl.HasBrowser());   // its tab is there, not chosen
    host_->Tabs().Select(1);
    EXPECT_TRUE(BrowserMade(g_singlePlayerCtrl));
    EXPECT_EQ(g_singlePlayerCtrl.RequestedUrl(), PageAddress(PageKey::DJYX));

    host_->ShowPage(kPageMyGames);
    // Posted messages are run, yet the my-gifts browser still waits for its tab to be selected.
    HandlePosted();
    EXPECT_FALSE(g_myGiftsCtrl.HasBrowser());
    host_->Tabs().Select(1);
    EXPECT_TRUE(BrowserMade(g_myGiftsCtrl));
    EXPECT_EQ(g_myGiftsCtrl.RequestedUrl(), MyGiftsAddress());
    // A page that is never shown never gets a browser.
    EXPECT_FALSE(g_hotPicksCtrl.HasBrowser());
}

TEST_F(PageHostTest, SearchOpensTheEncodedKeywordUnderTheRightPrefix) {
    host_->ShowPage(1);
    Search(L"王者 荣耀/1&x");
    // The keyword is sent as percent-escaped UTF-8: the Chinese characters as their bytes, the
    // space as %20, the slash as %2F and the ampersand as %26.
    const std::wstring encoded = L"%E7%8E%8B%E8%80%85%20%E8%8D%A3%E8%80%80%2F1%26x";
    EXPECT_EQ(host_->SearchUrl(), PageAddress(PageKey::SEARCH_PREFIX) + encoded);
    EXPECT_EQ(g_searchCtrl.RequestedUrl(), host_->SearchUrl());
    EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"热门精选", L"搜索结果"}));
    EXPECT_EQ(SelectedText(), L"搜索结果");
    EXPECT_EQ(host_->GetCurrentType(), 1);

    // The unreserved characters - . _ ~ pass unescaped, and the strip keeps its one results tab.
    Search(L"abc-._~");   // a second search keeps the one results tab
    EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"热门精选", L"搜索结果"}));
    EXPECT_EQ(g_searchCtrl.RequestedUrl(), PageAddress(PageKey::SEARCH_PREFIX) + L"abc-._~");

    host_->ShowPage(6);
    SetWindowTextW(host_->SearchField(), L"礼包");
    // On the gift-pack page, a click on the search picture searches too, under SEARCH_PREFIX_KA
    // instead of SEARCH_PREFIX.
    SendMessageW(host_->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SEARCH_PICTURE, STN_CLICKED),
                 reinterpret_cast<LPARAM>(host_->GetDlgItem(IDC_SEARCH_PICTURE)));
    EXPECT_EQ(g_searchCtrl.RequestedUrl(), PageAddress(PageKey::SEARCH_PREFIX_KA) + L"%E7%A4%BC%E5%8C%85");
    EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"游戏礼包", L"搜索结果"}));

    // Escape is consumed and closes nothing.
    MSG escape{host_->SearchField(), WM_KEYDOWN, VK_ESCAPE, 0};
    EXPECT_TRUE(CWnd::WalkPreTranslate(&escape));
    EXPECT_TRUE(IsWindow(host_->m_hWnd));
}

TEST_F(PageHostTest, CategoryListsOpenTheirCategoriesAndHide) {
    host_->ShowPage(1);   // sets the online page's list flag
    host_->ShowPage(3);
    auto& online = host_->GetPageWindow(3);
    Click(online, IDC_WLYX_ALL);   // the flag is set once the page is shown: the list opens
    EXPECT_TRUE(IsWindowVisible(host_->CategoryList(3)));
    SelectCategory(3, 0);
    // Item 0 of the online list adds a category path to WLYX, and the list hides once an item is
    // chosen.
    EXPECT_EQ(g_onlineGamesCtrl.RequestedUrl(), PageAddress(PageKey::WLYX) + L"lists/type=523");
    EXPECT_FALSE(IsWindowVisible(host_->CategoryList(3)));

    Click(online, IDC_WLYX_ALL);
    SelectCategory(3, 6);
    // Item 6 opens the page's own address with no category.
    EXPECT_EQ(g_onlineGamesCtrl.RequestedUrl(), PageAddress(PageKey::WLYX));
    Click(online, IDC_WLYX_ALL);
    Click(online, IDC_WLYX_ALL);   // the toggle closes it again
    EXPECT_FALSE(IsWindowVisible(host_->CategoryList(3)));

    host_->ShowPage(4);
    Click(host_->GetPageWindow(4), IDC_DJYX_ALL);
    SelectCategory(4, 14);
    // On the single-player list, item 14 opens the plain address and item 15 a category under it.
    EXPECT_EQ(g_singlePlayerCtrl.RequestedUrl(), PageAddress(PageKey::DJYX));
    Click(host_->GetPageWindow(4), IDC_DJYX_ALL);
    SelectCategory(4, 15);
    EXPECT_EQ(g_singlePlayerCtrl.RequestedUrl(), PageAddress(PageKey::DJYX) + L"lists/type=169");
    EXPECT_FALSE(IsWindowVisible(host_->CategoryList(4)));
}

TEST_F(PageHostTest, ShortcutsMoveTheActiveMarker) {
    host_->ShowPage(1);
    auto& hot = host_->GetPageWindow(1);
    // The home shortcut starts marked; choosing another shortcut moves the one marker there, and
    // home takes it back.
    EXPECT_TRUE(hot.IsMarked(IDC_RMJX_HOME));
    Click(hot, IDC_RMJX_TOPICS);
    EXPECT_EQ(g_hotPicksCtrl.RequestedUrl(), TopicsAddress());
    EXPECT_TRUE(hot.IsMarked(IDC_RMJX_TOPICS));
    EXPECT_FALSE(hot.IsMarked(IDC_RMJX_HOME));
    Click(hot, IDC_RMJX_HOME);
    EXPECT_TRUE(hot.IsMarked(IDC_RMJX_HOME));
    EXPECT_FALSE(hot.IsMarked(IDC_RMJX_TOPICS));

    host_->ShowPage(3);
    Click(host_->GetPageWindow(3), IDC_WLYX_TEMP_ALL);
    EXPECT_EQ(g_onlineGamesCtrl.RequestedUrl(), OnlineAllAddress());
    host_->ShowPage(4);
    Click(host_->GetPageWindow(4), IDC_DJYX_TEMP_ALL);
    EXPECT_EQ(g_singlePlayerCtrl.RequestedUrl(), SinglePlayerAllAddress());
    // IDC_DJYX_TEMP_ALL opens its own address and takes the marker off home.
    EXPECT_FALSE(host_->GetPageWindow(4).IsMarked(IDC_DJYX_HOME));
}

TEST_F(PageHostTest, GiftPackSubTabsAndHome) {
    host_->ShowPage(6);
    auto& gifts = host_->GetPageWindow(6);
    // Each sub-tab opens its own address and sets the gift sub-tab, with the marker following: 7
    // for the first, 8 for the second and 6 for home.
    Click(gifts, IDC_YXLB_FIRST_TAB);
    EXPECT_EQ(g_giftPackCtrl.RequestedUrl(), PageAddress(PageKey::FHDT));
    EXPECT_EQ(host_->GetGiftSubTab(), 7);
    EXPECT_TRUE(gifts.IsMarked(IDC_YXLB_FIRST_TAB));
    Click(gifts, IDC_YXLB_SECOND_TAB);
    EXPECT_EQ(g_giftPackCtrl.RequestedUrl(), PageAddress(PageKey::KHDQ));
    EXPECT_EQ(host_->GetGiftSubTab(), 8);
    EXPECT_FALSE(gifts.IsMarked(IDC_YXLB_FIRST_TAB));

    host_->ShowPage(1);
    // Clicked while page 1 is shown, the gift-pack home button brings page 6 back: its single tab
    // returns and it becomes the current type.
    Click(gifts, IDC_YXLB_HOME);
    EXPECT_EQ(host_->GetGiftSubTab(), 6);
    EXPECT_TRUE(gifts.IsMarked(IDC_YXLB_HOME));
    EXPECT_FALSE(gifts.IsMarked(IDC_YXLB_SECOND_TAB));
    EXPECT_EQ(g_giftPackCtrl.RequestedUrl(), PageAddress(PageKey::YXLB));
    EXPECT_EQ(TabTexts(), std::vector<std::wstring>{L"游戏礼包"});
    EXPECT_EQ(host_->GetCurrentType(), 6);
    EXPECT_EQ(&host_->GetPageBrowser(6), &g_giftPackCtrl);
}

TEST_F(PageHostTest, PagesSwallowEnterAndEscape) {
    // Enter and Escape reaching a page's button are consumed: nothing navigates, no search starts
    // and the page stays shown.
    host_->ShowPage(1);
    HWND home = host_->GetPageWindow(1).GetDlgItem(IDC_RMJX_HOME);
    int before = g_hotPicksCtrl.NavigationCount();
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        MSG msg{home, WM_KEYDOWN, key, 0};
        EXPECT_TRUE(CWnd::WalkPreTranslate(&msg));
    }
    EXPECT_EQ(g_hotPicksCtrl.NavigationCount(), before);   // no search, no default button
    EXPECT_EQ(g_searchCtrl.NavigationCount(), 0);
    EXPECT_TRUE(IsWindowVisible(host_->GetPageWindow(1).m_hWnd));
}

TEST_F(PageHostTest, BackAndForwardButtonsFollowTheBrowser) {
    host_->ShowPage(3);
    HWND back = host_->GetPageWindow(3).GetDlgItem(IDC_WLYX_BACK);
    HWND forward = host_->GetPageWindow(3).GetDlgItem(IDC_WLYX_FORWARD);
    // Its browser is made once the page has been drawn: till then the page
    // shows what a new browser tells, nowhere to go back or forward to.
    EXPECT_FALSE(g_onlineGamesCtrl.HasBrowser());
    EXPECT_FALSE(IsWindowEnabled(back));
    EXPECT_FALSE(IsWindowEnabled(forward));
    // CommandStateChange sets each button from its own command: first forward on with back off,
    // then the reverse.
    g_onlineGamesCtrl.CommandStateChange(CSC_NAVIGATEFORWARD, true);
    g_onlineGamesCtrl.CommandStateChange(CSC_NAVIGATEBACK, false);
    EXPECT_FALSE(IsWindowEnabled(back));
    EXPECT_TRUE(IsWindowEnabled(forward));
    g_onlineGamesCtrl.CommandStateChange(CSC_NAVIGATEBACK, true);
    g_onlineGamesCtrl.CommandStateChange(CSC_NAVIGATEFORWARD, false);
    EXPECT_TRUE(IsWindowEnabled(back));
    EXPECT_FALSE(IsWindowEnabled(forward));
}

TEST_F(PageHostTest, UndefinedPageNumbersAreReported) {
    // Each of 0, 7, 9 and 13 throws std::logic_error with this fixed message. GetPageBrowser(1)
    // throws as well, while type 14 has a window.
    for (int type : {0, 7, 9, 13}) {
        try {
            host_->GetPageWindow(type);
            ADD_FAILURE() << type;
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "未定义的HTML对象入参，请查看TabNavDialogType中的定义");
        }
    }
    EXPECT_THROW(host_->GetPageBrowser(1), std::logic_error);
    EXPECT_NO_THROW(host_->GetPageWindow(14));
}

} // namespace

// The strip's look: its pictures and cursor come from the program's
// resources, the tab under the mouse lights up, and one line of the search
// field has room between its margins.
TEST_F(PageHostTest, TabStripPicturesCursorAndHotTab) {
    TabCtrlComplex& tabs = host_->Tabs();
    // The strip draws in the bars style and has four 14 by 14 system images.
    EXPECT_EQ(tabs.DrawStyle(), TabCtrlStyle_VS2010_bars);
    int count = 0, width = 0, height = 0;
    ASSERT_NE(tabs.SystemImages(), nullptr);
    count = ImageList_GetImageCount(tabs.SystemImages());
    ImageList_GetIconSize(tabs.SystemImages(), &width, &height);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(width, 14);
    EXPECT_EQ(height, 14);

    host_->ShowPage(3);
    ASSERT_EQ(tabs.GetCount(), 2);
    POINT inFirst{20, 15}, beyond{530, 15};
    // (20, 15) lies in the first of the two tabs, and (530, 15) lies past both.
    ASSERT_EQ(tabs.HitTest(inFirst), 0);
    EXPECT_EQ(tabs.HitTest(beyond), -1);
    // Moving over a tab makes it hot and moving off clears it; WM_MOUSELEAVE clears it too.
    SendMessageW(tabs.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(inFirst.x, inFirst.y));
    EXPECT_EQ(tabs.HotItem(), 0);
    SendMessageW(tabs.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(beyond.x, beyond.y));
    EXPECT_EQ(tabs.HotItem(), -1);
    SendMessageW(tabs.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(inFirst.x, inFirst.y));
    SendMessageW(tabs.m_hWnd, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(tabs.HotItem(), -1);

    // Over a tab the hand of the resources, elsewhere the class cursor.
    SetCursorPos(0, 0);
    // The cursor is first moved away and then onto the first tab. SetCursor(nullptr) clears the
    // current cursor, so GetCursor afterwards shows only what WM_SETCURSOR set, and a true reply
    // means the strip set the cursor itself.
    POINT screen = inFirst;
    ClientToScreen(tabs.m_hWnd, &screen);
    SetCursorPos(screen.x, screen.y);
    // The hand comes from the executable's resources, not from the system cursors.
    HCURSOR hand = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDC_TAB_HAND));
    ASSERT_NE(hand, nullptr);
    SetCursor(nullptr);
    EXPECT_TRUE(SendMessageW(tabs.m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(tabs.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(GetCursor(), hand);

    // The search text has room between the margins.
    RECT format{};
    // The formatting rectangle is wider than 200 pixels, and the left and right margins are 8
    // each.
    SendMessageW(host_->SearchField(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    EXPECT_GT(format.right - format.left, 200);
    LRESULT margins = SendMessageW(host_->SearchField(), EM_GETMARGINS, 0, 0);
    EXPECT_EQ(LOWORD(margins), 8);
    EXPECT_EQ(HIWORD(margins), 8);
}
