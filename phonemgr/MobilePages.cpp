// The page machinery of the phone manager window: showing a page, the page
// worker's loads, and applying what a load brought on the user-interface
// thread.
#include "MobileDlg.h"

#include <atomic>

#include "ContactsWindow.h"
#include "MobileServices.h"
#include "PhoneAgent.h"
#include "PhoneLock.h"
#include "PhoneManagerRes.h"
#include "PhoneSession.h"
#include "PhoneTexts.h"
#include "WindowMessages.h"

namespace {

bool IsPicturePage(int page) { return page == kMobileAlbum || page == kMobileOtherPictures; }
bool IsListPage(int page) { return page >= kMobileMusic && page <= kMobileEBooks; }

const wchar_t kLoadFailedText[] = L"未能从手机读取列表，请检查手机连接后点击“刷新”重试。";
// A page of the phone's own data while its facts (its IMEI) are on their
// way, and when they cannot be had.
const wchar_t kReadingKeyText[] = L"正在读取手机信息……";
const wchar_t kKeyUnreadableText[] = L"未能读取手机信息，无法列出此页。请重新连接手机后重试。";
constexpr RECT kMediaPlace{178, 44, 178 + 811, 44 + 563};
constexpr int kHostIds[kMobilePageCount] = {0, 0, 0, 25558, 25559, 0, 25555, 25556, 25557, 0, 0, 0};
constexpr UINT kReadyMessages[kMobilePageCount] = {
    0, 0, 0, WM_MOBILE_ALBUM_READY, WM_MOBILE_OTHERPIC_READY, 0, WM_MOBILE_MUSIC_READY, WM_MOBILE_RING_READY,
    WM_MOBILE_EBOOK_READY, WM_MOBILE_SMS_READY, WM_MOBILE_CONTACTS_READY, 0};

// Every folder of the relative path, from the program folder down.
bool EnsureFolder(const std::wstring& relative) {
    std::wstring path = ProgramPath(L"");
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find(L'\\', start);
        if (end == std::wstring::npos) end = relative.size();
        path += relative.substr(start, end - start);
        if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
        path += L'\\';
        start = end + 1;
    }
    return true;
}

} // namespace

int CMobileDlg::OnShowInstalledApps() {
    ShowPage(kMobileInstalled);
    return ShowToolbar(kMobileInstalled);
}

int CMobileDlg::OnShowUpdatableApps() {
    ShowPage(kMobileUpdatable);
    return ShowToolbar(kMobileUpdatable);
}

void CMobileDlg::SetVisiblePage(int page) {
    for (int i = 0; i < kMobilePageCount; ++i) std::atomic_ref<int>(m_visible[i]).store(i == page ? 1 : 0);
    for (int id : {IDC_MOBILE_INSTALLED, IDC_MOBILE_UPDATABLE}) ::InvalidateRect(GetDlgItem(id), nullptr, FALSE);
}

