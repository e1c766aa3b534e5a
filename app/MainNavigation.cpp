#include "MainNavigation.h"
#include "ContentHost.h"
#include "KorvessaDlg.h"
#include "MainMessages.h"
#include "MainServices.h"
#include "MobileDlg.h"
#include "MyPhoneDlg.h"
#include "PhoneSession.h"
#include "resource.h"

namespace {

const NavEntry kNavigation[kNavCount] = {
    {IDC_NAV_HOT_PICKS, L"res\\main\\remenjingxuan.png", {0, 118, 160, 32}, true, kPageHotPicks},
    {IDC_NAV_TENCENT_GAMES, L"res\\main\\tengxunyouxi.png", {0, 158, 160, 32}, true, kPageTencentGames},
    {IDC_NAV_ONLINE_GAMES, L"res\\main\\wangluoyouxi.png", {0, 198, 160, 32}, true, kPageOnlineGames},
    {IDC_NAV_SINGLE_PLAYER, L"res\\main\\danjiyouxi.png", {0, 238, 160, 32}, true, kPageSinglePlayerGames},
    {IDC_NAV_COMMON_SOFTWARE, L"res\\main\\chanyongruanjian.png", {0, 278, 160, 32}, true, kPageCommonSoftware},
    {IDC_NAV_MY_GAMES, L"res\\main\\wodeyouxi.png", {0, 391, 160, 32}, true, kPageMyGames},
    {IDC_NAV_MY_GIFT_PACKS, L"res\\main\\wodelibao.png", {0, 424, 160, 32}, true, kPageMyGiftPacks},
    {IDC_NAV_GIFT_PACKS, L"res\\main\\youxilibaopng.png", {0, 318, 160, 32}, true, kPageGameGiftPacks},
    // The phone section: shown while a phone is linked.
    {IDC_NAV_APP_MANAGEMENT, L"res\\main\\yingyongguanli.png", {0, 497, 160, 32}, false, kPageAppManagement},
    {IDC_NAV_UPDATABLE_APPS, L"res\\main\\kegengxinyingyong.png", {0, 530, 160, 32}, false, kPageUpdatableApps},
};

} // namespace

const NavEntry& NavEntryAt(int index) { return kNavigation[index - 1]; }

int NavIndexOfControl(int id) {
    for (int index = 1; index <= kNavCount; ++index)
        if (kNavigation[index - 1].id == id) return index;
    return 0;
}

NavButton* CkorvessaDlg::NavButtonAt(int index) {
    return index >= 1 && index <= kNavCount ? &m_navButtons[index - 1] : nullptr;
}

void CkorvessaDlg::ClearNavHighlight(int index) {
    if (NavButton* button = NavButtonAt(index)) button->Light(false);
}

void CkorvessaDlg::SetNavHighlight(int index) {
    if (NavButton* button = NavButtonAt(index)) button->Light(true);
}

