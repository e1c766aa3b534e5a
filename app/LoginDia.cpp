/*
 * Runs the login dialog: a frameless window painted from a background picture, with picture
 * buttons, two edits and two checkboxes coloured to match the picture. Opening it fills the fields
 * from vq.ini, and clicks on the remember and automatic-login boxes write to vq.ini at once. The
 * log-in button runs AskLoginService on a worker through m_loginJob, greys the controls and keeps
 * the password. WM_LOGIN_DONE brings the outcome back, where ApplyLogin and ShowAccount act on it
 * on the dialog's thread, and an accepted login ends the dialog. Destroying the window abandons a
 * login still under way.
 */
#include "LoginDia.h"

#include <shellapi.h>
#include <algorithm>
#include "AccountFile.h"
#include "FaceFont.h"
#include "Pictures.h"
#include "ProductName.h"
#include "WindowBackground.h"
#include "WindowMessages.h"
#include "WindowPlace.h"
#include "resource.h"

namespace {

const wchar_t kRefusedText[] = L"用户名或密码错误";
const wchar_t kNoAccountText[] = L"请输入用户名";
const wchar_t kNoPasswordText[] = L"请输入密码";
const wchar_t kLoggingInText[] = L"正在登录，请稍候…";
// The line under the log-in button that says a login is under way.
constexpr int kStatusId = 1190;
// Also the point where the background picture is sampled for the line's colour.
const RECT kStatusRect = {93, 320, 93 + 235, 320 + 18};
// The size PlaceCentred gives the dialog.
const int kWidth = 421, kHeight = 341;
// kEditColour is the back colour of the edits, labels and checkboxes. kTitleColour is the title's,
// and kCheckBrushColour is the brush the labels and checkboxes are filled with.
const COLORREF kEditColour = RGB(39, 163, 209);
const COLORREF kTitleColour = RGB(40, 170, 218);
const COLORREF kCheckBrushColour = RGB(51, 181, 229);

HFONT MakeFont(int height) { return CreateFaceFont(L"微软雅黑", height, {.weight = FW_NORMAL}); }

} // namespace

LoginDia::LoginDia(CWnd* parent, HWND mainWindow, AccountPlaces places)
    : CDialogEx(IDD_LOGIN, parent), m_mainWindow(mainWindow), m_places(std::move(places)) {
    // Made before the window exists, because PlaceEdit in OnInitDialog measures text with them;
    // both are deleted in the destructor.
    m_accountFont = MakeFont(18);
    m_passwordFont = MakeFont(28);
}

LoginDia::~LoginDia() {
    // Each GDI object the dialog made; any still null, such as brushes when the window was never
    // made, is skipped.
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(m_accountFont), static_cast<HGDIOBJ>(m_passwordFont),
                           static_cast<HGDIOBJ>(m_editBrush), static_cast<HGDIOBJ>(m_titleBrush),
                           static_cast<HGDIOBJ>(m_checkBrush), static_cast<HGDIOBJ>(m_statusBrush)})
        if (object) ::DeleteObject(object);
}

void LoginDia::PlaceEdit(int id, int x, int y, int width, int height, HFONT font) {
    HWND edit = GetDlgItem(id);
    ::SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(2, 2));
    // A single-line edit keeps its text at the top: the control is as high as
    // its text and sits in the middle of the field the background shows.
    TEXTMETRICW metrics{};
    HDC dc = ::GetDC(edit);
    HGDIOBJ old = ::SelectObject(dc, font);
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(edit, dc);
    // Example: a field 34 high with a font whose tmHeight is 20 gives textHeight 22, so the edit
    // sits (34 - 22) / 2 = 6 lower, at y 145 for a field at 139. A font taller than the field is
    // capped at the field's height.
    int textHeight = std::min<int>(height, metrics.tmHeight + 2);
    ::MoveWindow(edit, x, y + (height - textHeight) / 2, width, textHeight, TRUE);
}

