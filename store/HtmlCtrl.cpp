#include "HtmlCtrl.h"

#include "DownloadRecords.h"
#include "DownloadRequest.h"
#include "DownloadTasks.h"
#include "EmuLaunch.h"
#include "BrowserHost.h"
#include "PageAddresses.h"
#include "ProductName.h"
#include "StoreBrowsers.h"
#include "TextConvert.h"
#include "WindowBackground.h"
#include "WindowPlace.h"

CHtmlCtrl g_windowlessHtmlCtrl(false);
StoreWindowCalls g_storeWindowCalls;
int (WINAPI* g_downloadMessageBox)(HWND, const wchar_t*, const wchar_t*, UINT) = CentredMessageBox;

namespace {

// The older record of the same package gives way to the new task; its
// request, if one still runs, is asked to stop so that only the new task
// writes the package's partial file (which the new task then resumes).
void ReplaceOlderTask(const std::wstring& packageName) {
    if (DlCountByPackage(packageName) <= 0) return;
    CppSQLite3Query older = DlQueryIdByPackage(packageName);
    auto id = static_cast<uint16_t>(older.eof() ? 0 : older.getIntField(0));
    older.finalize();
    DlDeleteTask(id);
    if (CRWDownFile* running = FindActiveRequest(id)) running->RequestPause();
}

} // namespace

bool CHtmlCtrl::HttpDownloadFile(const std::wstring& iconUrl, const std::wstring& downloadUrl,
                                 const std::wstring& apkFileName, const std::wstring& appName,
                                 const std::wstring& versionName, const std::wstring& packageName) {
    if (g_activeRequests.size() >= kMaxActiveDownloads) {
        g_downloadMessageBox(m_hWnd,
                             L"当前已有10个应用APP正在下载，考虑到您的网速，请稍等片刻后再下载新的APP！",
                             kProductName, MB_ICONEXCLAMATION | MB_OK);
        return false;
    }
    // Without a folder to write to, the task could neither be recorded nor
    // downloaded: the user learns it here rather than never.
    if (!DownloadFolderWritable()) {
        g_downloadMessageBox(m_hWnd, (L"下载目录无法写入，请检查程序目录的写入权限：\n" + DownloadFolderPath).c_str(),
                             L"tesselar安卓手游助手", MB_ICONEXCLAMATION | MB_OK);
        return false;
    }
    DownloadTaskInfo info{iconUrl, downloadUrl, apkFileName, appName, versionName, packageName};
    uint16_t id = 0;
    try {
        ReplaceOlderTask(packageName);
        id = NewTaskId();
    } catch (const CppSQLite3Exception&) {
        id = 0;
    }
    if (id == 0) {
        g_downloadMessageBox(m_hWnd, L"下载记录无法读写，请检查程序目录下的 dlrecords.db。",
                             kProductName, MB_ICONEXCLAMATION | MB_OK);
        return false;
    }
    g_taskPageType.Set(id, g_currentStorePageType);

    auto* request = new CRWDownFile(&info, id, true);
    request->SetLookupId(id);
    return QueueDownloadRequest(request);
}


