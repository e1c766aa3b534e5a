/*
 * Holds page windows keyed by page type inside one child window and shows only the current one. A
 * type gets its window from SetPage, or from a maker that runs once the host is visible with that
 * type current. If it has neither, Page makes a centred text placeholder. ShowPage records the
 * current type. If the host is hidden and a maker is waiting, building waits for WM_SHOWWINDOW,
 * which builds the page and shows it again.
 */
#include "ContentHost.h"

#include "FaceFont.h"
#include "WindowBackground.h"

namespace {

const COLORREF kPageBackground = RGB(242, 243, 245);
const COLORREF kPlaceholderText = RGB(107, 110, 117);

} // namespace

ContentHost::~ContentHost() {
    // The window is destroyed first, so no message reaches it after its brush and font are
    // deleted.
    DestroyWindow();
    if (m_background) ::DeleteObject(m_background);
    if (m_font) ::DeleteObject(m_font);
}

bool ContentHost::Create(HWND parent, const RECT& rect, UINT id) {
    // The rect carries the width and height in its right and bottom fields, so {10, 20, 300, 200}
    // becomes the area from 10, 20 to 310, 220.
    RECT area{rect.left, rect.top, rect.left + rect.right, rect.top + rect.bottom};
    if (!CreateEx(0, nullptr, L"", WS_CHILD | WS_CLIPCHILDREN, area, parent, id)) return false;
    m_background = ::CreateSolidBrush(kPageBackground);
    m_font = CreateFaceFont(L"微软雅黑", -20);
    return true;
}

const wchar_t* ContentHost::PageName(int type) {
    switch (type) {
    case kPageMyPhone: return L"我的手机";
    case kPageHotPicks: return L"热门精选";
    case kPageTencentGames: return L"腾讯游戏";
    case kPageOnlineGames: return L"网络游戏";
    case kPageSinglePlayerGames: return L"单机游戏";
    case kPageCommonSoftware: return L"常用软件";
    case kPageGameGiftPacks: return L"游戏礼包";
    case kPageDownloadLists: return L"下载管理";
    case kPageAppManagement: return L"应用管理";
    case kPageUpdatableApps: return L"可更新应用";
    case kPageMyGames: return L"我的游戏";
    case kPageMyGiftPacks: return L"我的礼包";
    }
    return L"";
}

HWND ContentHost::MakePlaceholder(int type) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    HWND page = ::CreateWindowExW(0, L"STATIC", PageName(type), WS_CHILD | SS_CENTER | SS_CENTERIMAGE, 0, 0,
                                  client.right, client.bottom, m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(PageControlId(type))),
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (page && m_font) ::SendMessageW(page, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    return page;
}

void ContentHost::SetPage(int type, HWND page) {
    auto it = m_pages.find(type);
    // Only a different window is destroyed, so setting the same page twice keeps it alive.
    if (it != m_pages.end() && it->second != page) ::DestroyWindow(it->second);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::SetParent(page, m_hWnd);
    // The page loses any popup frame and becomes a child that fills the host. It is shown only if
    // its type is current, so a page plugged in early stays hidden until ShowPage picks it.
    LONG_PTR style = ::GetWindowLongPtrW(page, GWL_STYLE);
    ::SetWindowLongPtrW(page, GWL_STYLE, (style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME)) | WS_CHILD);
    ::SetWindowLongPtrW(page, GWLP_ID, PageControlId(type));
    ::SetWindowPos(page, nullptr, 0, 0, client.right, client.bottom,
                   SWP_NOZORDER | SWP_FRAMECHANGED | (type == m_currentPage ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    m_pages[type] = page;
}

void ContentHost::SetPageMaker(int type, std::function<HWND()> make) {
    m_makers[type] = std::move(make);
    if (m_currentPage == type && Shown()) MakeCurrentPage();
}

bool ContentHost::Shown() const {
    return (::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool ContentHost::MakeCurrentPage() {
    auto maker = m_makers.find(m_currentPage);
    if (maker == m_makers.end()) return false;
    // The maker is moved out and erased before it runs, so it runs at most once even if it calls
    // back into the host. If it returns null, the type later falls back to a placeholder.
    std::function<HWND()> make = std::move(maker->second);
    m_makers.erase(maker);
    if (HWND page = make()) SetPage(m_currentPage, page);
    return true;
}

HWND ContentHost::Page(int type) {
    auto it = m_pages.find(type);
    if (it != m_pages.end()) return it->second;
    HWND page = MakePlaceholder(type);
    m_pages[type] = page;
    return page;
}

void ContentHost::ShowPage(int type, bool reload) {
    m_currentPage = type;
    // While the host is hidden the page is not built. WM_SHOWWINDOW builds it once the host
    // appears.
    if (!Shown() && m_makers.count(type)) {   // built when the host shows
        for (auto& [other, page] : m_pages) ::ShowWindow(page, SW_HIDE);
        return;
    }
    MakeCurrentPage();
    HWND shown = Page(type);
    for (auto& [other, page] : m_pages)
        if (page != shown) ::ShowWindow(page, SW_HIDE);
    ::ShowWindow(shown, SW_SHOW);
    ::SendMessageW(shown, WM_CONTENT_PAGE_SHOWN, reload ? 1 : 0, 0);
}

LRESULT ContentHost::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CTLCOLORSTATIC:   // the placeholders
        ::SetTextColor(reinterpret_cast<HDC>(wParam), kPlaceholderText);
        ::SetBkColor(reinterpret_cast<HDC>(wParam), kPageBackground);
        return reinterpret_cast<LRESULT>(m_background);
    case WM_ERASEBKGND:
        FillClient(m_hWnd, reinterpret_cast<HDC>(wParam), m_background);
        return TRUE;
    case WM_SHOWWINDOW:
        // MakeCurrentPage returns true only when a maker was waiting, so an ordinary show does not
        // send the page a second shown message.
        if (wParam && MakeCurrentPage()) ShowPage(m_currentPage);
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}