namespace {

bool Shown(HWND window) { return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// Shows or hides a view as ShowWindow does, without painting now: Wine
// erases and frames a view and each of its children at once otherwise. The
// parts paint at their turn in the message loop, the window answering
// between them.
void ShowUnpainted(HWND view, bool show) {
    if (Shown(view) == show) return;
    ::SendMessageW(view, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);   // a host builds its page then
    ::SetWindowPos(view, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_DEFERERASE |
                       (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

// The column's item of a page type of the page host; 0 for none.
int ItemOfPage(int pageType) {
    if (pageType == kPageDownloadLists) return IDC_DOWNLOAD_MANAGER;
    for (int index = 1; index <= kNavCount; ++index)
        if (NavEntryAt(index).pageType == pageType) return NavEntryAt(index).id;
    return 0;
}

} // namespace

// Read from the windows themselves, so that it holds however they came to
// show (the main window may itself be hidden or not shown yet).
int CkorvessaDlg::ShownItem() const {
    if (m_myPhoneView.m_hWnd && Shown(m_myPhoneView.m_hWnd)) return IDC_PHONE_SECTION;
    if (!m_pageHost->m_hWnd || !Shown(m_pageHost->m_hWnd)) return 0;
    int type = m_pageHost->ShownType();
    // Search results stand among the tabs of the page searched from.
    if (type == kPageSearchResults) type = m_pageHost->GetCurrentType();
    return ItemOfPage(type);
}

void CkorvessaDlg::UpdateLight() {
    m_litItem = ShownItem();
    for (int index = 1; index <= kNavCount; ++index)
        m_navButtons[index - 1].Light(NavEntryAt(index).id == m_litItem);
    m_downloadManagerButton.Light(m_litItem == IDC_DOWNLOAD_MANAGER);
    m_phoneSection.Light(m_litItem == IDC_PHONE_SECTION);
}

// The index becomes current; the light follows the page once it shows.
void CkorvessaDlg::SelectNav(int index) { m_navIndex = index; }

// The page host starts a store page again from its start address whenever
// it shows it.
void CkorvessaDlg::ShowPage(int pageType) {
    m_phoneViewWaits = false;
    m_myPhoneView.ShowWindow(SW_HIDE);
    m_pageHost->ShowPage(pageType);
    m_pageHost->ShowWindow(SW_SHOW);
    UpdateLight();
}

bool CkorvessaDlg::OnNavCommand(int id) {
    int index = NavIndexOfControl(id);
    if (index == 0) return false;
    switch (index) {
    case kNavMyGiftPacks: OnNavMyGiftPacks(); break;
    case kNavGameGiftPacks: OnNavGiftPacks(); break;
    case kNavAppManagement:
    case kNavUpdatableApps: OnNavPhonePage(index, NavEntryAt(index).pageType); break;
    default:
        SelectNav(index);
        ShowPage(NavEntryAt(index).pageType);
        break;
    }
    return true;
}

// Gift packs of the user need a login; without one, the login dialog runs
// over the page the user came from, which keeps the light, and nothing else
// changes unless it logs the user in.
void CkorvessaDlg::OnNavMyGiftPacks() {
    auto loggedIn = [] { return Services().loggedIn && Services().loggedIn(); };
    if (!loggedIn()) {
        // The my-games page's gift tab, chosen, goes back to its games.
        if (Shown(m_pageHost->m_hWnd) && m_pageHost->ShownType() == kPageMyGiftPacks) ShowPage(kPageMyGames);
        UpdateLight();
        RunService(Services().runLogin, m_hWnd);
        if (!loggedIn()) return;
    }
    SelectNav(kNavMyGiftPacks);
    ShowPage(kPageMyGiftPacks);
}

// The gift-pack item always leads back to the page's main tab, whichever
// sub-tab was chosen when the user left it.
void CkorvessaDlg::OnNavGiftPacks() {
    SelectNav(kNavGameGiftPacks);
    ShowPage(kPageGameGiftPacks);
    m_pageHost->GiftPackPage().ShowMainTab();
}

// App management and updatable apps: the phone manager's page; without a
// phone the connection guide runs over it.
void CkorvessaDlg::OnNavPhonePage(int index, int pageType) {
    SelectNav(index);
    ShowPage(pageType);
    if (ProgramPhone().link.NoPhone()) {
        ShowConnectionGuide();
        return;
    }
    int mode = index == kNavAppManagement ? 0 : 1;
    if (CMobileDlg* manager = CMobileDlg::Instance(mode)) {
        if (mode == 0) manager->OnShowInstalledApps();
        else manager->OnShowUpdatableApps();
        ShowPage(pageType);
    }
}

// The current index stays; the light goes to the download manager with the lists.
void CkorvessaDlg::OnDownloadManager() { ShowPage(kPageDownloadLists); }

// The my-phone view shows whole or not at all: a view still being built
// (a part a message) shows once it is, unless another view came meanwhile.
int CkorvessaDlg::ShowPhoneView(int index) {
    bool phone = index == 0, host = index == kNavAppManagement;
    if (phone) m_myPhoneView.MakeCurrentPageAhead();
    bool whole = !phone || !g_myPhoneDlg || g_myPhoneDlg->Built();
    m_phoneViewWaits = phone && !whole;
    ShowUnpainted(m_myPhoneView.m_hWnd, phone && whole);
    ShowUnpainted(m_pageHost->m_hWnd, host);
    UpdateLight();
    if (m_phoneViewWaits) g_myPhoneDlg->WhenBuilt([this] {
        if (m_phoneViewWaits) ShowPhoneView(0);
    });
    return 1;
}

void CkorvessaDlg::ShowPhoneSection(bool show) {
    int shown = show ? SW_SHOW : SW_HIDE;
    for (int id : {IDC_HEADER_PHONE, IDC_PHONE_SECTION})
        if (HWND part = GetDlgItem(id); part && Shown(part) != show) ::ShowWindow(part, shown);
    for (int index : {kNavAppManagement, kNavUpdatableApps}) {
        NavButton& item = m_navButtons[index - 1];
        if (!item.m_hWnd || Shown(item.m_hWnd) == show) continue;
        item.ShowWindow(shown);
        // Drawn by the window itself: its place is painted again, lit or not.
        RECT place = NavEntryAt(index).rect;
        place.right += place.left;
        place.bottom += place.top;
        ::InvalidateRect(m_hWnd, &place, FALSE);
    }
}

void CkorvessaDlg::HidePageHosts() {
    m_phoneViewWaits = false;
    m_myPhoneView.ShowWindow(SW_HIDE);
    if (Shown(m_pageHost->m_hWnd)) {
        m_pageHost->ShowWindow(SW_HIDE);
        ::UpdateWindow(m_hWnd);
    }
    UpdateLight();
}
