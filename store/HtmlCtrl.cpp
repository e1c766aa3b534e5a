/*
 * Hosts a store page in the platform browser and answers the page's calls through window.external.
 * Creating the control may make the browser at once or defer it until first shown; then WindowProc
 * makes it in one message and navigates to the address last asked for in a second. Script calls
 * arrive as methods: downloads, launches in the emulator, clipboard copies and the main window's
 * page markers (through g_storeWindowCalls). Download state flows back by reading the records and
 * calling the page's appUpdateCallback, and only pages whose address IsOwnPageAddress accepts get
 * the external object or that state.
 */
#include "HtmlCtrl.h"

#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "EmuLaunch.h"
#include "BrowserHost.h"
#include "PageAddresses.h"
#include "ProductName.h"
#include "StoreBrowsers.h"
#include "TextConvert.h"
#include "WebAddress.h"
#include "WindowMessages.h"
#include "WindowBackground.h"

StoreWindowCalls g_storeWindowCalls;

bool CHtmlCtrl::HttpDownloadFile(const std::wstring& iconUrl, const std::wstring& downloadUrl,
                                 const std::wstring& apkFileName, const std::wstring& appName,
                                 const std::wstring& versionName, const std::wstring& packageName) {
    // The page's arguments go into StartDownload in their given order, with this control's window
    // owning any message box it shows.
    return StartDownload({iconUrl, downloadUrl, apkFileName, appName, versionName, packageName}, m_hWnd);
}


