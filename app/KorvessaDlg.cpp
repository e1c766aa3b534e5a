#include "KorvessaDlg.h"

#include <windowsx.h>
#include <dbt.h>
#include <shellapi.h>
#include "FaceFont.h"
#include "FileAssociation.h"
#include "FileVersion.h"
#include "DownloadTasks.h"
#include "HtmlCtrl.h"
#include "MainMessages.h"
#include "MainNavigation.h"
#include "MainServices.h"
#include "ModulePath.h"
#include "MyPhonePanel.h"
#include "PageAddresses.h"
#include "PhoneSession.h"
#include "PhonePicture.h"
#include "PictureCache.h"
#include "Pictures.h"
#include "ProductName.h"
#include "ProgramSetup.h"
#include "Settings.h"
#include "SettingsDlg.h"
#include "StartTexts.h"
#include "WinApp.h"
#include "WindowBackground.h"
#include "WindowPlace.h"
#include "WorkerBoxes.h"
#include "resource.h"

CkorvessaDlg* g_mainDlg = nullptr;

namespace {

const wchar_t kAboutLine[] = L"手机游戏下载、安装与管理。";

// The product name directly followed by the program file's version (none
// when it has no readable one).
std::wstring ProductTitle() { return std::wstring(kProductName) + FileVersionText(ProgramFilePath()); }
const wchar_t kNewestVersionText[] = L"目前版本为最新版。";
const wchar_t kUpdateFailedText[] = L"检查更新失败，请检查网络连接后重试。";
const wchar_t kUpdateRefusedText[] = L"升级程序未通过签名或版本验证，已拒绝运行。";
const wchar_t kSubmitAppUrl[] = L"http://www.tesselar.com/applocation.html";
const int kWindowWidth = 1024, kWindowHeight = 715;
const int kDragStripHeight = 95;
const COLORREF kUserNameBackground = RGB(54, 57, 64);
const COLORREF kAvatarBackground = RGB(61, 64, 71);
const wchar_t kBackgroundPicture[] = L"res\\main\\bodybg_new.png";
// The Android ADB device interface class.
const GUID kAdbInterfaceClass = {0xF72FE0D4, 0xCBCB, 0x407D, {0x88, 0x14, 0x9E, 0xD6, 0x73, 0xD0, 0xDD, 0x6B}};

// The main window's own pictures besides its background and navigation.
const wchar_t kMyComputerHeader[] = L"res\\main\\wodediannao.png";
const wchar_t kPersonalHeader[] = L"res\\main\\gerenzhongxin.png";
const wchar_t kNoAvatarPicture[] = L"res\\login\\weidenglu.png";
const wchar_t kPhoneHeader[] = L"res\\main\\note9008.png";
const wchar_t kPhoneSectionStrip[] = L"res\\main\\wodeshouji.png";   // the header's top as an item
const wchar_t kDownloadManagerStrip[] = L"res\\main\\jinruxiazaiguanli.png";
const wchar_t kCloseStrip[] = L"res\\main\\wz_close_button_new.png";
const wchar_t kMinimizeStrip[] = L"res\\main\\wz_min_button_new.png";
const wchar_t kSettingsStrip[] = L"res\\main\\wz_help_button_new.png";

} // namespace

void NavButton::Light(bool lit) {
    if (lit == IsActive() && (lit || !m_hover)) return;
    if (lit) {
        SetActive();
    } else {
        ClearActive();
        m_hover = false;
    }
    if (m_hWnd) Invalidate(false);
}

LRESULT NavButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case BM_GETCHECK:
        return IsActive() ? BST_CHECKED : BST_UNCHECKED;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        bool lit = IsActive();   // the press draws its own frame
        LRESULT result = CPngNavButton::WindowProc(msg, wParam, lParam);
        if (!lit) ClearActive();
        return result;
    }
    case WM_LBUTTONUP: {
        // The click runs in here, and may have run a dialog meanwhile (a
        // login, the connection guide) that changed what is shown.
        HWND owner = ::GetParent(m_hWnd);
        LRESULT result = CPngNavButton::WindowProc(msg, wParam, lParam);
        ::SendMessageW(owner, WM_UPDATE_NAV_LIGHT, 0, 0);
        return result;
    }
    }
    return CPngNavButton::WindowProc(msg, wParam, lParam);
}

