/*
 * Shows one APK file's label, version, size and icon, and installs it on the linked phone. The
 * constructor builds the fonts and raises the program's installer-open flag. OnInitDialog lays out
 * the controls and calls StartPreparing, whose worker runs aapt (and, when asked, adb's device
 * check) and posts WM_APK_PREPARED; ShowPackage then fills the labels and loads the icon. A click
 * on install starts a second worker that holds the install slot and posts WM_APKINSTALL_RESULT for
 * OnInstallResult. OnClose and WM_DESTROY abandon both jobs, so a result that arrives later is
 * dropped.
 */
#include "ApkInstallerDlg.h"
#include <windowsx.h>
#include "AdbTool.h"
#include "FaceFont.h"
#include "FileUtil.h"
#include "InstallGate.h"
#include "MyPhoneResource.h"
#include "PhoneSession.h"
#include "PictureHelpers.h"
#include "SafeFileName.h"
#include "WindowBackground.h"
#include "WindowPlace.h"

const wchar_t apkInstaller::kInstallingText[] = L"正在安装应用...请稍等。";
const wchar_t apkInstaller::kNoPhoneText[] = L"手机未连接，请先确保手机连接。";
const wchar_t apkInstaller::kSucceededText[] = L"安装成功！";
const wchar_t apkInstaller::kFailedText[] = L"安装失败！";
const wchar_t apkInstaller::kBusyText[] = L"当前有应用正在安装，请等待应用安装完成后再安装应用！";
const wchar_t apkInstaller::kCheckingPhoneText[] = L"正在检测手机连接...";
const wchar_t apkInstaller::kUnreadableText[] = L"无法读取此安装包。";

namespace {

// The client size in pixels, used for placement, painting and the install button's centring; the
// top kDragHeight pixels act as the caption for dragging.
const int kWidth = 380, kHeight = 216;
const int kDragHeight = 30;
// The close button fills the caption strip's right end.
const int kCloseSide = 32, kCloseX = kWidth - kCloseSide;
// The status line sits in the body under the package's facts, above the
// install button; a longer text wraps onto its second line.
const RECT kStatusPlace{30, 118, 350, 158};

// Both fonts belong to the dialog and are deleted in the destructor.
HFONT MakeFont(int height, int weight) { return CreateFaceFont(L"微软雅黑", height, {.weight = weight}); }

void SetStrip(CPngButton& button, UINT resource) {
    // When the strip does not load, the button is left without an image.
    if (auto strip = LoadResourceBitmap(resource, ::GetModuleHandleW(nullptr), L"PNG")) button.SetImage(strip.get());
}

} // namespace

apkInstaller::apkInstaller(const std::wstring& apkPath, CWnd* parent, CAdbTool* adb, bool insideRunningProgram)
    : CDialogEx(IDD_APK_INSTALLER, parent), m_apkPath(apkPath), m_adb(adb),
      m_insideRunningProgram(insideRunningProgram) {
    m_bodyFont = MakeFont(18, 200);
    m_titleFont = MakeFont(24, 700);
    // The flag is cleared in OnClose and again in the destructor, so it drops even when the dialog
    // is destroyed without OnClose.
    ProgramPhone().installerOpen.SetOpen(true);
}

apkInstaller::~apkInstaller() {
    ProgramPhone().installerOpen.SetOpen(false);
    if (m_bodyFont) ::DeleteObject(m_bodyFont);
    if (m_titleFont) ::DeleteObject(m_titleFont);
}

