#include "EmuInstallDia.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cwchar>

#include "EmuLaunch.h"
#include "EmulatorPlugin.h"
#include "EmulatorRes.h"
#include "HtmlCtrl.h"
#include "PictureHelpers.h"
#include "WindowBackground.h"
#include "WindowPlace.h"

EmuInstallDia g_emuInstallDia;
std::atomic<HWND> EmuInstallDia::s_window{nullptr};
DWORD EmuInstallDia::s_silenceMs = EmuInstallDia::kSilenceMs;
const wchar_t EmuInstallDia::kSilentText[] = L"模拟器下载没有响应，请检查网络连接或下载窗口。";
const wchar_t EmuInstallDia::kDownloaderEndedText[] = L"模拟器下载程序已退出，下载未完成。";
const wchar_t EmuInstallDia::kDownloaderFailedText[] = L"模拟器下载失败，原因见下载窗口。";

namespace {

const COLORREF kTextBackground = RGB(40, 165, 211);
const UINT_PTR kFlowEndTimer = 1;
const UINT_PTR kSilenceTimer = 2;   // restarted by every progress that moves
const UINT_PTR kWatchTimer = 3;     // looks whether the downloader still runs
const DWORD kWatchMs = 1000;
const wchar_t kHint[] = L"首次启动需约3-10分钟下载必备组件，请耐心等候，以后就可以快速的玩游戏了";

} // namespace

EmuInstallDia::EmuInstallDia() : CDialogEx(IDD_EMU_INSTALL) {}

EmuInstallDia::~EmuInstallDia() {
    if (m_hWnd) DestroyWindow();
}

void EmuInstallDia::ShowAnew() {
    if (m_hWnd) DestroyWindow();
    if (!Create(IDD_EMU_INSTALL, nullptr)) return;
    ::SendDlgItemMessageW(m_hWnd, IDC_EMU_PROGRESS, PBM_SETPOS, 0, 0);
    ::SetDlgItemTextW(m_hWnd, IDC_EMU_STATUS, L"准备下载，请稍等");
    ::SetTimer(m_hWnd, kSilenceTimer, s_silenceMs, nullptr);
    m_downloaderSeen = false;
    m_downloaded = false;
    m_shownCode = kNoCode;
    WatchDownloader();
    ::SetTimer(m_hWnd, kWatchTimer, kWatchMs, nullptr);
    // Before the main window is up (a launch from the start argument) the
    // window shows once the main window has appeared, above it.
    HWND main = g_storeWindowCalls.mainWindow;
    if (main && !::IsWindowVisible(main)) ::PostMessageW(m_hWnd, WM_EMU_SHOW, 0, 0);
    else ShowWindow(SW_SHOW);
}

void EmuInstallDia::PostProgress(int code, int position) {
    HWND window = s_window.load();
    if (!window) return;   // closed: late callbacks change nothing
    ::PostMessageW(window, WM_EMU_PROGRESS, static_cast<WPARAM>(static_cast<INT_PTR>(code)), position);
    if (code >= 5) ::PostMessageW(window, WM_EMU_FLOW_END, 0, 0);
}

BOOL EmuInstallDia::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(L"安装模拟器");   // the frameless window's name in task lists
    Place();
    m_background = LoadPicture(L"res\\emu_Install.png");
    m_textBrush = ::CreateSolidBrush(kTextBackground);
    m_closeButton.SubclassDlgItem(IDC_EMU_CLOSE, this);
    m_closeButton.MoveWindow(645, 0, 32, 32);
    if (auto strip = SharedPicture(L"res\\login\\close.png")) m_closeButton.ShareImage(strip);
    s_window.store(m_hWnd);
    return TRUE;
}

// Centred on the main window (on the work area while there is none shown),
// but never over the downloader's own window while that shows why its
// download failed: the user must read it there. The controls sit on the
// picture's panel.
POINT EmuInstallDia::Placement() {
    POINT at = CentredPlace(g_storeWindowCalls.mainWindow, kWidth, kHeight);
    RECT downloader;
    if (EmulatorDownloaderState() == EmulatorDownloader::kShowsFailure &&
        EmulatorDownloaderWindowRect(m_hWnd, &downloader))
        at = BesidePlace(downloader, at, kWidth, kHeight);
    return at;
}

void EmuInstallDia::Place() {
    POINT at = Placement();
    ::SetWindowPos(m_hWnd, HWND_TOP, at.x, at.y, kWidth, kHeight, SWP_NOACTIVATE);
    ::MoveWindow(GetDlgItem(IDC_EMU_STATUS), 190, 70, 450, 22, TRUE);
    ::MoveWindow(GetDlgItem(IDC_EMU_PROGRESS), 190, 100, 450, 16, TRUE);
    ::MoveWindow(GetDlgItem(IDC_EMU_HINT), 190, 132, 450, 44, TRUE);
}

