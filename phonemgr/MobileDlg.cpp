/*
 * Builds the phone manager window: its buttons, its two app grids, its painting and the routing of
 * clicks. One live window per mode is kept in g_instances: OnInitDialog registers it, and
 * WM_DESTROY and the destructor clear it, so the static notifications reach only live windows. A
 * BN_CLICKED command goes to OnCommand, and ids it does not know fall through to OnMediaCommand.
 * The custom messages that the page worker and the thumbnail threads post are turned by WindowProc
 * into grid rebuilds on the user-interface thread. The worker starts last in OnInitDialog and is
 * stopped on WM_DESTROY, before the grids it reports to are destroyed.
 */
#include "MobileDlg.h"

#include <atomic>

#include "ContactsWindow.h"
#include "FaceFont.h"
#include "ApkInstallerDlg.h"
#include "MobileServices.h"
#include "PhoneAgent.h"
#include "PhoneManagerRes.h"
#include "PictureHelpers.h"
#include "WindowBackground.h"
#include "WindowMessages.h"

namespace {

// Indexed by mode, 0 or 1. A slot is cleared only while it still points at the window being torn
// down, so a newer window of the same mode keeps its slot.
CMobileDlg* g_instances[2] = {};

constexpr int kWidth = 860, kHeight = 634;
constexpr RECT kGridPlace{0, 70, 860, 610};

// Media toolbar buttons: created hidden and disabled, as the pages are.
constexpr int kMediaToolbar[] = {
    IDC_ALBUM_TICK_ALL, IDC_ALBUM_EXPORT, IDC_ALBUM_DELETE, IDC_ALBUM_PUSH, IDC_ALBUM_REFRESH,
    IDC_OTHER_TICK_ALL, IDC_OTHER_EXPORT, IDC_OTHER_DELETE, IDC_OTHER_PUSH, IDC_OTHER_REFRESH,
    IDC_VIDEO_PUSH, IDC_VIDEO_PULL, IDC_VIDEO_REFRESH,
    IDC_MUSIC_PUSH, IDC_MUSIC_PULL, IDC_MUSIC_SET_RING, IDC_MUSIC_DELETE, IDC_MUSIC_REFRESH,
    IDC_RING_DELETE, IDC_RING_PUSH, IDC_RING_PULL, IDC_RING_SET_RING, IDC_RING_REFRESH,
    IDC_EBOOK_PUSH, IDC_EBOOK_PULL, IDC_EBOOK_DELETE, IDC_EBOOK_REFRESH,
};

// ShowToolbar hides every id here before it shows one page's subset, so an id in no subset (move
// to SD, export, essentials) always ends up hidden.
constexpr int kToolbar[] = {IDC_MOBILE_INSTALL_LOCAL, IDC_MOBILE_UNINSTALL,    IDC_MOBILE_MOVE_TO_SD,
                            IDC_MOBILE_EXPORT_APPS,   IDC_MOBILE_REFRESH_APPS, IDC_MOBILE_ESSENTIALS,
                            IDC_MOBILE_TICK_INSTALLED, IDC_MOBILE_UPGRADE_TICKED, IDC_MOBILE_REFRESH_UPDATES,
                            IDC_MOBILE_TICK_UPDATABLE};

// Push targets of the media pages: phone folder type and file filter.
struct PushTarget {
    // The phone folder type handed to PushFileToPhone; title and extensions only feed FilterOf,
    // and extensions are separated by single spaces.
    const wchar_t* type;
    const wchar_t* title;
    const wchar_t* extensions;
};
const PushTarget kPictures{L"pictures", L"图片文件", L"bmp gif jpeg png wbmp"};
// Same filter as kPictures; only the phone folder type differs.
const PushTarget kOtherImages{L"otherImages", L"图片文件", L"bmp gif jpeg png wbmp"};
const PushTarget kVideos{L"video", L"视频文件",
                         L"3gp avi f4v flv ifeng kumi letv m3v m4v mkv mov mp4 rmvb sohutv wmv"};
const PushTarget kMusic{L"music", L"音乐文件", L"aac amr ape flac m4a mid mp3 ogg wav wma xmp"};
const PushTarget kRings{L"ring", L"铃声文件", L"aac amr ape flac m4a mid mp3 ogg wav wma xmp"};
const PushTarget kBooks{L"ebook", L"电子书文件",
                        L"chm doc docx ebk2 epub fb2 jar lit lrf mobi mosc ndb ndb1 ndb2 ndz pdb pdf pmlz rar rb "
                        L"rtf tcr txt umd xebk xtdm zip"};

// "title(*.a;*.b)|*.a;*.b|"
std::wstring FilterOf(const PushTarget& target) {
    // Example: title T and extensions "bmp gif" make the list "bmp gif ", the patterns
    // "*.bmp;*.gif" and the result "T(*.bmp;*.gif)|*.bmp;*.gif|".
    std::wstring patterns, extension;
    // The trailing space is what flushes the last extension; without it the final extension would
    // never reach patterns.
    std::wstring list = std::wstring(target.extensions) + L" ";
    for (wchar_t c : list) {
        if (c != L' ') {
            extension += c;
            continue;
        }
        if (!patterns.empty()) patterns += L";";
        patterns += L"*." + extension;
        extension.clear();
    }
    return std::wstring(target.title) + L"(" + patterns + L")|" + patterns + L"|";
}

} // namespace