CkorvessaDlg::CkorvessaDlg(StartMode mode, CWnd* parent)
    : CDialogEx(IDD_KORVESSA_DIALOG, parent),
      m_startMode(mode),
      // Kept even without a window (a broken template), so that navigation has an object to call.
      m_pageHost(std::make_unique<TabNavDialog>()) {
    g_mainDlg = this;
}

// The window property by which a later start finds this window: the
// program file's name.
std::wstring CkorvessaDlg::InstancePropertyName() { return AfxGetApp()->GetExeName(); }

CkorvessaDlg::~CkorvessaDlg() {
    if (m_userNameFont) ::DeleteObject(m_userNameFont);
    if (m_userNameBrush) ::DeleteObject(m_userNameBrush);
    if (m_avatarBrush) ::DeleteObject(m_avatarBrush);
    if (g_mainDlg == this) g_mainDlg = nullptr;
}

// The program's start-up. The order matters: the databases and the adb tool
// exist before any thread or page that uses them starts.
BOOL CkorvessaDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    PrefetchFirstPictures();
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE,
                        ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX);

    m_userNameFont = CreateFaceFont(L"微软雅黑", 20, {.weight = 200, .clipPrecision = CLIP_STROKE_PRECIS});
    m_userNameBrush = ::CreateSolidBrush(kUserNameBackground);
    m_avatarBrush = ::CreateSolidBrush(kAvatarBackground);

    // The store's addresses; a missing or unreadable file keeps the built-in ones.
    PageConfig::Load(ProgramPath(L"page.xml"));
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A later start of the program finds this window by this property.
    ::SetPropW(m_hWnd, InstancePropertyName().c_str(), reinterpret_cast<HANDLE>(1));

    // Their tidying reads every record (long with many): a plain start does it
    // once the window is drawn. It leaves alone what this run has started
    // meanwhile (a link handed over), and checks a package on a worker.
    if (m_startMode != StartMode::Normal) OpenDownloadRecords();
    g_downloadMessageBox = CentredMessageBox;   // as the program's other boxes
    ProgramPhone().adb = CreateAdbTool();
    ConnectInstallAfterDownload(m_hWnd, ProgramPhone().adb);
    ConnectPhoneAgent(m_hWnd, ProgramPhone().adb);
    if (ConfigRead(L"allwayslink", L"") == L"1") CheckApkAssociation();

    if (m_startMode == StartMode::Apk) {
        RunStartApkInstaller(*this, g_startItem);   // its close button ends the program
    } else {
        ProgramPhone().installerOpen.SetOpen(false);
    }
    RegisterDeviceNotifications();

    SetWindowText(ProductTitle());
    PlaceCentred(m_hWnd, nullptr, kWindowWidth, kWindowHeight);
    ::SetClassLongPtrW(m_hWnd, GCL_STYLE, ::GetClassLongPtrW(m_hWnd, GCL_STYLE) | CS_DROPSHADOW);

    m_navIndex = 0;
    BuildNavigation();
    BuildContentHosts();
    BuildCaptionButtons();
    ActOnStartArgument();

    SelectNav(kNavHotPicks);
    ShowPage(kPageHotPicks);   // whatever the start asked for
    // Taken last: only painting needs it, and it decodes on a worker while
    // the rest of the window is built.
    m_background = SharedPicture(kBackgroundPicture);
    // None of the services draws in the window: they start once it has been
    // drawn, and so do the window's icons and the phone cache.
    SendAfterPaints(m_hWnd, WM_START_SERVICES, 0);
    // Shown here rather than by the dialog's making, which shows it erased.
    ShowUnerased(m_hWnd, [this](HDC dc) { PaintPicture(dc, m_background, kWindowWidth, kWindowHeight); });
    // Opened while the window paints, not while it is made: under an
    // emulator the worker's first run slows the making.
    if (m_startMode == StartMode::Normal) OpenDownloadRecordsAhead();
    return FALSE;
}