// A native caller uses a temporary control: nothing of the control is used.
// Pages may name only what the store offers: a path would make the plug-in
// open it, and a share (\\host\share\x.apk) would hand that host the
// user's Windows credentials.
void CHtmlCtrl::keydemo(const std::wstring& item) {
    // An empty item is ignored without a message.
    if (item.empty()) return;
    if (!IsStoreItem(item)) {
        // The longer message is chosen when the item exceeds kMaxStoreItemLength; any other
        // refusal gets the not-a-store-game message.
        g_downloadMessageBox(m_hWnd, item.size() > kMaxStoreItemLength ? L"游戏地址过长，无法交给模拟器。"
                                                                          : L"这不是商店的游戏，无法交给模拟器。",
                             kProductName, MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    PlayInEmulator(item);
}

void CHtmlCtrl::PlayStartItem(const std::wstring& item) {
    // An empty item is passed on so the launch itself decides what a bare start does.
    if (item.empty() || IsStoreItem(item) || IsWebAddress(item) || IsLocalPackageFile(item)) {
        PlayInEmulator(item);
        return;
    }
    std::wstring text = L"这不是商店的游戏，也不是本机磁盘上的游戏文件，无法交给模拟器：\n" + item;
    g_downloadMessageBox(m_hWnd, text.c_str(), kProductName, MB_ICONEXCLAMATION | MB_OK);
}

void CHtmlCtrl::PlayInEmulator(const std::wstring& item) {
    // A refused launch is reported as an over-long address, the one refusal left after the checks
    // of the callers.
    if (LaunchInEmulator(item)) return;
    g_downloadMessageBox(m_hWnd, L"游戏地址过长，无法交给模拟器。", kProductName, MB_ICONEXCLAMATION | MB_OK);
}

CHtmlCtrl::CHtmlCtrl(bool chrome) : m_bChrome(chrome) {}

CHtmlCtrl::~CHtmlCtrl() {
    // The script helper lets go of any document first, then the browser is closed and released.
    m_webPage.SetDocument(nullptr);
    if (m_browser) {
        m_browser->Close();
        m_browser->Release();
    }
}

bool CHtmlCtrl::Create(const RECT& rect, HWND parent, UINT id, bool whenShown) {
    if (!CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id)) return false;
    // With whenShown only the flag is set; the browser waits for the first showing message.
    if (whenShown) m_openWhenShown = true;
    else m_browser = BrowserHost::Open(*this);
    return true;
}

// The page is drawn before the browser is made.
void CHtmlCtrl::OpenBrowser() {
    if (!m_openWhenShown || !m_hWnd) return;
    // Cleared before sending so repeated show messages ask for one browser only.
    m_openWhenShown = false;
    SendAfterPaints(m_hWnd, WM_OPEN_BROWSER, kMakeBrowser);
}

// A step a message, the window answering between them (each is long under
// Wine): the browser made, its first address asked for.
void CHtmlCtrl::OpenBrowserNow(WPARAM step) {
    if (!m_hWnd) return;
    if (step == kMakeBrowser) {
        // A browser already made ends the step, so a duplicate message does nothing.
        if (m_browser) return;
        m_browser = BrowserHost::Open(*this);
        m_navigateWhenOpen = m_browser != nullptr;
        // The address is asked for in a later message so the window can paint between the two slow
        // steps.
        if (m_navigateWhenOpen) ::PostMessageW(m_hWnd, WM_OPEN_BROWSER, kFirstAddress, 0);
    } else if (m_navigateWhenOpen) {   // unless an address was asked for meanwhile
        // Navigate clears the flag, so an address asked for between the steps is not overwritten
        // by an older one.
        m_navigateWhenOpen = false;
        if (m_browser && !m_requestedUrl.empty()) m_browser->Navigate(m_requestedUrl);
    }
}

LRESULT CHtmlCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SIZE:
        if (m_browser) m_browser->Resize();
        break;
    case WM_WINDOWPOSCHANGED:   // shown as a tab of its own
        // Only a show (not a move or resize) starts the deferred browser.
        if (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW) OpenBrowser();
        break;
    case WM_OPEN_BROWSER:
        OpenBrowserNow(wParam);
        return 0;
    case WM_ERASEBKGND:
        // The client is painted white and 1 is returned, so the area is never left unpainted
        // before the browser covers it.
        FillClient(m_hWnd, reinterpret_cast<HDC>(wParam), static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return 1;
    case WM_DESTROY:
        if (m_browser) {
            m_browser->Close();
            m_browser->Release();
            // Nulled here so the destructor does not close it again; the deferred open is
            // cancelled as well, since no window is left to host it.
            m_browser = nullptr;
        }
        m_openWhenShown = false;
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CHtmlCtrl::Navigate(const std::wstring& url) {
    if (!m_hWnd) return;
    // The address and count are kept even without a browser, so a deferred browser opens this
    // address first.
    m_requestedUrl = url;
    ++m_navigations;
    if (!m_browser) return;
    // A direct navigation supersedes the pending first address.
    m_navigateWhenOpen = false;
    m_browser->Navigate(url);
}

void CHtmlCtrl::GoBack() {
    if (m_browser) m_browser->GoBack();
}

void CHtmlCtrl::GoForward() {
    if (m_browser) m_browser->GoForward();
}

void CHtmlCtrl::Refresh() {
    if (!m_hWnd) return;
    ++m_navigations;
    if (m_browser) m_browser->Refresh();
}

IDispatch* CHtmlCtrl::CurrentDocument() { return m_browser ? m_browser->Document() : nullptr; }

std::wstring CHtmlCtrl::CurrentLocation() { return m_browser ? m_browser->Location() : L""; }

HRESULT CHtmlCtrl::GetExternalFor(const std::wstring& documentUrl, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsOwnPageAddress(documentUrl)) return S_FALSE;
    *out = &m_external;
    // The caller receives a reference of its own.
    m_external.AddRef();
    return S_OK;
}

bool CHtmlCtrl::ServesExternal() { return IsOwnPageAddress(CurrentLocation()); }

// Store links use "javascript:;" as a placeholder that must go nowhere.
bool CHtmlCtrl::CancelsNavigation(const std::wstring& url) const { return url == L"javascript:;"; }

void CHtmlCtrl::CommandStateChange(long command, bool enabled) {
    // A page index of 0 means no store page follows this browser, so its button states go nowhere.
    if (m_nPageIndex == 0) return;
    if (command != CSC_NAVIGATEFORWARD && command != CSC_NAVIGATEBACK) return;
    if (g_storeWindowCalls.commandState) g_storeWindowCalls.commandState(m_nPageIndex, command, enabled);
}

int CHtmlCtrl::OnShowMessage(const std::wstring& text, const std::wstring& caption, UINT type) {
    return g_downloadMessageBox(m_hWnd, text.c_str(), caption.c_str(), type);
}

DWORD CHtmlCtrl::HostFlags(DWORD flags) const {
    // Without chrome the host drops the 3-D border and the scroll bars.
    return m_bChrome ? flags : flags | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
}

// The detail page replaces the page host only where a window shows it;
// otherwise the page opens it itself, so the content area never goes blank.
void CHtmlCtrl::AppDetail(const std::wstring& url) {
    // Handing the address to itself would skip hiding the page hosts, so the control that is
    // itself the detail control just navigates.
    if (g_appDetailCtrl.GetSafeHwnd() && &g_appDetailCtrl != this) {
        g_appDetailCtrl.Navigate(url);
        if (g_storeWindowCalls.hidePageHosts) g_storeWindowCalls.hidePageHosts();
    } else {
        Navigate(url);
    }
}

bool CHtmlCtrl::AppStatus(const std::wstring& apkFileName, const std::wstring& version) {
    try {
        return IsPackageOffered(apkFileName, version);
    } catch (const CppSQLite3Exception&) {
        return true;   // unreadable records: the page offers the download
    }
}

void CHtmlCtrl::extCall(const std::wstring& text) {
    g_downloadMessageBox(m_hWnd, text.c_str(), L"call external!", MB_OK);
}

void CHtmlCtrl::PageInit(const std::wstring&) {
    try {
        // Failing to read the records sends nothing, leaving the page's own state as it was.
        SendPageState(ReadPageRecordStates(ProgramPhone().link.Linked()));
    } catch (const CppSQLite3Exception&) {
    }
}

int PhonePageIndexForPageType(int code) {
    switch (code) {
    // For example code 159 gives index 5; any code not listed gives 1.
    case 157: return 2;
    case 159: case 160: case 598: return 5;
    case 519: return 3;
    default: return 1;
    }
}

void CHtmlCtrl::PageType(int code) {
    if (g_storeWindowCalls.selectPhonePage) g_storeWindowCalls.selectPhonePage(PhonePageIndexForPageType(code));
}

void CHtmlCtrl::copykahao(const std::wstring& text) {
    if (!OpenClipboard(g_storeWindowCalls.mainWindow)) return;
    if (EmptyClipboard()) {
        // Counted with the terminator: three characters take (3 + 1) * 2 = 8 bytes where wchar_t
        // is two bytes.
        size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* data = GlobalLock(block)) {
                memcpy(data, text.c_str(), bytes);
                GlobalUnlock(block);
                // The clipboard owns the block only when SetClipboardData succeeds; otherwise it
                // is freed here.
                if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
            } else {
                GlobalFree(block);
            }
        }
    }
    // Reached whenever the clipboard was opened, so it is always closed again.
    CloseClipboard();
}

