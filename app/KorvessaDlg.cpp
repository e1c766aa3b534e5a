#include "KorvessaDlg.h"

#include <windowsx.h>
#include "FileVersion.h"
#include "DownloadTasks.h"
#include "HtmlCtrl.h"
#include "StartTexts.h"
#include "WinApp.h"
#include "resource.h"

CkorvessaDlg* g_mainDlg = nullptr;

namespace {

const wchar_t kProductName[] = L"tesselar手游助手";
const int kWindowWidth = 1024, kWindowHeight = 715;
const int kDragStripHeight = 95;
const COLORREF kUserNameBackground = RGB(54, 57, 64);
const COLORREF kAvatarBackground = RGB(61, 64, 71);

struct NavEntry {
    int id;
    const wchar_t* strip;
    RECT rect;   // x, y, width, height in client pixels (right/bottom hold the size)
    bool shown;
};

// Navigation indexes 1 to 10, in order.
const NavEntry kNavigation[10] = {
    {IDC_NAV_HOT_PICKS, L"res\\main\\remenjingxuan.png", {0, 118, 160, 32}, true},
    {IDC_NAV_TENCENT_GAMES, L"res\\main\\tengxunyouxi.png", {0, 158, 160, 32}, true},
    {IDC_NAV_ONLINE_GAMES, L"res\\main\\wangluoyouxi.png", {0, 198, 160, 32}, true},
    {IDC_NAV_SINGLE_PLAYER, L"res\\main\\danjiyouxi.png", {0, 238, 160, 32}, true},
    {IDC_NAV_COMMON_SOFTWARE, L"res\\main\\chanyongruanjian.png", {0, 278, 160, 32}, true},
    {IDC_NAV_MY_GAMES, L"res\\main\\wodeyouxi.png", {0, 391, 160, 32}, true},
    {IDC_NAV_MY_GIFT_PACKS, L"res\\main\\wodelibao.png", {0, 424, 160, 32}, true},
    {IDC_NAV_GIFT_PACKS, L"res\\main\\youxilibaopng.png", {0, 311, 160, 39}, true},
    {IDC_NAV_APP_MANAGEMENT, L"res\\main\\yingyongguanli.png", {0, 497, 160, 32}, false},
    {IDC_NAV_UPDATABLE_APPS, L"res\\main\\kegengxinyingyong.png", {0, 530, 160, 32}, false},
};

std::unique_ptr<Gdiplus::Bitmap> LoadPicture(const wchar_t* path) {
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path));
    if (bitmap && bitmap->GetLastStatus() != Gdiplus::Ok) bitmap.reset();
    return bitmap;
}

} // namespace

CkorvessaDlg::CkorvessaDlg(StartMode mode, CWnd* parent)
    : CDialogEx(IDD_KORVESSA_DIALOG, parent), m_startMode(mode) {
    g_mainDlg = this;
}

CkorvessaDlg::~CkorvessaDlg() {
    if (m_userNameFont) ::DeleteObject(m_userNameFont);
    if (m_userNameBrush) ::DeleteObject(m_userNameBrush);
    if (m_avatarBrush) ::DeleteObject(m_avatarBrush);
    if (g_mainDlg == this) g_mainDlg = nullptr;
}

BOOL CkorvessaDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE,
                        ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX);

    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    m_bigIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
    m_smallIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                  ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));

    LOGFONTW font{};
    font.lfHeight = 20;
    font.lfWeight = 200;
    font.lfCharSet = GB2312_CHARSET;
    font.lfClipPrecision = CLIP_STROKE_PRECIS;
    lstrcpynW(font.lfFaceName, L"微软雅黑", LF_FACESIZE);
    m_userNameFont = ::CreateFontIndirectW(&font);
    m_userNameBrush = ::CreateSolidBrush(kUserNameBackground);
    m_avatarBrush = ::CreateSolidBrush(kAvatarBackground);

    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A later start of the program finds this window by this property.
    ::SetPropW(m_hWnd, AfxGetApp()->GetExeName().c_str(), reinterpret_cast<HANDLE>(1));

    if (m_startMode == StartMode::Apk) {
        // The APK installer dialog runs here once it exists; until then an
        // .apk start shows the main window.
    } else {
        g_installerOpen = 0;
    }

    m_background = LoadPicture(L"res\\main\\bodybg_new.png");
    std::wstring version = FileVersionText(ProgramFilePath());
    SetWindowText(std::wstring(kProductName) + version);
    MoveWindow(0, 0, kWindowWidth, kWindowHeight, true);
    ::SetClassLongPtrW(m_hWnd, GCL_STYLE, ::GetClassLongPtrW(m_hWnd, GCL_STYLE) | CS_DROPSHADOW);

    m_navIndex = 0;
    BuildNavigation();
    BuildCaptionButtons();

    // Packages and icons have their folders; tasks cut short by the last exit
    // come back paused (or install failed) before anything starts a download.
    StartDownloadManager();

    if (m_startMode == StartMode::Link) {
        const LinkFields& f = g_linkFields;
        g_windowlessHtmlCtrl.HttpDownloadFile(f[0], f[1], f[2], f[3], f[4], f[5]);
    } else if (m_startMode == StartMode::Emulator) {
        CHtmlCtrl browser;
        browser.keydemo(g_startItem);
    }

    ClearNavHighlight(m_navIndex);
    m_navIndex = 1;
    m_navButtons[0].SetActive();
    return FALSE;
}

