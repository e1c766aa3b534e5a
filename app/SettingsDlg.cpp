/*
 * Runs the settings dialog as a borderless, fixed-size window painted with a background picture.
 * Its controls are placed from a table. OnInitDialog fills the controls from LoadSettingsChoice,
 * and Choice reads them back. OnSave hands that choice and m_places to SaveSettingsChoice, shows
 * any failures in one box and closes with IDOK even after failures. WindowProc paints the picture,
 * lets presses on empty client area drag the window, and routes the three picture buttons to save
 * or cancel.
 */
#include "SettingsDlg.h"
#include "PictureHelpers.h"
#include "ProductName.h"
#include "WindowBackground.h"
#include "WindowPlace.h"
#include "resource.h"

namespace {

// The dialog's size in pixels; kOkX and PlaceCentred both use it.
const int kWidth = 561, kHeight = 361;
const COLORREF kTextColour = RGB(51, 51, 51);

struct Placement {
    int id;
    // Not left/top/right/bottom: right holds the width and bottom the height, and they are passed
    // to MoveWindow as they are.
    RECT rect;   // x, y, width, height in client pixels
};

// The choices stand in three columns right of the labels, each row's top
// shared by its label, midway between the picture's hairlines; the buttons
// sit centred in the picture's footer band (from y 293 to the bottom border).
constexpr int kColumn[] = {116, 266, 396};
// Each row lies 48 pixels below the one above.
constexpr int kRow[] = {86, 134, 182, 230};
constexpr int kRowHeight = 15, kLabelX = 40, kLabelWidth = 70;
constexpr int kButtonY = 314, kButtonWidth = 80, kButtonGap = 37;
// (561 - 2*80 - 37) / 2 = 182, so OK spans 182 to 262 and Cancel spans 299 to 379. That leaves 182
// pixels on each side.
constexpr int kOkX = (kWidth - 2 * kButtonWidth - kButtonGap) / 2;

// The close button at x 529 with width 30 ends at 559, inside the 561-pixel width.
const Placement kPlacements[] = {
    {IDC_SETTING_SYSTEM_LABEL, {kLabelX, kRow[0], kLabelWidth, kRowHeight}},
    {IDC_SETTING_AUTOSTART, {kColumn[0], kRow[0], 145, kRowHeight}},
    {IDC_SETTING_LINK_LABEL, {kLabelX, kRow[1], kLabelWidth, kRowHeight}},
    {IDC_SETTING_AUTOLINK, {kColumn[0], kRow[1], 145, kRowHeight}},
    {IDC_SETTING_ALWAYS_CHECK, {kColumn[1], kRow[1], 255, kRowHeight}},
    {IDC_SETTING_INSTALL_LABEL, {kLabelX, kRow[2], kLabelWidth, kRowHeight}},
    {IDC_SETTING_INSTALL_AUTO, {kColumn[0], kRow[2], 145, kRowHeight}},
    {IDC_SETTING_INSTALL_PHONE, {kColumn[1], kRow[2], 125, kRowHeight}},
    {IDC_SETTING_INSTALL_SDCARD, {kColumn[2], kRow[2], 125, kRowHeight}},
    {IDC_SETTING_CLOSE_LABEL, {kLabelX, kRow[3], kLabelWidth, kRowHeight}},
    {IDC_SETTING_CLOSE_TRAY, {kColumn[0], kRow[3], 145, kRowHeight}},
    {IDC_SETTING_CLOSE_EXIT, {kColumn[1], kRow[3], 125, kRowHeight}},
    {IDC_SETTING_CLOSE_ASK, {kColumn[2], kRow[3], 125, kRowHeight}},
    {IDC_SETTING_OK, {kOkX, kButtonY, kButtonWidth, 25}},
    {IDC_SETTING_CANCEL, {kOkX + kButtonWidth + kButtonGap, kButtonY, kButtonWidth, 25}},
    {IDC_SETTING_CLOSE, {529, 4, 30, 30}},
};

// Index i matches installLocation i; both Show and Choice depend on this order.
const int kInstallRadios[] = {IDC_SETTING_INSTALL_AUTO, IDC_SETTING_INSTALL_PHONE, IDC_SETTING_INSTALL_SDCARD};

} // namespace

// The default places are the real registry; a caller can pass RegistryPlaces::Below to redirect
// every write.
settingDlg::settingDlg(CWnd* parent, RegistryPlaces places)
    : CDialogEx(IDD_SETTINGS, parent), m_places(std::move(places)) {}