void CHtmlCtrl::refreshURL(const std::wstring&) { g_myGiftsCtrl.Navigate(MyGiftsAddress()); }

void CHtmlCtrl::NotifyTaskState(const std::wstring& taskNumber) {
    std::vector<PageRecordState> records;
    try {
        // At most five digits and then at most 0xFFFF: "70000" passes the length test but fails
        // the range test, and any rejected number sends an empty list.
        if (IsNumericString(taskNumber) && !taskNumber.empty() && taskNumber.size() <= 5) {
            unsigned long id = std::wcstoul(taskNumber.c_str(), nullptr, 10);
            if (id <= 0xFFFF)
                if (auto state = ReadTaskRecordState(static_cast<uint16_t>(id))) records.push_back(*state);
        }
    } catch (const CppSQLite3Exception&) {
        // An unreadable record file sends nothing at all, unlike a bad number.
        return;
    }
    SendPageState(records);
}

// Only the store's own pages learn about the downloads.
void CHtmlCtrl::SendPageState(const std::vector<PageRecordState>& records) {
    // Pages outside the store never receive download state.
    if (!ServesExternal()) return;
    IDispatch* document = CurrentDocument();
    if (!document) return;
    m_webPage.SetDocument(document);
    // The document is lent to the helper only for this call and taken back before the reference
    // from CurrentDocument is released.
    m_webPage.CallJScript(L"appUpdateCallback", Utf8ToWide(PageStateMessage(records)));
    m_webPage.SetDocument(nullptr);
    document->Release();
}
