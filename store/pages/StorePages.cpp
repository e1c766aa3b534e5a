/*
 * Defines the concrete store pages. Each constructor hands StorePageDialog its template, page
 * type, shared browser control, command ids and a button strip built by Strip. AddressPage's Home
 * navigates to its page.xml address and marks home. CRmjxDia and CategoryPage add a shortcut
 * handled in OnButton, and CategoryPage also passes the category-list toggle on to the host. The
 * gift-pack page keeps its shown tab as the host's sub-tab number, moves the markers to match, and
 * paints its own background white.
 */
#include "StorePages.h"

#include "PageAddresses.h"
#include "StoreBrowsers.h"
#include "TabNavDialog.h"

namespace {

// Back, forward, refresh and home in their places; then the page's shortcuts.
std::vector<PageButton> Strip(StorePageDialog::Commands c, std::vector<PageButton> more = {}) {
    // The four common buttons sit left to right at x 0, 36, 72 and 108; page shortcuts start at
    // 168, which is 108 plus the home button's width of 60.
    std::vector<PageButton> buttons = {
        {c.back, L"back.png", 0, 0, 36, 40, false},
        {c.forward, L"front.png", 36, 0, 36, 40, false},
        {c.refresh, L"refresh.png", 72, 0, 36, 40, false},
        {c.home, L"shouye.png", 108, 0, 60, 41, true},
    };
    // Shortcuts follow the common four, so OnInitDialog creates them after those.
    buttons.insert(buttons.end(), more.begin(), more.end());
    return buttons;
}

// Each page's command ids serve both for its strip and for WindowProc's click routing.
constexpr StorePageDialog::Commands kRmjx{IDC_RMJX_BACK, IDC_RMJX_FORWARD, IDC_RMJX_REFRESH, IDC_RMJX_HOME};
constexpr StorePageDialog::Commands kTxyx{IDC_TXYX_BACK, IDC_TXYX_FORWARD, IDC_TXYX_REFRESH, IDC_TXYX_HOME};
constexpr StorePageDialog::Commands kWlyx{IDC_WLYX_BACK, IDC_WLYX_FORWARD, IDC_WLYX_REFRESH, IDC_WLYX_HOME};
constexpr StorePageDialog::Commands kDjyx{IDC_DJYX_BACK, IDC_DJYX_FORWARD, IDC_DJYX_REFRESH, IDC_DJYX_HOME};
constexpr StorePageDialog::Commands kCyrj{IDC_CYRJ_BACK, IDC_CYRJ_FORWARD, IDC_CYRJ_REFRESH, IDC_CYRJ_HOME};
constexpr StorePageDialog::Commands kYxlb{IDC_YXLB_BACK, IDC_YXLB_FORWARD, IDC_YXLB_REFRESH, IDC_YXLB_HOME};

} // namespace

AddressPage::AddressPage(UINT templateId, int pageType, CHtmlCtrl& browser, Commands commands,
                         std::vector<PageButton> buttons, PageKey home)
    : StorePageDialog(templateId, pageType, browser, commands, std::move(buttons)), home_(home) {}

void AddressPage::Home() {
    browser_.Navigate(PageAddress(home_));
    // Marking home also clears any shortcut marker, for example the topics button after a visit to
    // topics.
    MarkOnly(HomeCommand());
}

CRmjxDia::CRmjxDia()
    : AddressPage(IDD_RMJX_PAGE, 1, g_hotPicksCtrl, kRmjx,
                  Strip(kRmjx, {{IDC_RMJX_TOPICS, L"zhuanti.png", 168, 0, 60, 41, true}}), PageKey::RMJX) {}

bool CRmjxDia::OnButton(UINT id) {
    if (id != IDC_RMJX_TOPICS) return false;
    browser_.Navigate(TopicsAddress());
    MarkOnly(IDC_RMJX_TOPICS);
    return true;
}

CTxyxDia::CTxyxDia() : AddressPage(IDD_TXYX_PAGE, 2, g_tencentGamesCtrl, kTxyx, Strip(kTxyx), PageKey::TXYX) {}

CategoryPage::CategoryPage(UINT templateId, int pageType, CHtmlCtrl& browser, Commands commands, UINT tempAll,
                           UINT toggle, PageKey home, std::wstring (*allAddress)())
    : AddressPage(templateId, pageType, browser, commands,
                  Strip(commands, {{tempAll, L"tempall.png", 168, 0, 60, 41, true}}), home),
      tempAll_(tempAll), toggle_(toggle), allAddress_(allAddress) {}

bool CategoryPage::OnButton(UINT id) {
    if (id == tempAll_) {
        browser_.Navigate(allAddress_());
        MarkOnly(tempAll_);
        return true;
    }
    if (id == toggle_) {
        // The host gets the toggle value before it is flipped, so the first click passes false and
        // the next one passes true.
        if (host_) host_->ShowCategoryList(PageType(), m_bListToggle);
        m_bListToggle = !m_bListToggle;
        return true;
    }
    return false;
}