// If Create fails, the object is deleted here. Once it succeeds, the object lives until
// PostNcDestroy deletes it, so callers must not delete it themselves.
CMobileDlg* CreatePhoneManager(int mode, CWnd* parent) {
    auto* window = new CMobileDlg(mode, parent);
    if (!window->Create(IDD_MOBILE, parent)) {
        delete window;
        return nullptr;
    }
    return window;
}

CMobileDlg* CMobileDlg::Instance(int mode) {
    // Modes other than 0 and 1 return null at once, so g_instances is never indexed out of range
    // and makeManager is not called.
    if (mode != 0 && mode != 1) return nullptr;
    // makeManager runs only while the slot is empty. The value returned is whatever the slot holds
    // afterwards, which stays null if the service is absent or made no window.
    if (!g_instances[mode] && PhoneManagerServices().makeManager) PhoneManagerServices().makeManager(mode);
    return g_instances[mode];
}

void CMobileDlg::PhoneLinkChanged() {
    for (int mode : {0, 1})
        if (CMobileDlg* window = g_instances[mode]) window->ForgetPhone();
}

void CMobileDlg::PhoneFactsChanged() {
    // Only a page that is both on show and still waiting for the phone's key is shown again.
    // Hidden pages are left until they are next shown.
    for (int mode : {0, 1}) {
        CMobileDlg* window = g_instances[mode];
        if (!window) continue;
        // A page that waited for the phone's key loads now, or says it has none.
        for (int page = 0; page < kMobilePageCount; ++page)
            if (window->m_waitingKey[page] != LinkedPhoneKey::Known && window->PageShown(page)) window->ShowPage(page);
    }
}

// Any mode other than 1 becomes 0, which keeps m_mode a valid index into g_instances. The worker
// calls LoadPage on its own thread for each page it takes.
CMobileDlg::CMobileDlg(int mode, CWnd* parent)
    : CDialogEx(IDD_MOBILE, parent), m_mode(mode == 1 ? 1 : 0), m_wait(this),
      m_worker([this](int page) { LoadPage(page); }) {}

CMobileDlg::~CMobileDlg() {
    // Repeats the WM_DESTROY teardown: both threads call back into this object, so they must stop
    // before its members go.
    m_worker.Stop();
    for (RestartableThread& thread : m_thumbnails) thread.Stop();
    if (g_instances[m_mode] == this) g_instances[m_mode] = nullptr;
    // The brush and font exist only after OnInitDialog, so each is deleted only when it was
    // created.
    if (m_white) ::DeleteObject(m_white);
    if (m_noticeFont) ::DeleteObject(m_noticeFont);
}

