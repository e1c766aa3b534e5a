#include "MainNavigation.h"
#include "ContentHost.h"
#include "KorvessaDlg.h"
#include "MainMessages.h"
#include "MainServices.h"
#include "MobileDlg.h"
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
    {IDC_NAV_APP_MANAGEMENT, L"res\\main\\yingyongguanli.png", {0, 497, 160, 32}, true, kPageAppManagement},
    {IDC_NAV_UPDATABLE_APPS, L"res\\main\\kegengxinyingyong.png", {0, 530, 160, 32}, true, kPageUpdatableApps},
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
    if (NavButton* button = NavButtonAt(index)) {
        button->ClearActive();
        button->Invalidate(false);
    }
}

void CkorvessaDlg::SetNavHighlight(int index) {
    if (NavButton* button = NavButtonAt(index)) {
        button->SetActive();
        button->Invalidate(false);
    }
}

void CkorvessaDlg::LightOnly(int controlId) {
    m_litItem = controlId;
    for (int index = 1; index <= kNavCount; ++index) {
        bool lit = NavEntryAt(index).id == controlId;
        if (lit == m_navButtons[index - 1].IsActive()) continue;
        if (lit) SetNavHighlight(index);
        else ClearNavHighlight(index);
    }
    // A click lights the clicked button itself; it goes dark here when its page does not show.
    bool lists = controlId == IDC_DOWNLOAD_MANAGER;
    if (lists != m_downloadManagerButton.IsActive()) {
        if (lists) m_downloadManagerButton.SetActive();
        else m_downloadManagerButton.ClearActive();
        m_downloadManagerButton.Invalidate(false);
    }
    // The phone section is a picture's part: a frame lights it.
    HWND phone = GetDlgItem(IDC_PHONE_SECTION);
    LONG_PTR style = ::GetWindowLongPtrW(phone, GWL_STYLE);
    LONG_PTR wanted = controlId == IDC_PHONE_SECTION ? style | WS_BORDER : style & ~static_cast<LONG_PTR>(WS_BORDER);
    if (wanted != style) {
        ::SetWindowLongPtrW(phone, GWL_STYLE, wanted);
        ::SetWindowPos(phone, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
}

// The index becomes current and its button the only one lit.
void CkorvessaDlg::SelectNav(int index) {
    m_navIndex = index;
    LightOnly(NavEntryAt(index).id);
}

// The page host starts a store page again from its start address whenever
// it shows it.
void CkorvessaDlg::ShowPage(int pageType) {
    m_myPhoneView.ShowWindow(SW_HIDE);
    m_pageHost->ShowPage(pageType);
    m_pageHost->ShowWindow(SW_SHOW);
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

// Gift packs of the user need a login; without one, the login dialog runs and
// nothing else changes unless it logs the user in.
void CkorvessaDlg::OnNavMyGiftPacks() {
    auto loggedIn = [] { return Services().loggedIn && Services().loggedIn(); };
    if (!loggedIn()) RunService(Services().runLogin, m_hWnd);
    if (!loggedIn()) {
        // The page shown keeps the light, once the click has let go of the
        // button; the my-games page's gift tab goes back to its games.
        ::PostMessageW(m_hWnd, WM_RESTORE_NAV_LIGHT, 0, 0);
        if (m_pageHost->IsWindowVisible() && m_pageHost->GetCurrentType() == kPageMyGames) ShowPage(kPageMyGames);
        return;
    }
    SelectNav(kNavMyGiftPacks);
    ShowPage(kPageMyGiftPacks);
}

void CkorvessaDlg::OnNavGiftPacks() {
    SelectNav(kNavGameGiftPacks);
    ShowPage(kPageGameGiftPacks);   // back to the page's main tab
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

void CkorvessaDlg::OnDownloadManager() {
    // The current index stays; the light goes to the download manager.
    LightOnly(IDC_DOWNLOAD_MANAGER);
    ShowPage(kPageDownloadLists);
}

int CkorvessaDlg::ShowPhoneView(int index) {
    bool phone = index == 0, host = index == kNavAppManagement;
    if (phone) LightOnly(IDC_PHONE_SECTION);
    else if (host && m_litItem == IDC_PHONE_SECTION) SelectNav(m_navIndex);
    m_myPhoneView.ShowWindow(phone ? SW_SHOW : SW_HIDE);
    if (m_pageHost->IsWindowVisible() != host) {
        m_pageHost->ShowWindow(host ? SW_SHOW : SW_HIDE);
        ::UpdateWindow(m_hWnd);
    }
    return 1;
}

void CkorvessaDlg::HidePageHosts() {
    m_myPhoneView.ShowWindow(SW_HIDE);
    if (m_pageHost->IsWindowVisible()) {
        m_pageHost->ShowWindow(SW_HIDE);
        ::UpdateWindow(m_hWnd);
    }
}