// The engine behind the downloader repeats its last figures while nothing
// arrives: a repeat is no news, and only progress that moves restarts the
// silence watch.
void EmuInstallDia::ApplyProgress(int code, int position) {
    if (code == m_shownCode && position == m_shownPosition) return;
    m_shownCode = code;
    m_shownPosition = position;
    if (code >= 1 && code <= 3) {
        // Downloaded: the emulator's installer takes its own time, and the
        // downloader ends.
        m_downloaded = true;
        ::KillTimer(m_hWnd, kSilenceTimer);
        ::KillTimer(m_hWnd, kWatchTimer);
    } else if (!m_downloaded) {
        ::SetTimer(m_hWnd, kSilenceTimer, s_silenceMs, nullptr);
    }
    EmuProgressView view = ProgressViewFor(code, position);
    ::SendDlgItemMessageW(m_hWnd, IDC_EMU_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(view.position), 0);
    if (view.hint) ::SetDlgItemTextW(m_hWnd, IDC_EMU_HINT, kHint);
    ::SetDlgItemTextW(m_hWnd, IDC_EMU_STATUS, view.status);
}

// A second later the my-games page shows the game and the window goes;
// the wait runs on a timer, so the program stays responsive meanwhile.
void EmuInstallDia::OnFlowEnd() {
    ::KillTimer(m_hWnd, kSilenceTimer);
    ::KillTimer(m_hWnd, kWatchTimer);
    ::SetTimer(m_hWnd, kFlowEndTimer, kFlowEndDelayMs, nullptr);
}

// No progress for a while: the downloader could not reach its download, and
// the user learns it instead of waiting on. While the downloader's window
// asks the user for a folder, the silence is the user's and nothing is said;
// while it shows its failure, the silence is that failure's.
void EmuInstallDia::OnSilence() {
    EmulatorDownloader state = EmulatorDownloaderState();
    if (state == EmulatorDownloader::kWaitsForUser) return;   // the timer runs on
    if (state == EmulatorDownloader::kShowsFailure) {
        ShowDownloaderFailed();
        return;
    }
    ::KillTimer(m_hWnd, kSilenceTimer);
    ::SetDlgItemTextW(m_hWnd, IDC_EMU_STATUS, kSilentText);
}

void EmuInstallDia::ShowDownloaderFailed() {
    ::KillTimer(m_hWnd, kSilenceTimer);   // progress that moves sets it again
    wchar_t shown[64] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_EMU_STATUS, shown, 64);
    if (wcscmp(shown, kDownloaderFailedText) == 0) return;
    ::SetDlgItemTextW(m_hWnd, IDC_EMU_STATUS, kDownloaderFailedText);
    POINT at = Placement();   // off the window that shows the reason
    ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A downloader that ran and is gone before its download finished (the user
// closed it, or it failed and was closed) brings nothing more: say so.
void EmuInstallDia::WatchDownloader() {
    EmulatorDownloader state = EmulatorDownloaderState();
    if (state == EmulatorDownloader::kShowsFailure) ShowDownloaderFailed();
    if (state != EmulatorDownloader::kAbsent) {
        m_downloaderSeen = true;
        return;
    }
    if (!m_downloaderSeen) return;   // not started yet
    ::KillTimer(m_hWnd, kSilenceTimer);
    ::KillTimer(m_hWnd, kWatchTimer);
    ::SetDlgItemTextW(m_hWnd, IDC_EMU_STATUS, kDownloaderEndedText);
}

LRESULT EmuInstallDia::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        if (PaintPicture(reinterpret_cast<HDC>(wParam), m_background.get())) return TRUE;
        break;
    case WM_EMU_SHOW: {   // placed by the main window, which shows by now
        POINT at = Placement();
        ::SetWindowPos(m_hWnd, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id == IDC_EMU_STATUS || id == IDC_EMU_HINT) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, RGB(255, 255, 255));
            ::SetBkColor(dc, kTextBackground);
            return reinterpret_cast<LRESULT>(m_textBrush);
        }
        break;
    }
    case WM_LBUTTONDOWN: {
        // Any point of the window drags it.
        Default();
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ClientToScreen(m_hWnd, &point);
        ::PostMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_EMU_CLOSE) {
            // The downloader runs hidden: this window is its only face, so
            // closing it ends the download too. The launch itself goes on.
            EndEmulatorDownloader();
            DestroyWindow();
            return 0;
        }
        break;
    case WM_EMU_PROGRESS:
        ApplyProgress(static_cast<int>(static_cast<INT_PTR>(wParam)), static_cast<int>(lParam));
        return 0;
    case WM_EMU_FLOW_END:
        OnFlowEnd();
        return 1;
    case WM_TIMER:
        if (wParam == kSilenceTimer) {
            OnSilence();
            return 0;
        }
        if (wParam == kWatchTimer) {
            WatchDownloader();
            return 0;
        }
        if (wParam == kFlowEndTimer) {
            ::KillTimer(m_hWnd, kFlowEndTimer);
            if (g_storeWindowCalls.showMyGames) g_storeWindowCalls.showMyGames();
            DestroyWindow();
            return 0;
        }
        break;
    case WM_DESTROY:
        s_window.store(nullptr);
        break;
    case WM_NCDESTROY:
        if (m_textBrush) ::DeleteObject(m_textBrush);
        m_textBrush = nullptr;
        m_background.reset();
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