void CMobileDlg::HideAppGrids() {
    // Neither grid can be clicked while its list is reloaded.
    if (m_installedGrid) m_installedGrid->ShowWindow(SW_HIDE);
    if (m_updatableGrid) m_updatableGrid->ShowWindow(SW_HIDE);
    ShowNotice(nullptr);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CMobileDlg::HideMediaHosts(int except) {
    for (int page = 0; page < kMobilePageCount; ++page)
        if (page != except && m_gridHosts[page]) ::ShowWindow(m_gridHosts[page], SW_HIDE);
}

void CMobileDlg::ShowNotice(const wchar_t* text) {
    HWND notice = GetDlgItem(IDC_MOBILE_LOAD_FAILED);
    if (text) ::SetWindowTextW(notice, text);
    ::ShowWindow(notice, text ? SW_SHOW : SW_HIDE);
}

void CMobileDlg::ShowPage(int page) {
    SetVisiblePage(page);
    HideAppGrids();
    HideMediaHosts(page);
    ShowToolbar(page == kMobileInstalled || page == kMobileUpdatable ? page : -1);
    if (!ProgramPhone().link.Linked()) {   // nothing to ask: the page says why it is empty
        ShowNotice(kNoPhoneListText);
        return;
    }
    m_worker.Queue(page);
    // A loaded page shows the window's own copy at once; the worker asks
    // the phone only after a refresh or a new link.
    if (LoadedFlag(page) != 0) RevealPage(page);
}

void CMobileDlg::ForgetPhone() {
    ++m_phone;
    for (int page = 0; page < kMobilePageCount; ++page) {
        std::atomic_ref<int>(m_loaded[page]).store(0);
        m_failed[page] = false;
        m_waitingKey[page] = LinkedPhoneKey::Known;
        m_pages[page] = PageData();
    }
    m_installedGrid->Load({});
    m_updatableGrid->Load({});
    // The media pages' lists and thumbnails were the earlier phone's.
    for (auto& grid : m_pictureGrids) grid.reset();
    for (auto& grid : m_listGrids) grid.reset();
    for (HWND& host : m_gridHosts) {
        if (host) ::DestroyWindow(host);
        host = nullptr;
    }
    for (int page = 0; page <= kMobileEBooks; ++page)
        if (PageShown(page)) ShowPage(page);
}

void CMobileDlg::ShowPageWithoutIndicator(int page) {
    m_worker.ClearBusyFlag();
    ShowPage(page);
}

void CMobileDlg::ShowContactsPage(int page) {
    // The lists show in a window of their own: this one keeps what it shows.
    SetVisiblePage(page);
    m_worker.Queue(page);
    if (LoadedFlag(page) != 0)   // loaded before: the window opens on what it has
        ::SendMessageW(m_hWnd, kReadyMessages[page], 0, 0);
}

void CMobileDlg::Refresh(int page) {
    if (page < 0 || page > kMobileContacts) return;
    std::atomic_ref<int>(m_loaded[page]).store(0);
    if (page == kMobileSms || page == kMobileContacts) ShowContactsPage(page);
    else ShowPage(page);
}

void CMobileDlg::RevealPage(int page) {
    if (!PageShown(page)) return;
    CUGCtrl* grid = page == kMobileInstalled ? static_cast<CUGCtrl*>(m_installedGrid.get())
                    : page == kMobileUpdatable ? static_cast<CUGCtrl*>(m_updatableGrid.get())
                                               : nullptr;
    if (grid) {
        grid->ShowWindow(m_failed[page] ? SW_HIDE : SW_SHOW);
        ShowNotice(m_failed[page] ? kLoadFailedText : nullptr);
        return;
    }
    if (m_gridHosts[page]) ::ShowWindow(m_gridHosts[page], SW_SHOW);
    else ShowNotice(m_failed[page] && (IsPicturePage(page) || IsListPage(page)) ? kLoadFailedText : nullptr);
}

// ---- The worker's side ----

void CMobileDlg::PostResult(PageData data) {
    {
        LockGuard hold(m_resultsLock);
        m_results.push_back(std::move(data));
    }
    ::PostMessageW(m_hWnd, WM_MOBILE_PAGE_LOADED, 0, 0);
}

void CMobileDlg::LoadPage(int page) {
    if (page < 0 || page > kMobileContacts || LoadedFlag(page) != 0) return;
    const int phone = m_phone;
    // A page of the phone's own data touches no cache before the phone's
    // facts name it; the facts' arrival shows the page again.
    LinkedPhoneKey key;
    if (IsKeyedPage(page)) {
        key = CurrentPhoneKey();
        if (key.state != LinkedPhoneKey::Known) {
            PageData waiting;
            waiting.page = page;
            waiting.phone = phone;
            waiting.key = key.state;
            PostResult(std::move(waiting));
            return;
        }
    }
    if (IsPicturePage(page) && !EnsureFolder(ThumbnailFolder(page, key.imei))) {
        PageData failed;
        failed.page = page;
        failed.phone = phone;
        failed.folderFailed = true;
        PostResult(std::move(failed));
        return;
    }
    // The list cached for this phone first, so the page has something to show at once.
    if (IsKeyedPage(page)) {
        PageData cached = LoadCachedPage(page, key.imei);
        cached.phone = phone;
        if (cached.ok) PostResult(std::move(cached));
    }
    PageData data = FetchPage(page, key.imei);
    data.phone = phone;
    bool ok = data.ok && phone == m_phone;   // a list of a phone gone meanwhile is not this one's
    // A failed request leaves the page to be asked again at its next show.
    if (ok) std::atomic_ref<int>(m_loaded[page]).store(1);
    PostResult(std::move(data));
    if (ok && IsPicturePage(page)) {
        std::atomic_ref<int>(m_loaded[page]).store(2);
        StartThumbnails(page);
    }
}

void CMobileDlg::StartThumbnails(int page) {
    HWND window = m_hWnd;
    int* visible = &m_visible[page];
    bool other = page == kMobileOtherPictures;
    std::atomic<int>* phoneNow = &m_phone;
    const int phone = *phoneNow;
    // One run per page: a refresh stops and joins the previous one first.
    // The run ends with its phone's link: another phone's pictures are not
    // this list's.
    m_thumbnails[page - kMobileAlbum].Restart([window, visible, other, page, phoneNow, phone](const auto& wait) {
        while (wait(0) && *phoneNow == phone) {
            if (std::atomic_ref<int>(*visible).load() != 1) {
                if (!wait(200)) return;   // hidden: nothing is fetched
                continue;
            }
            int got = 0;
            bool linked = false, done = false;
            {
                PhoneLockGuard hold;
                CPhoneAgent& agent = g_phoneAgent;
                if ((other ? agent.otherDone : agent.albumDone) != 0 || *phoneNow != phone) return;
                got = other ? agent.GetOtherPicturePage() : agent.GetAlbumPage();
                linked = agent.IsConnected();
                done = (other ? agent.otherDone : agent.albumDone) != 0;
            }
            if (got <= 0 || !linked) return;   // a failed request or a lost link ends the run
            ::PostMessageW(window, WM_MOBILE_THUMBNAIL, static_cast<WPARAM>(page), 0);
            if (done) return;
        }
    });
}

// ---- The user-interface thread's side ----

void CMobileDlg::OnPagesLoaded() {
    std::vector<PageData> results;
    {
        LockGuard hold(m_resultsLock);
        results.swap(m_results);
    }
    for (PageData& data : results) ApplyResult(data);
}

void CMobileDlg::ApplyResult(PageData& data) {
    int page = data.page;
    if (page < 0 || page > kMobileContacts || data.phone != m_phone) return;
    if (data.key != LinkedPhoneKey::Known) {   // nothing of any phone: the page says why
        // The facts may have landed since the worker read the key, before
        // this page was noted as waiting for them (PhoneFactsChanged passed
        // it by): the key as it is now decides.
        LinkedPhoneKey::State now = CurrentPhoneKey().state;
        m_waitingKey[page] = now;
        if (!PageShown(page)) return;
        if (now == LinkedPhoneKey::Known) ShowPage(page);
        else ShowNotice(now == LinkedPhoneKey::Reading ? kReadingKeyText : kKeyUnreadableText);
        return;
    }
    m_waitingKey[page] = LinkedPhoneKey::Known;
    if (data.folderFailed) {
        MobileMessageBox(m_hWnd, page == kMobileAlbum ? L"相册缓存文件夹创建失败。" : L"其它图片缓存文件夹创建失败。",
                         MB_YESNO);
        return;
    }
    if (!data.ok) {
        if (data.fromCache) return;
        m_failed[page] = true;
        RevealPage(page);
        return;
    }
    m_failed[page] = false;
    m_pages[page] = std::move(data);
    if (page == kMobileInstalled || page == kMobileUpdatable) {
        if (page == kMobileInstalled) m_installedGrid->Load(m_pages[page].installed);
        else m_updatableGrid->Load(m_pages[page].updatable);
        // The new rows come unticked: so does the box that ticks them all.
        int tickAll = page == kMobileInstalled ? IDC_MOBILE_TICK_INSTALLED : IDC_MOBILE_TICK_UPDATABLE;
        ::SendMessageW(GetDlgItem(tickAll), BM_SETCHECK, BST_UNCHECKED, 0);
    }
    else if (IsPicturePage(page) || IsListPage(page)) ::SendMessageW(m_hWnd, kReadyMessages[page], 0, 0);
    else if ((page == kMobileSms || page == kMobileContacts) && PageShown(page))
        ::SendMessageW(m_hWnd, kReadyMessages[page], 0, 0);
    RevealPage(page);
}

void CMobileDlg::ShowContactsView(int view) {
    ShowContactsAndMessages(view, m_pages[kMobileSms].conversations, m_pages[kMobileContacts].contacts);
}

HWND CMobileDlg::CreateGridHost(int page) {
    if (m_gridHosts[page]) ::DestroyWindow(m_gridHosts[page]);
    m_gridHosts[page] = ::CreateWindowExW(0, L"STATIC", L"DownMgr", WS_CHILD | WS_CLIPCHILDREN, kMediaPlace.left,
                                          kMediaPlace.top, kMediaPlace.right - kMediaPlace.left,
                                          kMediaPlace.bottom - kMediaPlace.top, m_hWnd,
                                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHostIds[page])),
                                          ::GetModuleHandleW(nullptr), nullptr);
    return m_gridHosts[page];
}