// A step a message, the window answering between them (each costs tens of
// milliseconds under Wine): the download records first, then the icons and
// WinINet's limits, then what runs on workers.
void CkorvessaDlg::StartServices(WPARAM step) {
    switch (step) {
    case 0:
        if (m_startMode == StartMode::Normal) OpenDownloadRecords();
        break;
    case 1:
        LoadWindowIcons();
        OpenPhoneCache();
        break;
    case 2: {
        // Before any download: WinINet's limit of connections to one server.
        DWORD connections = 10;
        ::InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &connections, sizeof(connections));
        ::InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &connections, sizeof(connections));
        break;
    }
    case 3:
        m_tray.Add(m_hWnd, 0, WM_TRAY_NOTIFY, m_smallIcon ? m_smallIcon : m_bigIcon, ProductTitle());
        RunService(Services().startWifiListener, m_hWnd);
        RunService(Services().startUpdateCheck, m_hWnd);
        break;
    default:
        RunService(Services().startConnectThread, m_hWnd);
        RunService(Services().autoLogin, m_hWnd);
        ::SetTimer(m_hWnd, PHONE_PANEL_TIMER, kPhonePanelPeriodMs, nullptr);
        return;
    }
    ::PostMessageW(m_hWnd, WM_START_SERVICES, step + 1, 0);
}

// The window draws its own caption, so only the taskbar and the tray show
// these: they load once the window shows (each icon costs a few ms to make).
void CkorvessaDlg::LoadWindowIcons() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    m_bigIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
    m_smallIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                  ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
}

