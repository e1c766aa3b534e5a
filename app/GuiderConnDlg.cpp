#include "GuiderConnDlg.h"
#include <atomic>
#include "AdbTool.h"
#include "FaceFont.h"
#include "KorvessaDlg.h"
#include "MainMessages.h"
#include "ModulePath.h"
#include "PageAddresses.h"
#include "PhoneConnection.h"
#include "PhoneSession.h"
#include "Pictures.h"
#include "ProductName.h"
#include "QrPairing.h"
#include "TextConvert.h"
#include "WifiLinkListener.h"
#include "resource.h"
#include "WindowBackground.h"
#include "WindowPlace.h"

namespace {

CGuiderConnDlg* g_current = nullptr;
std::atomic<HWND> g_openWindow{nullptr};   // g_current's window, for the workers
const wchar_t kQrFile[] = L"res\\guider\\QR.bmp";
// The status line's colours: the page's words, and a warning's.
const COLORREF kInk = RGB(0x4a, 0x4e, 0x56), kWarningInk = RGB(0xc8, 0x3c, 0x28);
// The USB page's last step names the button under it.
const wchar_t kConnectStep[] = L"3. 点击下方的“立即连接”";
const wchar_t kDisconnectStep[] = L"3. 手机已连接，点击下方的“断开连接”可断开";
const wchar_t kFailedText[] =
    L"连接手机失败，请检查手机是否插入完好，驱动是否安装。然后重新拔插手机试一试，或者使用wifi扫描二维码无线连接哦~(推荐)";

// What the guide says while the program folder lacks adb.exe; empty while it is there.
std::wstring MissingAdbText() {
    CAdbTool* adb = ProgramPhone().adb;
    return adb ? MissingToolText(adb->GetAdbPath()) : std::wstring();
}

} // namespace

CGuiderConnDlg::CGuiderConnDlg(CWnd* parent) : PictureDialog(IDD_CONNECTION_GUIDE, parent) {}

CGuiderConnDlg::~CGuiderConnDlg() {
    if (g_current == this) g_current = nullptr;
    if (m_statusFont) ::DeleteObject(m_statusFont);
}

CGuiderConnDlg* CGuiderConnDlg::Current() { return g_current; }

HWND CGuiderConnDlg::OpenWindow() { return g_openWindow; }

bool CGuiderConnDlg::BuildQrImage() {
    std::optional<Ipv4Subnet> subnet = PairingSubnet();
    if (!subnet) return false;
    return WritePairingBitmap(PairingText(WideToUtf8(kPairingApiHost), DottedAddress(subnet->address)),
                               ProgramPath(kQrFile));
}

BOOL CGuiderConnDlg::OnInitDialog() {
    PictureDialog::OnInitDialog();
    g_current = this;
    g_openWindow = m_hWnd;
    SetWindowText(L"手机连接向导");
    CentreOnOwner(680, 440);
    BuildQrImage();
    m_background = LoadPicture(L"res\\guider\\lianjiebeijing.png");
    m_usbPage = LoadPicture(L"res\\guider\\usblianjiebeijing.png");
    m_wifiHint = LoadPicture(L"res\\guider\\wifilianjietixing.png");
    m_qr = LoadPicture(kQrFile);

    // Above the tab strip (from 381), centred: the status line, under it the
    // connect button (USB page) or the disconnect button (either page). The
    // tabs share the strip evenly; the close button sits in the title band.
    struct { PngPhoneButton* button; int id; int x, y, w, h; const wchar_t* strip; } buttons[] = {
        {&m_connect, IDC_GUIDE_CONNECT, 290, 320, 100, 50, L"res\\guider\\lijilianjie.png"},
        {&m_usbTab, IDC_GUIDE_USB_TAB, 0, 381, 340, 59, L"res\\guider\\usblianjie.png"},
        {&m_wifiTab, IDC_GUIDE_WIFI_TAB, 340, 381, 340, 59, L"res\\guider\\wuxianlianjie.png"},
        {&m_close, IDOK, 636, 9, 36, 36, L"res\\guider\\xiangdaoguanbi.png"},
    };
    for (auto& b : buttons) {
        b.button->SubclassDlgItem(b.id, this);
        b.button->MoveWindow(b.x, b.y, b.w, b.h);
        SetButtonStrip(*b.button, b.strip);
    }
    m_usbTab.SetSelectionFlag(&m_usbSelected);
    m_wifiTab.SetSelectionFlag(&m_wifiSelected);
    ::MoveWindow(GetDlgItem(IDC_GUIDE_DISCONNECT), 290, 326, 100, 36, TRUE);
    // One line across the page, in the type of the page's own words, so that
    // a missing tool is named where the user looks.
    HWND status = GetDlgItem(IDC_GUIDE_STATUS);
    ::SetWindowLongPtrW(status, GWL_STYLE, (::GetWindowLongPtrW(status, GWL_STYLE) & ~SS_TYPEMASK) | SS_CENTER);
    m_statusFont = CreateFaceFont(L"微软雅黑", -15);
    if (m_statusFont) ::SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(m_statusFont), FALSE);
    ::MoveWindow(status, 40, 290, 600, 24, TRUE);
    // The USB page's third step, where its picture leaves room for it.
    HWND step = GetDlgItem(IDC_GUIDE_STEP);
    ::SetWindowLongPtrW(step, GWL_STYLE, (::GetWindowLongPtrW(step, GWL_STYLE) & ~SS_TYPEMASK) | SS_CENTER);
    if (m_statusFont) ::SendMessageW(step, WM_SETFONT, reinterpret_cast<WPARAM>(m_statusFont), FALSE);
    ::MoveWindow(step, 40, 55 + 76, 600, 22, TRUE);
    if (ProgramPhone().link.LinkedOverWifi())
        OnWifiTab();
    else
        OnUsbTab();
    return TRUE;
}