// The window owns itself. The object must have come from new, as in CreatePhoneManager.
void CMobileDlg::PostNcDestroy() { delete this; }

int CMobileDlg::LoadedFlag(int page) const {
    // Read through atomic_ref because the worker writes these ints. A page outside the array reads
    // as 0.
    return page >= 0 && page < kMobilePageCount ? std::atomic_ref<const int>(m_loaded[page]).load() : 0;
}

int CMobileDlg::VisibleFlag(int page) const {
    return page >= 0 && page < kMobilePageCount ? std::atomic_ref<const int>(m_visible[page]).load() : 0;
}

ThumbnailGrid* CMobileDlg::PictureGrid(int page) const {
    // The index is page minus kMobileAlbum. The result is null for any other page, and also before
    // the grid has been built.
    return page == kMobileAlbum || page == kMobileOtherPictures ? m_pictureGrids[page - kMobileAlbum].get() : nullptr;
}

MediaListGrid* CMobileDlg::ListGrid(int page) const {
    // Music through e-books map to indexes 0 to 2 of m_listGrids; other pages get null.
    return page >= kMobileMusic && page <= kMobileEBooks ? m_listGrids[page - kMobileMusic].get() : nullptr;
}

bool CMobileDlg::ThumbnailThreadRunning(int page) const {
    // The page test comes first, so m_thumbnails is indexed only for the two picture pages.
    return (page == kMobileAlbum || page == kMobileOtherPictures) && m_thumbnails[page - kMobileAlbum].Running();
}

BOOL CMobileDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    // Registered first, so an Instance call made from makeManager finds this window.
    g_instances[m_mode] = this;
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN);
    MoveWindow(0, 0, kWidth, kHeight);
    // Shared by the background fill and the notice's WM_CTLCOLOR reply; deleted in the destructor.
    m_white = ::CreateSolidBrush(RGB(255, 255, 255));
    m_background = SharedPicture(ProgramPath(L"res\\manmobile\\guanlibeijing.png"));
    m_title = SharedPicture(ProgramPath(m_mode == 0 ? L"res\\manmobile\\yingyongguanlibiaoti.png"
                                                      : L"res\\manmobile\\kegengxinbiaoti.png"));

    // The wait dialog follows the worker's busy flag and starts hidden.
    m_wait.Create(IDD_WAIT, this);
    m_wait.WatchBusyFlag(&m_worker.BusyFlag());
    m_wait.ShowWindow(SW_HIDE);

    BindButtons();
    LayOutToolbar();
    ShowToolbar(m_mode);
    ::ShowWindow(GetDlgItem(IDC_MOBILE_SPARE_STATIC), SW_HIDE);

    // Owned by the window and deleted in the destructor. The notice spans the full width at y 300.
    m_noticeFont = CreateFaceFont(L"微软雅黑", 16);
    HWND notice = GetDlgItem(IDC_MOBILE_LOAD_FAILED);
    ::SendMessageW(notice, WM_SETFONT, reinterpret_cast<WPARAM>(m_noticeFont), FALSE);
    ::MoveWindow(notice, 0, 300, kWidth, 24, FALSE);

    CreateAppGridsAndWorker();
    CloseContactsAndMessages();   // it showed the lists of an earlier window
    return TRUE;
}