BOOL settingDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(L"系统设置");   // no caption shows it; the taskbar does
    PlaceControls();
    Show(LoadSettingsChoice());
    return TRUE;
}

// Removes the caption and sizing border. SWP_FRAMECHANGED makes the style change take effect
// without moving or resizing the window.
void settingDlg::PlaceControls() {
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & ~(WS_CAPTION | WS_THICKFRAME));
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // With no parent, null is passed for the owner.
    PlaceCentred(m_hWnd, m_parent ? m_parent->m_hWnd : nullptr, kWidth, kHeight);
    m_background = LoadPicture(L"res\\setting\\xitongshezhibg.png");

    // rect.right and rect.bottom go to MoveWindow as width and height.
    for (const Placement& p : kPlacements)
        ::MoveWindow(GetDlgItem(p.id), p.rect.left, p.rect.top, p.rect.right, p.rect.bottom, TRUE);
    struct { PngPhoneButton* button; int id; const wchar_t* strip; } buttons[] = {
        {&m_okButton, IDC_SETTING_OK, L"res\\setting\\quedingtuichu.png"},
        {&m_cancelButton, IDC_SETTING_CANCEL, L"res\\setting\\quxiaotuichu.png"},
        {&m_closeButton, IDC_SETTING_CLOSE, L"res\\setting\\wz_setting_close.png"},
    };
    // Subclassing attaches each button object to its existing dialog control. The picture strip is
    // shared only when SharedPicture returns one; otherwise the button gets no image.
    for (auto& b : buttons) {
        b.button->SubclassDlgItem(b.id, this);
        if (auto strip = SharedPicture(b.strip)) b.button->ShareImage(strip);
    }
}

void settingDlg::Show(const SettingsChoice& choice) {
    auto check = [this](int id, bool on) { ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED); };
    check(IDC_SETTING_AUTOSTART, choice.autostart);
    // Only the radio whose index equals installLocation is checked; LoadSettingsChoice always
    // yields 0, 1 or 2.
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
    // When neither the smart-choice nor the phone radio is checked, the result is 2.
    choice.installLocation = IsChecked(IDC_SETTING_INSTALL_AUTO) ? 0 : IsChecked(IDC_SETTING_INSTALL_PHONE) ? 1 : 2;
    choice.autolink = IsChecked(IDC_SETTING_AUTOLINK);
    choice.allwayslink = IsChecked(IDC_SETTING_ALWAYS_CHECK);
    // Tray wins over Ask, and Ask over Exit; when none is checked, the result is Exit, the
    // struct's default.
    choice.close = IsChecked(IDC_SETTING_CLOSE_TRAY)  ? CloseChoice::Tray
                   : IsChecked(IDC_SETTING_CLOSE_ASK) ? CloseChoice::Ask
                                                      : CloseChoice::Exit;
    return choice;
}

void settingDlg::OnSave() {
    std::vector<std::wstring> failures = SaveSettingsChoice(Choice(), m_places);
    if (!failures.empty()) {
        std::wstring text;
        // Each failure ends with a newline, so the box shows one per line.
        for (const std::wstring& failure : failures) text += failure + L"\n";
        CentredMessageBox(m_hWnd, text.c_str(), kProductName, MB_OK | MB_ICONWARNING);
    }
    // Closes even after failures, because what failed was left as it was and has been reported.
    EndDialog(IDOK);
}

bool settingDlg::PreTranslateMessage(MSG* msg) {
    // Enter and Escape are handled here and reported as handled, so they do not go on to
    // CDialogEx's message processing.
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
    // When HandleSelfPaint takes the message, its result is returned and nothing below runs.
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { PaintPicture(dc, m_background.get()); }, &painted))
        return painted;
    switch (msg) {
    case WM_NCHITTEST: {
        // A press that hits no control drags the dialog.
        LRESULT hit = Default();
        // Default gives the normal hit test; turning HTCLIENT into HTCAPTION lets the system move
        // the captionless window when it is dragged.
        return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, kTextColour);
        // Transparent text over a white brush: statics and buttons draw kTextColour text without a
        // coloured box.
        return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
    }
    case WM_COMMAND:
        // Only clicks are routed. OK saves, while Cancel and the close button both leave without
        // saving.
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
    // Uses the default RegistryPlaces, so saving writes to the real registry.
    settingDlg dialog(CWnd::FromHandle(owner));
    dialog.DoModal();
}