void CGuiderConnDlg::SetStatus(const wchar_t* text, bool warning) {
    m_statusWarns = warning;
    ::SetDlgItemTextW(m_hWnd, IDC_GUIDE_STATUS, text);
    ::InvalidateRect(GetDlgItem(IDC_GUIDE_STATUS), nullptr, TRUE);
}

void CGuiderConnDlg::ShowState() {
    bool linked = ProgramPhone().link.Linked();
    ::ShowWindow(GetDlgItem(IDC_GUIDE_DISCONNECT), linked ? SW_SHOW : SW_HIDE);
    m_connect.ShowWindow(!linked && !m_qrPage ? SW_SHOW : SW_HIDE);
    HWND step = GetDlgItem(IDC_GUIDE_STEP);
    ::SetWindowTextW(step, linked ? kDisconnectStep : kConnectStep);
    ::ShowWindow(step, m_qrPage ? SW_HIDE : SW_SHOW);
    // adb links by USB only: the WiFi page needs none and names none.
    if (linked)
        SetStatus(ProgramPhone().link.OverWifi() ? L"WIFI已连接" : L"USB已连接");
    else if (std::wstring missing = m_qrPage ? L"" : MissingAdbText(); !m_connecting)
        SetStatus(missing.empty() ? L"未连接" : missing.c_str(), !missing.empty());
}

void CGuiderConnDlg::SelectPage(bool wifi) {
    m_qrPage = wifi;
    m_usbSelected = wifi ? 0 : 1;
    m_wifiSelected = wifi ? 1 : 0;
    m_usbTab.Invalidate();
    m_wifiTab.Invalidate();
    ShowState();
    Invalidate(false);
}

void CGuiderConnDlg::OnUsbTab() { SelectPage(false); }
void CGuiderConnDlg::OnWifiTab() { SelectPage(true); }

// The attempt runs on a worker; the dialog stays responsive and learns the
// outcome by WM_GUIDE_CONNECT_RESULT.
void CGuiderConnDlg::OnConnect() {
    if (m_connecting) return;
    if (std::wstring missing = MissingAdbText(); !missing.empty()) {   // no attempt can find a phone
        CentredMessageBox(m_hWnd, missing.c_str(), kProductName, MB_OK | MB_ICONWARNING);
        return;
    }
    m_connecting = true;
    SetStatus(L"正在连接……");
    ::EnableWindow(m_connect.m_hWnd, FALSE);
    PhoneConnection::StartGuideConnect(m_parent ? m_parent->m_hWnd : nullptr, m_hWnd);
}

void CGuiderConnDlg::OnConnectResult(bool linked) {
    m_connecting = false;
    ::EnableWindow(m_connect.m_hWnd, TRUE);
    if (linked) {
        ShowState();
        return;
    }
    SetStatus(L"连接失败", true);
    CentredMessageBox(m_hWnd, kFailedText, kProductName, MB_OK);
}

void CGuiderConnDlg::OnDisconnect() {
    PhoneConnection::ShowDisconnected(m_parent ? m_parent->m_hWnd : nullptr);
    ShowState();
}

void CGuiderConnDlg::Paint(HDC dc) {
    PaintPicture(dc, m_background.get());
    Gdiplus::Graphics graphics(dc);
    auto draw = [&](Gdiplus::Bitmap* picture, int x, int y) {
        if (picture) graphics.DrawImage(picture, x, y, picture->GetWidth(), picture->GetHeight());
    };
    if (m_qrPage) {
        draw(m_wifiHint.get(), 165, 55);
        draw(m_qr.get(), 250, 90);
    } else {
        draw(m_usbPage.get(), 0, 55);
    }
}

LRESULT CGuiderConnDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CTLCOLORSTATIC:
        if (int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)); id == IDC_GUIDE_STATUS || id == IDC_GUIDE_STEP) {
            ::SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
            ::SetTextColor(reinterpret_cast<HDC>(wParam), id == IDC_GUIDE_STATUS && m_statusWarns ? kWarningInk : kInk);
            return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
        }
        break;
    case WM_GUIDE_CONNECT_RESULT:
        OnConnectResult(wParam != 0);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_GUIDE_CONNECT: OnConnect(); return 0;
        case IDC_GUIDE_USB_TAB: OnUsbTab(); return 0;
        case IDC_GUIDE_WIFI_TAB: OnWifiTab(); return 0;
        case IDC_GUIDE_DISCONNECT: OnDisconnect(); return 0;
        }
        break;
    case WM_DESTROY:
        if (g_current == this) g_current = nullptr;
        if (g_openWindow == m_hWnd) g_openWindow = nullptr;
        break;
    }
    return PictureDialog::WindowProc(msg, wParam, lParam);
}