void CMobileDlg::BindButtons() {
    // The 17 page buttons have consecutive ids from IDC_MOBILE_GAMES_HEADER, and id minus that
    // base indexes m_pageButtons. All of them are hidden; only installed, updatable and manager
    // are enabled.
    for (int i = 0; i < 17; ++i) {
        int id = IDC_MOBILE_GAMES_HEADER + i;
        m_pageButtons[i].SubclassDlgItem(id, this);
        bool enabled = id == IDC_MOBILE_INSTALLED || id == IDC_MOBILE_UPDATABLE || id == IDC_MOBILE_MANAGER;
        ::EnableWindow(GetDlgItem(id), enabled);
        ::ShowWindow(GetDlgItem(id), SW_HIDE);
    }
    // Each of these buttons gets a pointer into m_visible; that array and the buttons are members
    // of the same object, so the pointer stays valid as long as the button.
    m_pageButtons[IDC_MOBILE_INSTALLED - IDC_MOBILE_GAMES_HEADER].SetSelectionFlag(&m_visible[kMobileInstalled]);
    m_pageButtons[IDC_MOBILE_UPDATABLE - IDC_MOBILE_GAMES_HEADER].SetSelectionFlag(&m_visible[kMobileUpdatable]);
    // The media toolbar is shut off in the same way as the media pages.
    for (int id : kMediaToolbar) {
        ::EnableWindow(GetDlgItem(id), FALSE);
        ::ShowWindow(GetDlgItem(id), SW_HIDE);
    }
    m_moveToSd.SubclassDlgItem(IDC_MOBILE_MOVE_TO_SD, this);
    m_exportApps.SubclassDlgItem(IDC_MOBILE_EXPORT_APPS, this);
    m_essentials.SubclassDlgItem(IDC_MOBILE_ESSENTIALS, this);
    m_tickBoth.SubclassDlgItem(IDC_MOBILE_TICK_BOTH, this);
    ::ShowWindow(GetDlgItem(IDC_MOBILE_TICK_BOTH), SW_HIDE);
}

void CMobileDlg::PlaceToolbarButton(CPngButton& button, int id, int x, const wchar_t* picture) {
    button.SubclassDlgItem(id, this);
    ::MoveWindow(GetDlgItem(id), x, 10, 179, 31, FALSE);
    // The button is subclassed even when the picture is missing; it gets an image only if
    // SharedPicture loads one.
    if (auto strip = SharedPicture(ProgramPath(std::wstring(L"res\\manmobile\\") + picture)))
        button.ShareImage(strip);
}

void CMobileDlg::LayOutToolbar() {
    // Side by side, 6 pixels apart: each button takes its picture's width.
    PlaceToolbarButton(m_installLocal, IDC_MOBILE_INSTALL_LOCAL, 0, L"anzhuangbendiyingyong_new.png");
    // The installed-page buttons sit at x 0, 130 and 234, and the updatable-page ones reuse x 0
    // and 130. They can overlap because ShowToolbar shows only one set at a time.
    PlaceToolbarButton(m_uninstall, IDC_MOBILE_UNINSTALL, 130, L"xiezaiyingyong_new.png");
    PlaceToolbarButton(m_refreshApps, IDC_MOBILE_REFRESH_APPS, 234, L"shuaxin_new.png");
    PlaceToolbarButton(m_upgradeTicked, IDC_MOBILE_UPGRADE_TICKED, 0, L"shengjisuoxuanyingyong_new.png");
    PlaceToolbarButton(m_refreshUpdates, IDC_MOBILE_REFRESH_UPDATES, 130, L"shuaxin_new.png");
    // The two tick boxes share one spot for the same reason.
    for (int id : {IDC_MOBILE_TICK_INSTALLED, IDC_MOBILE_TICK_UPDATABLE}) ::MoveWindow(GetDlgItem(id), 13, 51, 13, 13, FALSE);
}