void CMobileDlg::RebuildListGrid(int page) {
    if (!IsListPage(page) || m_rebuilding[page]) return;
    m_rebuilding[page] = 1;
    std::unique_ptr<MediaListGrid>& grid = m_listGrids[page - kMobileMusic];
    grid.reset();
    HWND host = CreateGridHost(page);
    if (page == kMobileMusic) grid = std::make_unique<CHN_PMV_Music>();
    else if (page == kMobileRingtones) grid = std::make_unique<CHN_PMV_Ring>();
    else grid = std::make_unique<CHN_PMV_EBook>();
    RECT inside{0, 0, kMediaPlace.right - kMediaPlace.left, kMediaPlace.bottom - kMediaPlace.top};
    grid->CreateGrid(WS_VISIBLE, inside, host, 1);
    if (page == kMobileEBooks) grid->Load(MediaRows(m_pages[page].files));
    else grid->Load(MediaRows(m_pages[page].media));
    ::ShowWindow(host, PageShown(page) ? SW_SHOW : SW_HIDE);
    m_rebuilding[page] = 0;
}

void CMobileDlg::RebuildPictureGrid(int page) {
    if (!IsPicturePage(page) || m_rebuilding[page]) return;
    m_rebuilding[page] = 1;
    std::unique_ptr<ThumbnailGrid>& grid = m_pictureGrids[page - kMobileAlbum];
    grid.reset();
    HWND host = CreateGridHost(page);
    if (page == kMobileAlbum) grid = std::make_unique<CHN_PMV_Album_MyCUG>();
    else grid = std::make_unique<HN_PMV_OtherPic>();
    RECT inside{0, 0, kMediaPlace.right - kMediaPlace.left, kMediaPlace.bottom - kMediaPlace.top};
    grid->CreateGrid(WS_VISIBLE, inside, host, 1);
    grid->Load(m_pages[page].pictures);
    ::ShowWindow(host, PageShown(page) ? SW_SHOW : SW_HIDE);
    m_rebuilding[page] = 0;
}