// A native caller uses a temporary control: nothing of the control is used.
// Pages and start arguments may name only what the store offers: a path
// would make the plug-in open it, and a share (\\host\share\x.apk) would
// hand that host the user's Windows credentials.
void CHtmlCtrl::keydemo(const std::wstring& item) {
    if (item.empty()) return;   // nothing asked (a bare "-vqemu")
    if (!IsStoreItem(item)) {
        g_downloadMessageBox(m_hWnd, item.size() > kMaxStoreItemLength ? L"游戏地址过长，无法交给模拟器。"
                                                                          : L"这不是商店的游戏，无法交给模拟器。",
                             L"tesselar安卓手游助手", MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    PlayInEmulator(item);
}

void CHtmlCtrl::PlayInEmulator(const std::wstring& item) {
    if (LaunchInEmulator(item)) return;
    g_downloadMessageBox(m_hWnd, L"游戏地址过长，无法交给模拟器。", kProductName, MB_ICONEXCLAMATION | MB_OK);
}

CHtmlCtrl::CHtmlCtrl(bool chrome) : m_bChrome(chrome) {}

CHtmlCtrl::~CHtmlCtrl() {
    m_webPage.SetDocument(nullptr);
    if (browser_) {
        browser_->Close();
        browser_->Release();
    }
}

bool CHtmlCtrl::Create(const RECT& rect, HWND parent, UINT id) {
    if (!CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id)) return false;
    browser_ = BrowserHost::Open(*this);
    return true;
}

LRESULT CHtmlCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SIZE:
        if (browser_) browser_->Resize();
        break;
    case WM_ERASEBKGND:
        FillClient(m_hWnd, reinterpret_cast<HDC>(wParam), static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return 1;
    case WM_DESTROY:
        if (browser_) {
            browser_->Close();
            browser_->Release();
            browser_ = nullptr;
        }
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CHtmlCtrl::Navigate(const std::wstring& url) {
    if (!m_hWnd) return;
    requestedUrl_ = url;
    ++navigations_;
    if (browser_) browser_->Navigate(url);
}

void CHtmlCtrl::GoBack() {
    if (browser_) browser_->GoBack();
}

void CHtmlCtrl::GoForward() {
    if (browser_) browser_->GoForward();
}

void CHtmlCtrl::Refresh() {
    if (!m_hWnd) return;
    ++navigations_;
    if (browser_) browser_->Refresh();
}

IDispatch* CHtmlCtrl::CurrentDocument() { return browser_ ? browser_->Document() : nullptr; }

std::wstring CHtmlCtrl::CurrentLocation() { return browser_ ? browser_->Location() : L""; }

HRESULT CHtmlCtrl::GetExternalFor(const std::wstring& documentUrl, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsOwnPageAddress(documentUrl)) return S_FALSE;
    *out = &external_;
    external_.AddRef();
    return S_OK;
}

bool CHtmlCtrl::ServesExternal() { return IsOwnPageAddress(CurrentLocation()); }

// Store links use "javascript:;" as a placeholder that must go nowhere.
bool CHtmlCtrl::CancelsNavigation(const std::wstring& url) const { return url == L"javascript:;"; }

void CHtmlCtrl::CommandStateChange(long command, bool enabled) {
    if (m_nPageIndex == 0) return;
    if (command != CSC_NAVIGATEFORWARD && command != CSC_NAVIGATEBACK) return;
    if (g_storeWindowCalls.commandState) g_storeWindowCalls.commandState(m_nPageIndex, command, enabled);
}

int CHtmlCtrl::OnShowMessage(const std::wstring& text, const std::wstring& caption, UINT type) {
    return g_downloadMessageBox(m_hWnd, text.c_str(), caption.c_str(), type);
}

DWORD CHtmlCtrl::HostFlags(DWORD flags) const {
    return m_bChrome ? flags : flags | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
}

// The detail page replaces the page host only where a window shows it;
// otherwise the page opens it itself, so the content area never goes blank.
void CHtmlCtrl::AppDetail(const std::wstring& url) {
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
        SendPageState(ReadPageRecordStates(g_phoneConnectionState.load() == 1));
    } catch (const CppSQLite3Exception&) {
    }
}

int PhonePageIndexForPageType(int code) {
    switch (code) {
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
        size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* data = GlobalLock(block)) {
                memcpy(data, text.c_str(), bytes);
                GlobalUnlock(block);
                if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
            } else {
                GlobalFree(block);
            }
        }
    }
    CloseClipboard();
}

void CHtmlCtrl::refreshURL(const std::wstring&) { g_myGiftsCtrl.Navigate(MyGiftsAddress()); }

void CHtmlCtrl::NotifyTaskState(const std::wstring& taskNumber) {
    std::vector<PageRecordState> records;
    try {
        if (IsNumericString(taskNumber) && !taskNumber.empty() && taskNumber.size() <= 5) {
            unsigned long id = std::wcstoul(taskNumber.c_str(), nullptr, 10);
            if (id <= 0xFFFF)
                if (auto state = ReadTaskRecordState(static_cast<uint16_t>(id))) records.push_back(*state);
        }
    } catch (const CppSQLite3Exception&) {
        return;
    }
    SendPageState(records);
}

// Only the store's own pages learn about the downloads.
void CHtmlCtrl::SendPageState(const std::vector<PageRecordState>& records) {
    if (!ServesExternal()) return;
    IDispatch* document = CurrentDocument();
    if (!document) return;
    m_webPage.SetDocument(document);
    m_webPage.CallJScript(L"appUpdateCallback", Utf8ToWide(PageStateMessage(records)));
    m_webPage.SetDocument(nullptr);
    document->Release();
}