// Always returns 1. Any page other than installed or updatable leaves the whole kToolbar set
// hidden.
int CMobileDlg::ShowToolbar(int page) {
    for (int id : kToolbar) ::ShowWindow(GetDlgItem(id), SW_HIDE);
    if (page == kMobileInstalled)
        for (int id : {IDC_MOBILE_INSTALL_LOCAL, IDC_MOBILE_UNINSTALL, IDC_MOBILE_REFRESH_APPS, IDC_MOBILE_TICK_INSTALLED})
            ::ShowWindow(GetDlgItem(id), SW_SHOW);
    if (page == kMobileUpdatable)
        for (int id : {IDC_MOBILE_UPGRADE_TICKED, IDC_MOBILE_REFRESH_UPDATES, IDC_MOBILE_TICK_UPDATABLE})
            ::ShowWindow(GetDlgItem(id), SW_SHOW);
    return 1;
}

void CMobileDlg::CreateAppGridsAndWorker() {
    m_installedGrid = std::make_unique<CHN_AppM_MyCUG>();
    m_updatableGrid = std::make_unique<CanUpdate>();
    // Both app grids take the same rectangle, with distinct control ids.
    m_installedGrid->CreateGrid(0, kGridPlace, m_hWnd, IDC_MOBILE_INSTALLED_GRID);
    m_updatableGrid->CreateGrid(0, kGridPlace, m_hWnd, IDC_MOBILE_UPDATABLE_GRID);
    m_wait.WatchBusyFlag(&m_installedGrid->BusyFlag());
    HideAppGrids();
    // The worker starts only after both grids exist and are hidden.
    m_worker.Start();
}

void CMobileDlg::Paint(HDC dc) {
    FillClient(m_hWnd, dc, m_white);
    PaintPicture(dc, m_background, 994, 614);
    // The title is optional: it is drawn only if its picture loaded.
    if (m_title) Gdiplus::Graphics(dc).DrawImage(m_title.get(), 0, 44, 863, 28);
}

// The chosen package shows in the package installer, as a package opened
// from the desktop does: its facts, the install and how it ended.
void CMobileDlg::OnInstallLocalApk() {
    // The filter's pattern is *.*, so any file can be chosen despite the apk label. An empty path
    // means the user cancelled.
    std::wstring path = ChooseOpenFile(m_hWnd, L"文件类型(*.apk)|*.*||");
    if (path.empty()) return;
    // Parented to the top-level ancestor; DoModal blocks this handler until the installer closes.
    apkInstaller installer(path, CWnd::FromHandle(::GetAncestor(m_hWnd, GA_ROOT)), PhoneManagerServices().adb, true);
    installer.DoModal();
}

// True means handled, so WindowProc returns 0; false lets CDialogEx process the command.
bool CMobileDlg::OnCommand(int id) {
    switch (id) {
    case IDC_MOBILE_INSTALLED: OnShowInstalledApps(); return true;
    case IDC_MOBILE_UPDATABLE: OnShowUpdatableApps(); return true;
    case IDC_MOBILE_PREINSTALLED: ShowPage(kMobilePreinstalled); return true;
    case IDC_MOBILE_ALBUM: OnShowAlbum(); return true;
    case IDC_MOBILE_OTHER_PICTURES: OnShowOtherPictures(); return true;
    case IDC_MOBILE_VIDEOS: OnShowVideos(); return true;
    case IDC_MOBILE_MUSIC: OnShowMusic(); return true;
    case IDC_MOBILE_RINGTONES: OnShowRingtones(); return true;
    case IDC_MOBILE_EBOOKS: OnShowEBooks(); return true;
    case IDC_MOBILE_SMS: OnShowSms(); return true;
    case IDC_MOBILE_CONTACTS: OnShowContacts(); return true;
    case IDC_MOBILE_OVERVIEW:
        // Does nothing when the service is not set, but still counts as handled.
        if (const auto& show = PhoneManagerServices().showMyPhone) show();
        return true;
    case IDC_MOBILE_MANAGER: SetVisiblePage(kMobileManager); return true;
    case IDC_MOBILE_INSTALL_LOCAL: OnInstallLocalApk(); return true;
    case IDC_MOBILE_UNINSTALL: m_installedGrid->UninstallChecked(); return true;
    case IDC_MOBILE_REFRESH_APPS: Refresh(kMobileInstalled); return true;
    case IDC_MOBILE_UPGRADE_TICKED: m_updatableGrid->UpgradeSelected(); return true;
    case IDC_MOBILE_REFRESH_UPDATES: Refresh(kMobileUpdatable); return true;
    case IDC_MOBILE_TICK_INSTALLED:
    case IDC_MOBILE_TICK_UPDATABLE: {
        MyCug* grid = id == IDC_MOBILE_TICK_INSTALLED ? static_cast<MyCug*>(m_installedGrid.get())
                                                      : static_cast<MyCug*>(m_updatableGrid.get());
        // The grid follows the box's new check state: checked ticks every row, anything else
        // clears them all.
        if (::SendMessageW(GetDlgItem(id), BM_GETCHECK, 0, 0) == BST_CHECKED) grid->CheckAll();
        else grid->UncheckAll();
        return true;
    }
    case IDC_MOBILE_TICK_BOTH:
        // Tracks its own flag rather than the button's check state, and moves both grids together.
        m_bothTicked = !m_bothTicked;
        for (MyCug* grid : {static_cast<MyCug*>(m_installedGrid.get()), static_cast<MyCug*>(m_updatableGrid.get())})
            m_bothTicked ? grid->CheckAll() : grid->UncheckAll();
        return true;
    default: return OnMediaCommand(id);
    }
}