BOOL apkInstaller::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(L"安装应用");   // the frameless window's name in task lists
    m_background = LoadResourceBitmap(IDR_APK_BACKGROUND, ::GetModuleHandleW(nullptr), L"PNG");
    // The dialog is centred over the parent only when it runs inside the program and has a parent;
    // otherwise no owner window is passed.
    PlaceCentred(m_hWnd, m_insideRunningProgram && m_parent ? m_parent->m_hWnd : nullptr, kWidth, kHeight);

    m_close.SubclassDlgItem(IDC_APK_CLOSE, this);
    m_close.MoveWindow(kCloseX, 0, kCloseSide, kCloseSide);
    SetStrip(m_close, IDR_APK_CLOSE_STRIP);
    m_install.SubclassDlgItem(IDC_APK_INSTALL, this);
    // The button is centred on the 380-pixel width: x = (380 - 152) / 2 = 114, spanning 114..266
    // and rows 160..206, just under the status area, which ends at 158.
    m_install.MoveWindow((kWidth - 152) / 2, 160, 152, 46);
    SetStrip(m_install, IDR_APK_INSTALL_STRIP);
    SetStatus(L"");
    ::ShowWindow(GetDlgItem(IDC_APK_ICON), SW_HIDE);   // the icon is drawn with the background
    for (int id : {IDC_APK_LABEL, IDC_APK_SIZE, IDC_APK_VERSION, IDC_APK_SYSTEM, IDC_APK_STATUS})
        ::SendMessageW(GetDlgItem(id), WM_SETFONT, reinterpret_cast<WPARAM>(id == IDC_APK_LABEL ? m_titleFont : m_bodyFont), FALSE);
    // Fonts and controls are set up before the worker starts, because its result is shown through
    // these controls.
    StartPreparing();
    return TRUE;
}

// aapt reads the package (and adb looks for the phone) on a worker; the
// install button rests meanwhile.
void apkInstaller::StartPreparing() {
    // Without adb, a path, aapt or adb, no job starts: the install button stays enabled, no facts
    // are shown and Preparing() is false.
    if (!m_adb || m_apkPath.empty() || m_adb->GetAaptPath().empty() || m_adb->GetAdbPath().empty()) return;
    CAdbTool* adb = m_adb;
    std::wstring apk = m_apkPath;
    // The worker gets copies, so it never reads the dialog's members; m_checkDevice is read here,
    // so CheckDeviceFirst only takes effect when called before the dialog opens.
    bool checkDevice = m_checkDevice, startServer = m_startServer;
    bool started = m_prepareJob.Start(m_hWnd, WM_APK_PREPARED, [adb, apk, checkDevice, startServer] {
        if (checkDevice) {
            if (startServer) adb->StartServer();
            adb->GetDeviceState();   // sets the tool's connected flag
        }
        Package package;
        // A file that fails IsReadablePackage leaves facts empty, and ShowPackage then treats it
        // as unreadable.
        if (IsReadablePackage(apk)) package.facts = adb->ReadBadging(apk);
        // The package and version names come from the package: one safe name
        // component inside the temporary folder.
        const ApkFacts& facts = package.facts ? *package.facts : ApkFacts{};
        // The icon's file name joins the package and version names, e.g. "com.a" and "1.2" give
        // "com.a1.2.png" before SafeFileName; an empty result skips the icon.
        std::wstring name = SafeFileName(facts.packageName + facts.versionName + L".png");
        if (!name.empty() && !facts.iconEntry.empty() && ExtractZipEntry(apk, facts.iconEntry, GetTempDir() + name))
            package.iconPath = GetTempDir() + name;
        return package;
    });
    // When the job does not start, the button and the status stay as they were.
    if (!started) return;
    ::EnableWindow(m_install, FALSE);
    // The checking text is cleared by ShowPackage under the same m_checkDevice condition.
    if (checkDevice) SetStatus(kCheckingPhoneText);
}

void apkInstaller::ShowPackage() {
    std::optional<Package> package = m_prepareJob.Take();
    // With no result from the job, nothing changes, including the button's state.
    if (!package) return;
    ::EnableWindow(m_install, TRUE);
    if (m_checkDevice) SetStatus(L"");
    const std::optional<ApkFacts>& read = package->facts;
    // Three things count as unreadable: no facts at all, a failed dump, or an empty package name.
    if (!read || read->dumpFailed || read->packageName.empty()) {
        // Nothing to install: say so, and offer no install.
        m_unreadable = true;
        ::ShowWindow(m_install, SW_HIDE);
        // With adb, the text comes from UnreadablePackageText; without it, the fixed
        // kUnreadableText is shown.
        SetStatus(m_adb ? UnreadablePackageText(*m_adb, m_apkPath) : kUnreadableText);
        return;
    }
    const ApkFacts& facts = *read;
    // Wide enough for a label of a few words and a size in bytes.
    SetText(IDC_APK_LABEL, facts.label, 115, 50, 240, 30);
    // The version starts at x 115 and ends at 225, where the size starts, both on the row under
    // the label.
    SetText(IDC_APK_VERSION, L"版本号：" + facts.versionName, 115, 90, 110, 20);
    SetText(IDC_APK_SIZE, L"大小：" + facts.sizeText, 225, 90, 140, 20);
    // Without an icon, m_icon stays empty and Paint draws only the background.
    if (package->iconPath.empty()) return;
    m_iconPath = package->iconPath;
    m_icon = LoadPicture(m_iconPath);
    // The same square that Paint draws the icon into: 30,50 at 60 by 60 pixels.
    RECT place{30, 50, 90, 110};
    ::InvalidateRect(m_hWnd, &place, TRUE);
}