void CkorvessaDlg::SetStaticPicture(int id, const wchar_t* path, const RECT& rect) {
    HWND control = GetDlgItem(id);
    if (auto picture = LoadPicture(path)) {
        HBITMAP bitmap = nullptr;
        if (picture->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &bitmap) == Gdiplus::Ok) {
            HGDIOBJ old = reinterpret_cast<HGDIOBJ>(
                ::SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
            if (old) ::DeleteObject(old);
        }
    }
    ::MoveWindow(control, rect.left, rect.top, rect.right, rect.bottom, TRUE);
}

void CkorvessaDlg::BuildNavigation() {
    SetStaticPicture(IDC_HEADER_MY_COMPUTER, L"res\\main\\wodediannao.png", {0, 78, 160, 39});
    SetStaticPicture(IDC_HEADER_PERSONAL, L"res\\main\\gerenzhongxin.png", {0, 351, 160, 39});
    SetStaticPicture(IDC_AVATAR, L"res\\login\\weidenglu.png", {10, 15, 50, 50});
    ::MoveWindow(GetDlgItem(IDC_USER_NAME), 62, 31, 100, 30, TRUE);
    SetStaticPicture(IDC_HEADER_PHONE, L"res\\main\\note9008.png", {0, 464, 160, 39});
    ::MoveWindow(GetDlgItem(IDC_PHONE_SECTION), 45, 474, 80, 25, TRUE);

    for (int i = 0; i < 10; ++i) {
        const NavEntry& entry = kNavigation[i];
        CPngNavButton& button = m_navButtons[i];
        button.SubclassDlgItem(entry.id, this);
        if (auto strip = LoadPicture(entry.strip)) button.SetImage(strip.get());
        // The rectangle wins over the strip's frame size.
        button.MoveWindow(entry.rect.left, entry.rect.top, entry.rect.right, entry.rect.bottom);
        button.ShowWindow(entry.shown ? SW_SHOW : SW_HIDE);
    }
    m_downloadManagerButton.SubclassDlgItem(IDC_DOWNLOAD_MANAGER, this);
    if (auto strip = LoadPicture(L"res\\main\\jinruxiazaiguanli.png")) m_downloadManagerButton.SetImage(strip.get());
    m_downloadManagerButton.MoveWindow(0, 684, 161, 30);
}

void CkorvessaDlg::BuildCaptionButtons() {
    struct { CPngButton* button; int id; int x; const wchar_t* strip; } caption[] = {
        {&m_closeButton, IDC_CLOSE_BUTTON, 987, L"res\\main\\wz_close_button_new.png"},
        {&m_minButton, IDC_MIN_BUTTON, 955, L"res\\main\\wz_min_button_new.png"},
        {&m_settingsButton, IDC_SETTINGS_BUTTON, 923, L"res\\main\\wz_help_button_new.png"},
    };
    for (auto& c : caption) {
        c.button->SubclassDlgItem(c.id, this);
        c.button->MoveWindow(c.x, 0, 32, 31);   // the strip then fixes the size
        if (auto strip = LoadPicture(c.strip)) c.button->SetImage(strip.get());
    }
}

CPngNavButton* CkorvessaDlg::NavButton(int index) {
    return index >= 1 && index <= 10 ? &m_navButtons[index - 1] : nullptr;
}

void CkorvessaDlg::ClearNavHighlight(int index) {
    if (CPngNavButton* button = NavButton(index)) {
        button->ClearActive();
        button->Invalidate(false);
    }
}

void CkorvessaDlg::SetNavHighlight(int index) {
    if (CPngNavButton* button = NavButton(index)) {
        button->SetActive();
        button->Invalidate(false);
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
    g_startItem = *text;
    if (text->compare(0, 4, L"http") == 0) {
        g_linkFields = SplitLinkFields(*text);
        const LinkFields& f = g_linkFields;
        g_windowlessHtmlCtrl.HttpDownloadFile(f[0], f[1], f[2], f[3], f[4], f[5]);
    } else if (text->compare(0, 6, L"-vqemu") == 0) {
        CHtmlCtrl browser;
        browser.keydemo(text->substr(6));
    } else if (g_installerOpen != 0) {
        // An installer dialog is open already.
    } else {
        // An .apk path: the APK installer dialog opens here once it exists.
    }
    return TRUE;
}

void CkorvessaDlg::PaintBackground(HDC dc) {
    if (!m_background) return;
    Gdiplus::Graphics graphics(dc);
    graphics.DrawImage(m_background.get(), 0, 0, kWindowWidth, kWindowHeight);
}

void CkorvessaDlg::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (::IsIconic(m_hWnd)) {
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        int x = (client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
        int y = (client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
        ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ::DrawIcon(dc, x, y, m_bigIcon);
    } else {
        PaintBackground(dc);
    }
    ::EndPaint(m_hWnd, &paint);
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
    }
    return nullptr;
}

void CkorvessaDlg::OnCommand(int id, int) {
    switch (id) {
    case IDC_MIN_BUTTON:
        ShowWindow(SW_MINIMIZE);
        break;
    case IDC_CLOSE_BUTTON:
        EndDialog(IDCANCEL);
        break;
    }
}

void CkorvessaDlg::OnDestroy() {
    // Everything that must survive is written when it changes; nothing
    // after this point may run.
    ::TerminateProcess(::GetCurrentProcess(), 0);
}

LRESULT CkorvessaDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_PRINTCLIENT:   // children with transparent parts draw over it
        PaintBackground(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_NCHITTEST:
        return OnNcHitTest(lParam);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        if (HBRUSH brush = OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_COPYDATA:
        return OnCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