bool CMobileDlg::OnMediaCommand(int id) {
    // Either lambda can return null while a grid is not yet built. The action is then skipped, but
    // the command still counts as handled.
    auto pictures = [this](int page) { return PictureGrid(page); };
    auto list = [this](int page) { return ListGrid(page); };
    switch (id) {
    case IDC_ALBUM_REFRESH: Refresh(kMobileAlbum); return true;
    case IDC_OTHER_REFRESH: Refresh(kMobileOtherPictures); return true;
    case IDC_VIDEO_REFRESH: Refresh(kMobileVideos); return true;
    case IDC_MUSIC_REFRESH: Refresh(kMobileMusic); return true;
    case IDC_RING_REFRESH: Refresh(kMobileRingtones); return true;
    case IDC_EBOOK_REFRESH: Refresh(kMobileEBooks); return true;
    case IDC_ALBUM_TICK_ALL:
    case IDC_OTHER_TICK_ALL:
        if (ThumbnailGrid* grid = pictures(id == IDC_ALBUM_TICK_ALL ? kMobileAlbum : kMobileOtherPictures))
            grid->ToggleAll();
        return true;
    case IDC_ALBUM_EXPORT:
    case IDC_OTHER_EXPORT:
        if (ThumbnailGrid* grid = pictures(id == IDC_ALBUM_EXPORT ? kMobileAlbum : kMobileOtherPictures))
            PullFiles(grid->SelectedPhonePaths());
        return true;
    case IDC_MUSIC_PULL:
    case IDC_RING_PULL:
    case IDC_EBOOK_PULL: {
        // Music pull maps to music, ringtone pull to ringtones, and anything else reaching this
        // case to e-books.
        int page = id == IDC_MUSIC_PULL ? kMobileMusic : id == IDC_RING_PULL ? kMobileRingtones : kMobileEBooks;
        if (MediaListGrid* grid = list(page)) PullFiles(grid->TickedPhonePaths());
        return true;
    }
    case IDC_MUSIC_SET_RING:
    case IDC_RING_SET_RING:
        if (MediaListGrid* grid = list(id == IDC_MUSIC_SET_RING ? kMobileMusic : kMobileRingtones))
            SetRingtones(grid->TickedPhonePaths());
        return true;
    case IDC_MUSIC_DELETE:
        if (MediaListGrid* grid = list(kMobileMusic)) {
            std::vector<std::wstring> paths = grid->TickedPhonePaths();
            // An empty selection sends nothing to the phone agent.
            if (!paths.empty()) g_phoneAgent.DeleteFiles(paths, L"music");
        }
        return true;
    // The filter string is rebuilt on each click from the target's constant fields.
    case IDC_ALBUM_PUSH: PushFileToPhone(kPictures.type, FilterOf(kPictures)); return true;
    case IDC_OTHER_PUSH: PushFileToPhone(kOtherImages.type, FilterOf(kOtherImages)); return true;
    case IDC_VIDEO_PUSH: PushFileToPhone(kVideos.type, FilterOf(kVideos)); return true;
    case IDC_MUSIC_PUSH: PushFileToPhone(kMusic.type, FilterOf(kMusic)); return true;
    case IDC_RING_PUSH: PushFileToPhone(kRings.type, FilterOf(kRings)); return true;
    case IDC_EBOOK_PUSH: PushFileToPhone(kBooks.type, FilterOf(kBooks)); return true;
    default: return false;   // the videos' pull and the pictures' deletes do nothing
    }
}