void apkInstaller::OnInstall() {
    // Each guard stops a second install, an install before the package is read, and an install of
    // an unreadable file.
    if (InstallRunning() || Preparing() || m_unreadable) return;
    // The flag is the one that GetDeviceState sets during preparing; without CheckDeviceFirst, it
    // holds whatever adb last set.
    if (!m_adb || !m_adb->deviceConnected.load()) {
        SetStatus(kNoPhoneText);
        return;
    }
    CAdbTool* adb = m_adb;
    std::wstring apk = m_apkPath;
    if (!m_installJob.Start(m_hWnd, WM_APKINSTALL_RESULT, [adb, apk] {
            // The slot is held for the lambda's scope; when another install holds it, adb is never
            // called and the outcome is busy.
            InstallSlot slot;
            if (!slot.held()) return InstallEnd{kInstallBusy, L""};
            CAdbTool::InstallResult result = adb->Install(apk);
            return InstallEnd{result.installed ? kInstalled : kInstallFailed, result.reason};
        }))
        return;
    // The status and the disabled button follow only a job that actually started.
    SetStatus(kInstallingText);
    ::EnableWindow(m_install, FALSE);
}

void apkInstaller::OnInstallResult() {
    std::optional<InstallEnd> result = m_installJob.Take();
    if (!result) return;
    switch (result->outcome) {
    case kInstalled: SetStatus(kSucceededText); break;
    case kInstallBusy: SetStatus(kBusyText); break;
    // The failed outcome appends adb's reason to the failure text.
    default: SetStatus(kFailedText + result->reason); break;
    }
    ::EnableWindow(m_install, TRUE);
}

// Also reached through OnCancel, e.g. by Escape.
void apkInstaller::OnClose() {
    // A running install goes on by itself; nobody waits for its word.
    m_installJob.Abandon();
    m_prepareJob.Abandon();
    ProgramPhone().installerOpen.SetOpen(false);
    if (m_insideRunningProgram) {
        EndDialog(IDCANCEL);
    } else {
        ::ExitProcess(0);   // the program was started for this package alone
    }
}

// Every label is moved and set here. Invalidating its rectangle with erase repaints the background
// under the transparent text, so the old text does not show through.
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

void apkInstaller::Paint(HDC dc) {
    PaintPicture(dc, m_background.get(), kWidth, kHeight);
    if (!m_icon) return;
    Gdiplus::Graphics g(dc);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    // The icon is scaled into 60 by 60 pixels with bicubic interpolation.
    g.DrawImage(m_icon.get(), 30, 50, 60, 60);
}

LRESULT apkInstaller::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT painted = 0;
    // When HandleSelfPaint took the message, its result is returned and nothing else runs.
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { Paint(dc); }, &painted)) return painted;
    switch (msg) {
    case WM_CTLCOLORSTATIC:
        ::SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // White text on a null brush lets the painted background show behind every static control.
        return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
    case WM_NCHITTEST: {
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(m_hWnd, &point);
        // The close button's columns are left out, so clicks there still reach the button.
        if (point.y >= 0 && point.y < kDragHeight && point.x < kCloseX) return HTCAPTION;
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_APK_INSTALL) {
            if (HIWORD(wParam) == BN_CLICKED) OnInstall();
            // The button's other notifications are swallowed too.
            return 0;
        }
        if (LOWORD(wParam) == IDC_APK_CLOSE) {
            if (HIWORD(wParam) == BN_CLICKED) OnClose();
            return 0;
        }
        break;
    case WM_APKINSTALL_RESULT:
        OnInstallResult();
        return 0;
    case WM_APK_PREPARED:
        ShowPackage();
        return 0;
    case WM_DESTROY:
        m_installJob.Abandon();
        // After destroy, a worker's late message finds no job to take.
        m_prepareJob.Abandon();
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
