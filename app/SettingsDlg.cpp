#include "SettingsDlg.h"
#include "PictureHelpers.h"
#include "ProductName.h"
#include "WindowBackground.h"
#include "WindowPlace.h"
#include "resource.h"

namespace {

const int kWidth = 561, kHeight = 361;
const COLORREF kTextColour = RGB(51, 51, 51);

struct Placement {
    int id;
    RECT rect;   // x, y, width, height in client pixels
};

const Placement kPlacements[] = {
    {IDC_SETTING_SYSTEM_LABEL, {40, 86, 60, 15}},     {IDC_SETTING_AUTOSTART, {116, 86, 95, 15}},
    {IDC_SETTING_LINK_LABEL, {40, 134, 60, 15}},      {IDC_SETTING_AUTOLINK, {116, 134, 180, 15}},
    {IDC_SETTING_ALWAYS_CHECK, {296, 134, 225, 15}},  {IDC_SETTING_INSTALL_LABEL, {40, 182, 60, 15}},
    {IDC_SETTING_INSTALL_AUTO, {116, 182, 90, 15}},   {IDC_SETTING_INSTALL_PHONE, {206, 182, 90, 15}},
    {IDC_SETTING_INSTALL_SDCARD, {316, 182, 185, 15}}, {IDC_SETTING_CLOSE_LABEL, {40, 230, 60, 15}},
    {IDC_SETTING_CLOSE_TRAY, {116, 228, 100, 15}},    {IDC_SETTING_CLOSE_EXIT, {246, 228, 100, 15}},
    {IDC_SETTING_CLOSE_ASK, {346, 228, 150, 15}},     {IDC_SETTING_OK, {170, 290, 80, 25}},
    {IDC_SETTING_CANCEL, {287, 290, 80, 25}},         {IDC_SETTING_CLOSE, {529, 4, 30, 30}},
};

const int kInstallRadios[] = {IDC_SETTING_INSTALL_AUTO, IDC_SETTING_INSTALL_PHONE, IDC_SETTING_INSTALL_SDCARD};

} // namespace

settingDlg::settingDlg(CWnd* parent, RegistryPlaces places)
    : CDialogEx(IDD_SETTINGS, parent), m_places(std::move(places)) {}

BOOL settingDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(L"系统设置");   // no caption shows it; the taskbar does
    PlaceControls();
    Show(LoadSettingsChoice());
    return TRUE;
}

void settingDlg::PlaceControls() {
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & ~(WS_CAPTION | WS_THICKFRAME));
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    PlaceCentred(m_hWnd, m_parent ? m_parent->m_hWnd : nullptr, kWidth, kHeight);
    m_background = LoadPicture(L"res\\setting\\xitongshezhibg.png");

    for (const Placement& p : kPlacements)
        ::MoveWindow(GetDlgItem(p.id), p.rect.left, p.rect.top, p.rect.right, p.rect.bottom, TRUE);
    struct { PngPhoneButton* button; int id; const wchar_t* strip; } buttons[] = {
        {&m_okButton, IDC_SETTING_OK, L"res\\setting\\quedingtuichu.png"},
        {&m_cancelButton, IDC_SETTING_CANCEL, L"res\\setting\\quxiaotuichu.png"},
        {&m_closeButton, IDC_SETTING_CLOSE, L"res\\setting\\wz_setting_close.png"},
    };
    for (auto& b : buttons) {
        b.button->SubclassDlgItem(b.id, this);
        if (auto strip = SharedPicture(b.strip)) b.button->ShareImage(strip);
    }
}

void settingDlg::Show(const SettingsChoice& choice) {
    auto check = [this](int id, bool on) { ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED); };
    check(IDC_SETTING_AUTOSTART, choice.autostart);
    for (int i = 0; i < 3; ++i) check(kInstallRadios[i], choice.installLocation == i);
    check(IDC_SETTING_AUTOLINK, choice.autolink);
    check(IDC_SETTING_ALWAYS_CHECK, choice.allwayslink);
    check(IDC_SETTING_CLOSE_TRAY, choice.close == CloseChoice::Tray);
    check(IDC_SETTING_CLOSE_EXIT, choice.close == CloseChoice::Exit);
    check(IDC_SETTING_CLOSE_ASK, choice.close == CloseChoice::Ask);
}

bool settingDlg::IsChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }

SettingsChoice settingDlg::Choice() const {
    SettingsChoice choice;
    choice.autostart = IsChecked(IDC_SETTING_AUTOSTART);
    choice.installLocation = IsChecked(IDC_SETTING_INSTALL_AUTO) ? 0 : IsChecked(IDC_SETTING_INSTALL_PHONE) ? 1 : 2;
    choice.autolink = IsChecked(IDC_SETTING_AUTOLINK);
    choice.allwayslink = IsChecked(IDC_SETTING_ALWAYS_CHECK);
    choice.close = IsChecked(IDC_SETTING_CLOSE_TRAY)  ? CloseChoice::Tray
                   : IsChecked(IDC_SETTING_CLOSE_ASK) ? CloseChoice::Ask
                                                      : CloseChoice::Exit;
    return choice;
}

void settingDlg::OnSave() {
    std::vector<std::wstring> failures = SaveSettingsChoice(Choice(), m_places);
    if (!failures.empty()) {
        std::wstring text;
        for (const std::wstring& failure : failures) text += failure + L"\n";
        ::MessageBoxW(m_hWnd, text.c_str(), kProductName, MB_OK | MB_ICONWARNING);
    }
    EndDialog(IDOK);
}

bool settingDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        OnSave();
        return true;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        OnCancel();
        return true;
    }
    return CDialogEx::PreTranslateMessage(msg);
}

LRESULT settingDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT painted = 0;   // the picture buttons draw over it too
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { PaintPicture(dc, m_background.get()); }, &painted))
        return painted;
    switch (msg) {
    case WM_NCHITTEST: {
        // A press that hits no control drags the dialog.
        LRESULT hit = Default();
        return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, kTextColour);
        return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case IDC_SETTING_OK: OnSave(); return 0;
            case IDC_SETTING_CANCEL:
            case IDC_SETTING_CLOSE: OnCancel(); return 0;
            }
        }
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}

void ShowSettingsDialog(HWND owner) {
    settingDlg dialog(CWnd::FromHandle(owner));
    dialog.DoModal();
}