BOOL LoginDia::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(L"登录");
    PlaceCentred(m_hWnd, m_parent ? m_parent->m_hWnd : nullptr, kWidth, kHeight);
    m_editBrush = ::CreateSolidBrush(kEditColour);
    m_titleBrush = ::CreateSolidBrush(kTitleColour);
    m_checkBrush = ::CreateSolidBrush(kCheckBrushColour);
    // Loaded before the status line's colour is taken from it below.
    m_background = LoadPicture(L"res\\login\\denglu_bg.png");

    const Gdiplus::Color title(255, 40, 170, 218), field(255, 39, 163, 209);
    SetStaticPicture(GetDlgItem(IDC_LOGIN_TITLE), L"res\\login\\denglu.png", 10, 15, 29, 14, title);
    SetStaticPicture(GetDlgItem(IDC_LOGIN_LOGO), L"res\\login\\logo.png", 155, 20, 71, 79, title);
    SetStaticPicture(GetDlgItem(IDC_LOGIN_ACCOUNT_LABEL), L"res\\login\\zhanghao.png", 50, 150, 34, 13, field);
    SetStaticPicture(GetDlgItem(IDC_LOGIN_PASSWORD_LABEL), L"res\\login\\mima.png", 50, 200, 34, 13, field);

    struct Strip { CPngButton& button; int id; const wchar_t* path; int x, y; };
    for (const Strip& s : {Strip{m_close, IDC_LOGIN_CLOSE, L"res\\login\\close.png", 390, 0},
                           Strip{m_register, IDC_LOGIN_REGISTER, L"res\\login\\denglu_zczh.png", 326, 134},
                           Strip{m_findPassword, IDC_LOGIN_FIND_PASSWORD, L"res\\login\\denglu_zhmm.png", 326, 185},
                           Strip{m_login, IDC_LOGIN_BUTTON, L"res\\login\\denglu_btn.png", 151, 275}}) {
        s.button.SubclassDlgItem(s.id, this);
        s.button.MoveWindow(s.x, s.y, 1, 1);
        SetButtonStrip(s.button, s.path);
    }
    PlaceEdit(IDC_LOGIN_ACCOUNT, 93, 139, 221, 34, m_accountFont);
    PlaceEdit(IDC_LOGIN_PASSWORD, 93, 188, 221, 34, m_passwordFont);
    ::MoveWindow(GetDlgItem(IDC_LOGIN_REMEMBER), 93, 236, 90, 20, TRUE);
    ::MoveWindow(GetDlgItem(IDC_LOGIN_AUTO), 232, 236, 90, 20, TRUE);
    // The status line takes the background's colour where it sits.
    Gdiplus::Color under(255, 39, 163, 209);
    // If the picture failed to load, the default colour stays, the same as kEditColour.
    if (m_background) m_background->GetPixel(kStatusRect.left, kStatusRect.top, &under);
    m_statusColour = RGB(under.GetR(), under.GetG(), under.GetB());
    m_statusBrush = ::CreateSolidBrush(m_statusColour);
    // Made without WS_VISIBLE, so it stays hidden until ShowBusy shows it. It takes the dialog's
    // own font.
    HWND status = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_CENTER | SS_NOPREFIX, kStatusRect.left,
                                    kStatusRect.top, kStatusRect.right - kStatusRect.left,
                                    kStatusRect.bottom - kStatusRect.top, m_hWnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusId)), nullptr, nullptr);
    ::SendMessageW(status, WM_SETFONT, ::SendMessageW(m_hWnd, WM_GETFONT, 0, 0), FALSE);

    AccountFile file(m_places.IniPath());
    if (file.AutoLogin()) ::CheckDlgButton(m_hWnd, IDC_LOGIN_AUTO, BST_CHECKED);
    std::wstring account = file.Account();
    // vq.ini holds an account only when it was remembered, so a stored account also checks the
    // remember box and fills in the stored password.
    if (!account.empty()) {
        ::CheckDlgButton(m_hWnd, IDC_LOGIN_REMEMBER, BST_CHECKED);
        ::SetDlgItemTextW(m_hWnd, IDC_LOGIN_ACCOUNT, account.c_str());
        ::SetDlgItemTextW(m_hWnd, IDC_LOGIN_PASSWORD, file.Password().c_str());
    }
    ::SetFocus(GetDlgItem(account.empty() ? IDC_LOGIN_ACCOUNT : IDC_LOGIN_BUTTON));
    // FALSE because focus was set above: a remembered account goes straight to the log-in button,
    // otherwise focus is on the account field.
    return FALSE;
}

bool LoginDia::Checked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }

std::wstring LoginDia::Text(int id) const {
    HWND control = GetDlgItem(id);
    // Room for the length plus the terminating null GetWindowTextW writes; the string is then cut
    // to the characters copied, so an empty control gives "".
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Unchecking forgets the remembered account at once; checking remembers
// nothing until a login has been accepted.
void LoginDia::OnRememberClicked() {
    if (!Checked(IDC_LOGIN_REMEMBER)) AccountFile(m_places.IniPath()).Forget();
}

// The choice is written as soon as the box is clicked, before any login is accepted.
void LoginDia::OnAutoLoginClicked() { AccountFile(m_places.IniPath()).SetAutoLogin(Checked(IDC_LOGIN_AUTO)); }

void LoginDia::OnLogin() {
    // A second click or Enter while a login runs does nothing.
    if (LoggingIn()) return;
    std::wstring account = Text(IDC_LOGIN_ACCOUNT), password = Text(IDC_LOGIN_PASSWORD);
    if (account.empty() || password.empty()) {
        // Nothing is sent without both.
        Tell(account.empty() ? kNoAccountText : kNoPasswordText);
        ::SetFocus(GetDlgItem(account.empty() ? IDC_LOGIN_ACCOUNT : IDC_LOGIN_PASSWORD));
        return;
    }
    // The worker gets its own copies of the places, account and password, so it never reads the
    // dialog.
    AccountPlaces places = m_places;
    // When the job cannot start, nothing is greyed and the dialog stays as it was.
    if (!m_loginJob.Start(m_hWnd, WM_LOGIN_DONE,
                          [places, account, password] { return AskLoginService(places, account, password); }))
        return;
    // Kept for ApplyLogin, which stores the password after the reply; the outcome does not carry
    // it.
    m_password = password;
    ShowBusy(true);
}

// While a login is under way the fields and the log-in button rest and a
// line says so; the close button stays and ends the wait.
void LoginDia::ShowBusy(bool busy) {
    for (int id : {IDC_LOGIN_ACCOUNT, IDC_LOGIN_PASSWORD, IDC_LOGIN_REMEMBER, IDC_LOGIN_AUTO, IDC_LOGIN_BUTTON})
        ::EnableWindow(GetDlgItem(id), !busy);
    HWND status = GetDlgItem(kStatusId);
    ::SetWindowTextW(status, busy ? kLoggingInText : L"");
    ::ShowWindow(status, busy ? SW_SHOW : SW_HIDE);
    // Focus goes back to the log-in button, since the focused control may have been disabled while
    // busy.
    if (!busy) ::SetFocus(GetDlgItem(IDC_LOGIN_BUTTON));
}

void LoginDia::OnLoginDone() {
    std::optional<LoginOutcome> outcome = m_loginJob.Take();
    if (!outcome) return;   // a login this dialog no longer waits for
    ShowBusy(false);
    // Moved out and then cleared, so the member holds no password past this reply whatever the
    // moved-from state was.
    std::wstring password = std::move(m_password);
    m_password.clear();
    // The boxes are read at the reply, not at the click; they were disabled in between, so they
    // still hold the click's values.
    ApplyLogin(m_places, *outcome, password, Checked(IDC_LOGIN_REMEMBER), Checked(IDC_LOGIN_AUTO));
    switch (outcome->reply.status) {
    case LoginStatus::Accepted:
        // Without a main window the dialog still ends, only without showing the account.
        if (m_mainWindow) ShowAccount(m_mainWindow, m_places, *outcome);
        EndDialog(IDOK);
        break;
    case LoginStatus::Refused: Tell(kRefusedText); break;
    case LoginStatus::NoConnection: Tell(LoginConnectionText(outcome->reply.error)); break;
    case LoginStatus::Unrecognised: break;   // the dialog stays open
    }
}

// Every message of the dialog is a box centred on it, titled with the product name.
void LoginDia::Tell(const std::wstring& text) { CentredMessageBox(m_hWnd, text.c_str(), kProductName, MB_OK); }

void LoginDia::OnCommand(int id, int code) {
    switch (id) {
    case IDOK:
    // Enter arrives as IDOK and logs in, like the button.
    case IDC_LOGIN_BUTTON: OnLogin(); break;
    case IDCANCEL:
    // Escape and the close button end the dialog with IDOK too, the same result an accepted login
    // gives.
    case IDC_LOGIN_CLOSE: EndDialog(IDOK); break;
    case IDC_LOGIN_REGISTER:
        ::ShellExecuteW(nullptr, L"open", RegisterPageUrl(m_places).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        break;
    case IDC_LOGIN_FIND_PASSWORD:
        ::ShellExecuteW(nullptr, L"open", LostPasswordPageUrl().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        break;
    case IDC_LOGIN_REMEMBER:
        if (code == BN_CLICKED) OnRememberClicked();
        break;
    case IDC_LOGIN_AUTO:
        if (code == BN_CLICKED) OnAutoLoginClicked();
        break;
    }
}

// Returns the brush that fills the control's background, or null so that WindowProc lets the
// default handling colour it.
HBRUSH LoginDia::OnCtlColor(HDC dc, HWND control) {
    switch (::GetDlgCtrlID(control)) {
    case IDC_LOGIN_ACCOUNT:
    case IDC_LOGIN_PASSWORD:
        ::SetTextColor(dc, RGB(255, 255, 255));
        ::SetBkColor(dc, kEditColour);
        return m_editBrush;
    case kStatusId:
        ::SetTextColor(dc, RGB(255, 255, 255));
        ::SetBkColor(dc, m_statusColour);
        return m_statusBrush;
    case IDC_LOGIN_TITLE:
        ::SetBkColor(dc, kTitleColour);
        return m_titleBrush;
    // The logo only shows a picture, so it needs just the brush.
    case IDC_LOGIN_LOGO: return m_titleBrush;
    case IDC_LOGIN_AUTO:
    case IDC_LOGIN_REMEMBER:
        ::SetTextColor(dc, RGB(255, 255, 255));
        [[fallthrough]];
    case IDC_LOGIN_ACCOUNT_LABEL:
    case IDC_LOGIN_PASSWORD_LABEL:
        ::SetBkColor(dc, kEditColour);
        return m_checkBrush;
    }
    return nullptr;
}

LRESULT LoginDia::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        // When no background picture was painted, the default erase runs.
        if (PaintPicture(reinterpret_cast<HDC>(wParam), m_background.get())) return TRUE;
        break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        if (HBRUSH brush = OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_LOGIN_DONE:
        OnLoginDone();
        return 0;
    case WM_DESTROY:
        m_loginJob.Abandon();   // a login still under way ends unseen
        // The password never outlives the window.
        m_password.clear();
        break;
    case WM_LBUTTONDOWN:
        DragWindow(m_hWnd);   // a press on the background drags the frameless dialog
        return 0;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