LRESULT CMobileDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT painted = 0;
    // Painting messages are settled by HandleSelfPaint first, and painted is returned for them.
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { Paint(dc); }, &painted)) return painted;
    switch (msg) {
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
        int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The notice gets grey text on white, drawn with m_white, which the window still owns.
        if (id == IDC_MOBILE_LOAD_FAILED) {
            ::SetTextColor(dc, RGB(120, 124, 130));
            ::SetBkColor(dc, RGB(255, 255, 255));
            return reinterpret_cast<LRESULT>(m_white);
        }
        // These check boxes and buttons get a transparent text background and the stock white
        // brush, which must never be deleted.
        if (id == IDC_MOBILE_TICK_UPDATABLE || id == IDC_MOBILE_UPGRADE_TICKED || id == IDC_MOBILE_TICK_INSTALLED ||
            id == IDC_MOBILE_REFRESH_UPDATES || id == IDC_MOBILE_TICK_BOTH) {
            ::SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
        }
        break;
    }
    case WM_COMMAND:
        // Only clicks are routed here; other notifications and unknown ids go on to CDialogEx.
        if (HIWORD(wParam) == BN_CLICKED && OnCommand(LOWORD(wParam))) return 0;
        break;
    case WM_MOBILE_PAGE_LOADED: OnPagesLoaded(); return 0;
    case WM_MOBILE_THUMBNAIL:
        // wParam carries the page. Each message swaps in at most one arrived thumbnail, so a
        // thread posts once per thumbnail.
        if (ThumbnailGrid* grid = PictureGrid(static_cast<int>(wParam))) grid->LoadNextThumbnail();
        return 0;
    // View 0 is the messages view, 1 the contacts view.
    case WM_MOBILE_SMS_READY: ShowContactsView(0); return 0;
    case WM_MOBILE_CONTACTS_READY: ShowContactsView(1); return 0;
    case WM_MOBILE_MUSIC_READY: RebuildListGrid(kMobileMusic); return 0;
    case WM_MOBILE_RING_READY: RebuildListGrid(kMobileRingtones); return 0;
    case WM_MOBILE_EBOOK_READY: RebuildListGrid(kMobileEBooks); return 0;
    case WM_MOBILE_ALBUM_READY: RebuildPictureGrid(kMobileAlbum); return 0;
    case WM_MOBILE_OTHERPIC_READY: RebuildPictureGrid(kMobileOtherPictures); return 0;
    case WM_DESTROY:
        // The threads end before the grids they report to go.
        m_worker.Stop();
        for (RestartableThread& thread : m_thumbnails) thread.Stop();
        // Clearing the slot keeps Instance and the static notifications away from a window being
        // destroyed.
        if (g_instances[m_mode] == this) g_instances[m_mode] = nullptr;
        break;
    }
    // Every message also reaches CDialogEx, WM_DESTROY included.
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