void CkorvessaDlg::RegisterDeviceNotifications() {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kAdbInterfaceClass;
    // Without it device changes go unnoticed; the start-up connect still runs.
    ::RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void CkorvessaDlg::StartDownloadFromLink() {
    const LinkFields& f = g_linkFields;
    StartDownload({f[0], f[1], f[2], f[3], f[4], f[5]}, nullptr);
}

void CkorvessaDlg::ActOnStartArgument() {
    if (m_startMode == StartMode::Link) {
        StartDownloadFromLink();
    } else if (m_startMode == StartMode::Emulator) {
        CHtmlCtrl().PlayStartItem(g_startItem);
    }
}

// Starts decoding the pictures of the first view on workers while the window
// is being set up. The two backgrounds, the longest to decode, go first, and
// are drawn ahead at the size the windows paint them; the small pictures
// follow in the order the window asks for them, so that the worker left free
// has each ready before it is wanted.
void CkorvessaDlg::PrefetchFirstPictures() {
    std::vector<PictureAhead> page = m_pageHost->PicturesShownWith(kPageHotPicks);   // its background first
    std::vector<PictureAhead> pictures{{kBackgroundPicture, kWindowWidth, kWindowHeight}};
    if (!page.empty()) pictures.push_back(page.front());
    pictures.insert(pictures.end(), {kMyComputerHeader, kPersonalHeader, kNoAvatarPicture, kPhoneHeader,
                                         kPhoneSectionStrip});
    for (int index = 1; index <= kNavCount; ++index) pictures.push_back(NavEntryAt(index).strip);
    pictures.push_back(kDownloadManagerStrip);
    if (!page.empty()) pictures.insert(pictures.end(), page.begin() + 1, page.end());
    pictures.insert(pictures.end(), {kCloseStrip, kMinimizeStrip, kSettingsStrip});
    PrefetchSharedPictures(pictures);
}

void CkorvessaDlg::BuildNavigation() {
    const Gdiplus::Color clear(0, 0, 0, 0);
    SetStaticPicture(GetDlgItem(IDC_HEADER_MY_COMPUTER), kMyComputerHeader, 0, 78, 160, 39, clear);
    SetStaticPicture(GetDlgItem(IDC_HEADER_PERSONAL), kPersonalHeader, 0, 351, 160, 39, clear);
    SetStaticPicture(GetDlgItem(IDC_AVATAR), kNoAvatarPicture, 10, 15, 50, 50, clear);
    ::MoveWindow(GetDlgItem(IDC_USER_NAME), 62, 31, 100, 30, TRUE);
    // The phone section comes with a phone (ShowPhoneSection). The header
    // ends where the first phone item begins, so that it never lies over it.
    HWND phoneHeader = GetDlgItem(IDC_HEADER_PHONE);
    SetStaticPicture(phoneHeader, kPhoneHeader, 0, 464, 160, 33, clear);
    // The header's top is an item of its own, lit like the others while the
    // my-phone view shows; the header never paints over it.
    ::SetWindowLongPtrW(phoneHeader, GWL_STYLE, ::GetWindowLongPtrW(phoneHeader, GWL_STYLE) | WS_CLIPSIBLINGS);
    m_phoneSection.SubclassDlgItem(IDC_PHONE_SECTION, this);
    m_phoneSection.MoveWindow(0, 464, 160, 33);
    SetButtonStrip(m_phoneSection, kPhoneSectionStrip);
    ::SetWindowPos(m_phoneSection.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    for (int index = 1; index <= kNavCount; ++index) {
        const NavEntry& entry = NavEntryAt(index);
        NavButton& button = m_navButtons[index - 1];
        button.SubclassDlgItem(entry.id, this);
        SetButtonStrip(button, entry.strip);
        // The rectangle wins over the strip's frame size.
        button.MoveWindow(entry.rect.left, entry.rect.top, entry.rect.right, entry.rect.bottom);
        button.DrawOnParent();
        button.ShowWindow(entry.shown ? SW_SHOW : SW_HIDE);
    }
    m_downloadManagerButton.SubclassDlgItem(IDC_DOWNLOAD_MANAGER, this);
    SetButtonStrip(m_downloadManagerButton, kDownloadManagerStrip);
    m_downloadManagerButton.MoveWindow(0, 684, 161, 30);
    m_downloadManagerButton.DrawOnParent();
}

void CkorvessaDlg::BuildContentHosts() {
    // Right of the column; the page host below the top bar, the my-phone view
    // below the account strip.
    m_pageHost->CreateHost(m_hWnd, {162, 39, kWindowWidth, 39 + 641});
    ::SetWindowLongPtrW(m_pageHost->m_hWnd, GWLP_ID, IDC_CONTENT_HOST);
    m_pageHost->ShowWindow(SW_HIDE);
    m_myPhoneView.Create(m_hWnd, {162, 78, kWindowWidth - 162, 602}, IDC_MY_PHONE_VIEW);
    PlugInPages(*this);
    m_myPhoneView.ShowPage(kPageMyPhone);
}

void CkorvessaDlg::BuildCaptionButtons() {
    struct { CPngButton* button; int id; int x; const wchar_t* strip; } caption[] = {
        {&m_closeButton, IDC_CLOSE_BUTTON, 987, kCloseStrip},
        {&m_minButton, IDC_MIN_BUTTON, 955, kMinimizeStrip},
        {&m_settingsButton, IDC_SETTINGS_BUTTON, 923, kSettingsStrip},
    };
    for (auto& c : caption) {
        c.button->SubclassDlgItem(c.id, this);
        c.button->MoveWindow(c.x, 0, 32, 31);   // the strip then fixes the size
        SetButtonStrip(*c.button, c.strip);
    }
}

bool CkorvessaDlg::PreTranslateMessage(MSG* msg) {
    // Enter and Escape would end the dialog: the main window ignores them.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return true;
    return CDialogEx::PreTranslateMessage(msg);
}

BOOL CkorvessaDlg::OnCopyData(HWND, const COPYDATASTRUCT* data) {
    std::optional<std::wstring> text = CopyDataText(data);
    if (!text) return FALSE;   // no argument a later start could have sent
    if (m_closing) return FALSE;   // the later start waits for the end and runs as the first
    StartRequest request = ReadForwardedText(*text);
    if (request.mode == StartMode::Normal) return TRUE;   // an empty message asks for nothing
    if (request.mode == StartMode::Apk) {
        if (ProgramPhone().installerOpen.IsOpen()) return TRUE;   // an installer dialog is open already
        ProgramPhone().installerOpen.SetOpen(true);   // later forwards see it open from now on
    }
    // Acted on once the sender has its answer: whatever box the request
    // shows, the later start ends at once.
    m_forwarded.push_back(*text);
    ::PostMessageW(m_hWnd, WM_FORWARDED_ARGUMENT, 0, 0);
    return TRUE;
}

// A link starts its download at once; what opens a dialog (the package
// installer, the emulator's) waits for a box that is up, which comes to the
// front meanwhile.
void CkorvessaDlg::OnForwardedArgument() {
    if (m_forwarded.empty()) return;
    std::wstring text = std::move(m_forwarded.front());
    m_forwarded.pop_front();
    StartRequest request = ReadForwardedText(text);
    if (request.mode == StartMode::Link) {
        g_startItem = text;
        g_linkFields = request.fields;
        StartDownloadFromLink();   // the window keeps the page it shows
        return;
    }
    auto open = [this, text, request] {
        g_startItem = text;
        if (request.mode == StartMode::Emulator) {
            CHtmlCtrl().PlayStartItem(request.item);
        } else if (request.mode == StartMode::Apk) {
            RunForwardedApkInstaller(*this, text);
        }
    };
    if (!WorkerBoxes::OpenAfterBoxes(m_hWnd, open)) ShowBoxUp();
}

void CkorvessaDlg::Paint(HDC dc) {
    if (::IsIconic(m_hWnd)) {
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        int x = (client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
        int y = (client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
        ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ::DrawIcon(dc, x, y, m_bigIcon);
    } else {
        PaintPicture(dc, m_background, kWindowWidth, kWindowHeight);
        // The column's items, on the window's own paint only: a child drawing
        // the background under it (a memory device context) gets none of them.
        if (::WindowFromDC(dc) == m_hWnd) ForEachItemDrawnHere([dc](const NavButton& item) { item.PaintOnParent(dc); });
    }
}

// The column's items are drawn in the window's own paint (CPngButton::DrawOnParent).
template <class Act>
void CkorvessaDlg::ForEachItemDrawnHere(Act act) const {
    for (const NavButton& button : m_navButtons) act(button);
    act(m_downloadManagerButton);
}

LRESULT CkorvessaDlg::OnNcHitTest(LPARAM lParam) {
    LRESULT hit = Default();
    if (hit != HTCLIENT) return hit;
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(m_hWnd, &point);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    return point.y >= 0 && point.y < kDragStripHeight && point.x >= 0 && point.x < client.right ? HTCAPTION : hit;
}

HBRUSH CkorvessaDlg::OnCtlColor(HDC dc, HWND control) {
    switch (::GetDlgCtrlID(control)) {
    case IDC_USER_NAME:
        ::SetTextColor(dc, RGB(255, 255, 255));
        ::SelectObject(dc, m_userNameFont);
        ::SetBkColor(dc, kUserNameBackground);
        return m_userNameBrush;
    case IDC_AVATAR:
        ::SetBkColor(dc, kAvatarBackground);
        return m_avatarBrush;
    case IDC_PHONE_PICTURE:
        return PhonePicture::Backdrop(dc);
    }
    return nullptr;
}

void CkorvessaDlg::OnCommand(int id, int code) {
    if (OnNavCommand(id)) return;
    switch (id) {
    case IDC_MIN_BUTTON: ShowWindow(SW_MINIMIZE); break;
    case IDC_CLOSE_BUTTON: OnCloseButton(); break;
    case IDC_SETTINGS_BUTTON:
    case ID_TRAY_SETTINGS:
        if (!BringOpenDialogForward()) ShowSettingsDialog(m_hWnd);
        break;
    case ID_TRAY_ABOUT:
        if (!BringOpenDialogForward()) OnAbout();
        break;
    case ID_TRAY_EXIT: OnTrayExit(); break;
    case IDC_CHECK_UPDATE: OnCheckVersion(); break;
    case IDC_SUBMIT_APP: OnSubmitApp(); break;
    case IDC_CONNECTION_GUIDE: ShowConnectionGuide(); break;
    case IDC_PHONE_PICTURE:   // the phone's name below the header leads where the header does
        if (code != STN_CLICKED) break;
        [[fallthrough]];
    case IDC_PHONE_SECTION:
        // Its click shows the linked phone; without one it leads to the guide.
        if (ProgramPhone().link.NoPhone()) ShowConnectionGuide();
        else RunService(Services().showConnected, m_hWnd);
        break;
    case IDC_DOWNLOAD_MANAGER: OnDownloadManager(); break;
    case IDC_AVATAR:
        if (code == STN_CLICKED) RunService(Services().runLogin, m_hWnd);
        break;
    }
}

// The window and its box come to the front, so that the user sees what to
// answer before a later start's request opens.
void CkorvessaDlg::ShowBoxUp() {
    ::ShowWindow(m_hWnd, ::IsIconic(m_hWnd) ? SW_RESTORE : SW_SHOW);
    BringOpenDialogForward();
}

// One dialog at a time: while one runs over the main window (which it
// disables), the tray menu's items bring that one forward instead of
// stacking a second one on it.
bool CkorvessaDlg::BringOpenDialogForward() {
    if (::IsWindowEnabled(m_hWnd)) return false;
    HWND open = ::GetLastActivePopup(m_hWnd);
    if (open && open != m_hWnd && ::IsWindowVisible(open)) {
        ::SetWindowPos(open, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ::SetForegroundWindow(open);
    }
    return true;
}

void CkorvessaDlg::OnAbout() {
    std::wstring text = ProductTitle() + L"\r\n\r\n" + kAboutLine;
    CentredMessageBox(m_hWnd, text.c_str(), kProductName, MB_OK);
}

// The check waits on the network: it runs on a worker while the command's
// button rests, and its question and result come back here.
void CkorvessaDlg::OnCheckVersion() {
    std::function<UpdateCheckResult(HWND)> check = Services().checkVersion;
    if (!check || CheckingVersion()) return;
    HWND self = m_hWnd;
    if (!m_versionCheck.Start(self, WM_UPDATE_CHECKED, [check, self] { return static_cast<int>(check(self)); }))
        return;
    ::EnableWindow(GetDlgItem(IDC_CHECK_UPDATE), FALSE);
}

void CkorvessaDlg::OnVersionChecked() {
    std::optional<int> result = m_versionCheck.Take();
    if (!result) return;
    ::EnableWindow(GetDlgItem(IDC_CHECK_UPDATE), TRUE);
    TellUpdateResult(*result);
}

// A started or declined update needs no word.
void CkorvessaDlg::TellUpdateResult(int result) {
    switch (static_cast<UpdateCheckResult>(result)) {
    case UpdateCheckResult::Newest: CentredMessageBox(m_hWnd, kNewestVersionText, kProductName, MB_OK); break;
    case UpdateCheckResult::Failed:
        CentredMessageBox(m_hWnd, kUpdateFailedText, kProductName, MB_OK | MB_ICONWARNING);
        break;
    case UpdateCheckResult::Refused:
        CentredMessageBox(m_hWnd, kUpdateRefusedText, kProductName, MB_OK | MB_ICONWARNING);
        break;
    default: break;
    }
}

void CkorvessaDlg::OnSubmitApp() {
    ::ShellExecuteW(nullptr, L"open", kSubmitAppUrl, nullptr, nullptr, SW_SHOWNORMAL);
}

void CkorvessaDlg::ShowConnectionGuide() {
    RunService(Services().runConnectionGuide, m_hWnd);
}

void CkorvessaDlg::OnTimer(UINT_PTR id) {
    if (id != PHONE_PANEL_TIMER) return;
    m_tray.Restore();
    if (!ProgramPhone().link.Linked()) return;
    RunService(Services().refreshPhonePanel, m_hWnd);
    ShowPhoneSection(true);
}

LRESULT CkorvessaDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    static const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    if (msg == taskbarCreated) {
        m_tray.Restore(true);
        return 0;
    }
    // What the window is about to paint, it paints for the items too.
    if (msg == WM_PAINT) ForEachItemDrawnHere([](const NavButton& item) { item.LeavePaintToParent(); });
    LRESULT painted = 0;   // children with transparent parts draw over it too
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { Paint(dc); }, &painted)) return painted;
    switch (msg) {
    case WM_QUERYDRAGICON:   // dragged while minimised: the program's icon
        return reinterpret_cast<LRESULT>(m_bigIcon);
    case WM_NCHITTEST:
        return OnNcHitTest(lParam);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        if (HBRUSH brush = OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_FORWARDED_ARGUMENT:
        OnForwardedArgument();
        return 0;
    case WM_WORKER_BOX:
        WorkerBoxes::OnPosted(m_hWnd, lParam);
        return 0;
    case WM_COPYDATA:
        return OnCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    case WM_CLOSE:   // the system's close (taskbar, Alt+F4) follows the close button
        OnCloseButton();
        return 0;
    case WM_TRAY_NOTIFY:
        OnTrayNotify(lParam);
        return 0;
    case WM_DEVICECHANGE:
        RunService(Services().deviceChanged, m_hWnd, wParam, lParam);
        return TRUE;
    case WM_PHONE_UNLINKED:
        RunService(Services().phoneUnlinked, m_hWnd);
        return 0;
    case WM_PHONE_LINKED:   // its link dialog waits for a box that is up
        WorkerBoxes::OpenAfterBoxes(m_hWnd, [this] { RunService(Services().phoneLinked, m_hWnd); });
        return 0;
    case WM_USB_DEVICE_READY:
        RunService(Services().usbDeviceReady, m_hWnd, wParam, lParam);
        return 0;
    case WM_USB_LINK_GONE:
        RunService(Services().usbLinkGone, m_hWnd);
        return 0;
    case WM_WIFI_LINK_LOST:
        RunService(Services().wifiLinkLost, m_hWnd);
        return 0;
    case WM_MAKE_PHONE_VIEWS:
        RunService(Services().makePhoneViews, m_hWnd);
        return 0;
    case WM_SHOW_PHONE_SECTION:
        RunService(Services().showPhoneSection, m_hWnd, wParam);
        return 0;
    case WM_REFRESH_PHONE_PANEL:
        RunService(Services().refreshPhonePanel, m_hWnd);
        return 0;
    case WM_REFRESH_MY_PHONE_VIEW:
        RunService(Services().refreshMyPhoneView, m_hWnd);
        return 0;
    case WM_UPDATE_FOUND:
        return 1;
    case WM_UPDATE_REFUSED:   // the start's check: told in its turn
        WorkerBoxes::Tell(m_hWnd, kUpdateRefusedText);
        return 0;
    case WM_UPDATE_CHECKED:
        OnVersionChecked();
        return 0;
    case WM_AUTO_LOGIN_DONE:
        RunService(Services().autoLoginDone, m_hWnd, lParam);
        return 0;
    case WM_START_SERVICES:
        StartServices(wParam);
        return 0;
    case WM_UPDATE_NAV_LIGHT:
        UpdateLight();
        return 0;
    case WM_ENDSESSION:   // the session ends the process without a destroy
        if (wParam) m_tray.Remove();
        return 0;
    case WM_DESTROY:
        WorkerBoxes::Forget(m_hWnd);
        OnDestroy();
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
