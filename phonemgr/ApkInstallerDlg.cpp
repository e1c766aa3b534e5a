#include "ApkInstallerDlg.h"
#include <windowsx.h>
#include "AdbTool.h"
#include "FileUtil.h"
#include "InstallGate.h"
#include "MyPhoneResource.h"
#include "PictureHelpers.h"
#include "SafeFileName.h"
#include "StartTexts.h"

const wchar_t apkInstaller::kInstallingText[] = L"正在安装应用...请稍等。";
const wchar_t apkInstaller::kNoPhoneText[] = L"手机未连接，请先确保手机连接。";
const wchar_t apkInstaller::kSucceededText[] = L"安装成功！";
const wchar_t apkInstaller::kFailedText[] = L"安装失败！";
const wchar_t apkInstaller::kBusyText[] = L"当前有应用正在安装，请等待应用安装完成后再安装应用！";
const wchar_t apkInstaller::kUnreadableText[] = L"无法读取此安装包。";

namespace {

const int kWidth = 380, kHeight = 184;
const int kDragHeight = 30;
// The status line starts after the title and ends before the close button
// (at 350); a longer text wraps onto a second line above the label.
const RECT kStatusPlace{95, 11, 345, 49};

HFONT MakeFont(int height, int weight) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfCharSet = GB2312_CHARSET;
    lstrcpynW(font.lfFaceName, L"微软雅黑", LF_FACESIZE);
    return ::CreateFontIndirectW(&font);
}

void SetStrip(CPngButton& button, UINT resource) {
    if (auto strip = LoadResourceBitmap(resource, ::GetModuleHandleW(nullptr), L"PNG")) button.SetImage(strip.get());
}

} // namespace

apkInstaller::apkInstaller(const std::wstring& apkPath, CWnd* parent, CAdbTool* adb, bool insideRunningProgram)
    : CDialogEx(IDD_APK_INSTALLER, parent), m_apkPath(apkPath), m_adb(adb),
      m_insideRunningProgram(insideRunningProgram) {
    m_bodyFont = MakeFont(18, 200);
    m_titleFont = MakeFont(24, 700);
    ::InterlockedExchange(&g_installerOpen, 1);
}

apkInstaller::~apkInstaller() {
    JoinInstall();
    ::InterlockedExchange(&g_installerOpen, 0);
    if (m_bodyFont) ::DeleteObject(m_bodyFont);
    if (m_titleFont) ::DeleteObject(m_titleFont);
}

void apkInstaller::JoinInstall() {
    if (m_installThread.joinable()) m_installThread.join();
}

BOOL apkInstaller::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(L"安装应用");   // the frameless window's name in task lists
    m_background = LoadResourceBitmap(IDR_APK_BACKGROUND, ::GetModuleHandleW(nullptr), L"PNG");
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(m_hWnd, nullptr, work.left + (work.right - work.left - kWidth) / 2,
                   work.top + (work.bottom - work.top - kHeight) / 2, kWidth, kHeight, SWP_NOZORDER);

    m_close.SubclassDlgItem(IDC_APK_CLOSE, this);
    m_close.MoveWindow(350, 0, 32, 32);
    SetStrip(m_close, IDR_APK_CLOSE_STRIP);
    m_install.SubclassDlgItem(IDC_APK_INSTALL, this);
    m_install.MoveWindow(125, 118, 152, 46);
    SetStrip(m_install, IDR_APK_INSTALL_STRIP);
    SetStatus(L"");
    ::ShowWindow(GetDlgItem(IDC_APK_ICON), SW_HIDE);   // the icon is drawn with the background
    for (int id : {IDC_APK_LABEL, IDC_APK_SIZE, IDC_APK_VERSION, IDC_APK_SYSTEM, IDC_APK_STATUS})
        ::SendMessageW(GetDlgItem(id), WM_SETFONT, reinterpret_cast<WPARAM>(id == IDC_APK_LABEL ? m_titleFont : m_bodyFont), FALSE);
    ShowPackage();
    return TRUE;
}