CWlyxDia::CWlyxDia()
    : CategoryPage(IDD_WLYX_PAGE, 3, g_onlineGamesCtrl, kWlyx, IDC_WLYX_TEMP_ALL, IDC_WLYX_ALL, PageKey::WLYX,
                   OnlineAllAddress) {}

CDjyxDia::CDjyxDia()
    : CategoryPage(IDD_DJYX_PAGE, 4, g_singlePlayerCtrl, kDjyx, IDC_DJYX_TEMP_ALL, IDC_DJYX_ALL, PageKey::DJYX,
                   SinglePlayerAllAddress) {}

CCyrjDia::CCyrjDia() : AddressPage(IDD_CYRJ_PAGE, 5, g_commonSoftwareCtrl, kCyrj, Strip(kCyrj), PageKey::CYRJ) {}

CYXLBDia::CYXLBDia()
    : StorePageDialog(IDD_YXLB_PAGE, 6, g_giftPackCtrl, kYxlb,
                      Strip(kYxlb, {{IDC_YXLB_FIRST_TAB, L"fahaodating.png", 168, 0, 88, 41, true},
                                    {IDC_YXLB_SECOND_TAB, L"kahaodaquan.png", 256, 0, 88, 41, true}})) {}

BOOL CYXLBDia::OnInitDialog() {
    white_ = CreateSolidBrush(RGB(255, 255, 255));
    return StorePageDialog::OnInitDialog();
}

void CYXLBDia::ClearSubTabMark() {
    if (!host_) return;
    // The host's sub-tab number tells which button holds the marker: 6 home, 7 first tab, 8 second
    // tab. Any other value clears nothing.
    switch (host_->GetGiftSubTab()) {
    case 6: ClearMark(IDC_YXLB_HOME); break;
    case 7: ClearMark(IDC_YXLB_FIRST_TAB); break;
    case 8: ClearMark(IDC_YXLB_SECOND_TAB); break;
    }
}

void CYXLBDia::ShowMainTab() {
    if (!host_) return;
    ClearSubTabMark();
    host_->ShowPage(6);
    host_->SetGiftSubTab(6);
    MarkOnly(IDC_YXLB_HOME);
}

bool CYXLBDia::OnButton(UINT id) {
    if (!host_) return true;
    switch (id) {
    // These picture ids differ from the strip's back, forward and refresh ids in kYxlb, so
    // WindowProc's routing misses them and they are handled here.
    case IDC_YXLB_PIC_BACK: browser_.GoBack(); return true;
    case IDC_YXLB_PIC_FORWARD: browser_.GoForward(); return true;
    case IDC_YXLB_PIC_REFRESH: browser_.Refresh(); return true;
    case IDC_YXLB_PIC_MAIN: host_->ShowPage(6); return true;
    case IDC_YXLB_PIC_KIND1:
    case IDC_YXLB_PIC_KIND2:
        // Both kind buttons open a gift-type address and set the host back to sub-tab 6 without
        // moving any marker.
        browser_.Navigate(GiftTypeAddress(id == IDC_YXLB_PIC_KIND1 ? 1147 : 1148));
        host_->SetGiftSubTab(6);
        return true;
    case IDC_YXLB_FIRST_TAB:
    case IDC_YXLB_SECOND_TAB: {
        bool first = id == IDC_YXLB_FIRST_TAB;
        // The old marker is cleared while the host still holds the previous sub-tab number, so
        // this has to run before SetGiftSubTab.
        ClearSubTabMark();
        browser_.Navigate(PageAddress(first ? PageKey::FHDT : PageKey::KHDQ));
        host_->SetGiftSubTab(first ? 7 : 8);
        MarkOnly(id);
        return true;
    }
    }
    return false;
}

LRESULT CYXLBDia::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The white brush is returned only when the colour request names this dialog itself.
    if (msg == WM_CTLCOLORDLG && reinterpret_cast<HWND>(lParam) == m_hWnd) return reinterpret_cast<LRESULT>(white_);
    // The brush made in OnInitDialog is freed at final destruction, and the handle is reset so it
    // cannot be freed twice.
    if (msg == WM_NCDESTROY && white_) {
        DeleteObject(white_);
        white_ = nullptr;
    }
    return StorePageDialog::WindowProc(msg, wParam, lParam);
}

// The search page has only a refresh button. Back, forward and home are 0, so WindowProc never
// routes to them and IsBackOrForward is false for every id.
CDiaSearch::CDiaSearch()
    : StorePageDialog(IDD_SEARCH_PAGE, 14, g_searchCtrl, {0, 0, IDC_SEARCH_REFRESH, 0},
                      {{IDC_SEARCH_REFRESH, L"refresh.png", 0, 0, 36, 40, false}}) {}