void apkInstaller::ShowPackage() {
    if (!m_adb || m_adb->GetAaptPath().empty() || m_adb->GetAdbPath().empty()) return;
    std::optional<ApkFacts> read;
    if (IsReadablePackage(m_apkPath)) read = m_adb->ReadBadging(m_apkPath);
    if (!read || read->dumpFailed || read->packageName.empty()) {
        // Nothing to install: say so, and offer no install.
        m_unreadable = true;
        ::ShowWindow(m_install, SW_HIDE);
        SetStatus(kUnreadableText);
        return;
    }
    const ApkFacts& facts = *read;
    // Wide enough for a label of a few words and a size in bytes.
    SetText(IDC_APK_LABEL, facts.label, 115, 50, 240, 30);
    SetText(IDC_APK_VERSION, L"版本号：" + facts.versionName, 115, 90, 110, 20);
    SetText(IDC_APK_SIZE, L"大小：" + facts.sizeText, 225, 90, 140, 20);

    // The package and version names come from the package: one safe name
    // component inside the temporary folder.
    std::wstring name = SafeFileName(facts.packageName + facts.versionName + L".png");
    if (name.empty() || facts.iconEntry.empty()) return;
    std::wstring iconPath = GetTempDir() + name;
    if (!ExtractZipEntry(m_apkPath, facts.iconEntry, iconPath)) return;
    m_iconPath = iconPath;
    m_icon = LoadPicture(m_iconPath);
    RECT place{30, 50, 90, 110};
    ::InvalidateRect(m_hWnd, &place, TRUE);
}

void apkInstaller::OnInstall() {
    if (InstallRunning() || m_unreadable) return;
    if (!m_adb || !m_adb->deviceConnected.load()) {
        SetStatus(kNoPhoneText);
        return;
    }
    SetStatus(kInstallingText);
    ::EnableWindow(m_install, FALSE);
    HWND dialog = m_hWnd;
    CAdbTool* adb = m_adb;
    std::wstring apk = m_apkPath;
    m_installThread = std::thread([dialog, adb, apk] {
        InstallOutcome outcome = kInstallBusy;
        InstallSlot slot;
        if (slot.held()) outcome = adb->InstallApk(apk) == 0 ? kInstalled : kInstallFailed;
        ::PostMessageW(dialog, WM_APKINSTALL_RESULT, outcome, 0);
    });
}

void apkInstaller::OnInstallResult(InstallOutcome outcome) {
    JoinInstall();
    switch (outcome) {
    case kInstalled: SetStatus(kSucceededText); break;
    case kInstallBusy: SetStatus(kBusyText); break;
    default: SetStatus(kFailedText); break;
    }
    ::EnableWindow(m_install, TRUE);
}

void apkInstaller::OnClose() {
    // A running install finishes first: its thread reports to this window.
    JoinInstall();
    ::InterlockedExchange(&g_installerOpen, 0);
    if (m_insideRunningProgram) {
        EndDialog(IDCANCEL);
    } else {
        ::ExitProcess(0);   // the program was started for this package alone
    }
}

void apkInstaller::SetText(int id, const std::wstring& text, int x, int y, int width, int height) {
    HWND control = GetDlgItem(id);
    ::MoveWindow(control, x, y, width, height, FALSE);
    ::SetWindowTextW(control, text.c_str());
    // The text is drawn over the background: the old one must go with it.
    RECT place{x, y, x + width, y + height};
    ::InvalidateRect(m_hWnd, &place, TRUE);
}

void apkInstaller::SetStatus(const std::wstring& text) {
    SetText(IDC_APK_STATUS, text, kStatusPlace.left, kStatusPlace.top, kStatusPlace.right - kStatusPlace.left,
            kStatusPlace.bottom - kStatusPlace.top);
    ::UpdateWindow(m_hWnd);
}

std::wstring apkInstaller::Status() const {
    wchar_t text[128] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_APK_STATUS, text, 128);
    return text;
}

void apkInstaller::PaintBackground(HDC dc) {
    Gdiplus::Graphics g(dc);
    if (m_background) g.DrawImage(m_background.get(), 0, 0, kWidth, kHeight);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    if (m_icon) g.DrawImage(m_icon.get(), 30, 50, 60, 60);
}

LRESULT apkInstaller::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        PaintBackground(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_PRINTCLIENT:
        PaintBackground(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_CTLCOLORSTATIC:
        ::SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
    case WM_NCHITTEST: {
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(m_hWnd, &point);
        if (point.y >= 0 && point.y < kDragHeight && point.x < 350) return HTCAPTION;
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_APK_INSTALL) {
            if (HIWORD(wParam) == BN_CLICKED) OnInstall();
            return 0;
        }
        if (LOWORD(wParam) == IDC_APK_CLOSE) {
            if (HIWORD(wParam) == BN_CLICKED) OnClose();
            return 0;
        }
        break;
    case WM_APKINSTALL_RESULT:
        OnInstallResult(static_cast<InstallOutcome>(wParam));
        return 0;
    case WM_DESTROY:
        JoinInstall();
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
