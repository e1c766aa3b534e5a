// The tray icon's clicks and menu, the close button's choices and the one
// way out of the program.
#include "CloseRemindDlg.h"
#include "DownloadTasks.h"
#include "InstallGate.h"
#include "KorvessaDlg.h"
#include "MainMessages.h"
#include "ProductName.h"
#include "ProcessTools.h"
#include "ProgramSetup.h"
#include "Settings.h"
#include "WindowPlace.h"
#include "resource.h"

namespace {

const wchar_t kInstallingQuestion[] = L"当前有应用正在安装，继续退出？";
const wchar_t kDownloadingQuestion[] = L"当前有应用正在下载，继续退出？";
const wchar_t kEndGameQuestion[] = L"退出后游戏也将一起退出，继续退出？";
// The emulator's players, ended (exit code 4) when the user agrees.
const wchar_t* const kPlayerProcesses[] = {L"nimbreler.exe", L"nimbrelerSvc.exe"};
constexpr UINT kPlayerExitCode = 4;

bool UserAgrees(HWND owner, const wchar_t* question) {
    return CentredMessageBox(owner, question, kProductName, MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

// A running download, then a running install, each asked about once.
bool AskAboutRunningWork(HWND owner) {
    if (!g_activeRequests.empty() && !UserAgrees(owner, kDownloadingQuestion)) return false;
    return g_installRunning.load() == 0 || UserAgrees(owner, kInstallingQuestion);
}

} // namespace

void CkorvessaDlg::OnTrayNotify(LPARAM mouseMessage) {
    if (mouseMessage == WM_LBUTTONDOWN) RestoreFromTray();
    else if (mouseMessage == WM_RBUTTONDOWN) ShowTrayMenu();
}

// Shown again where it was, in front of the other windows, but not kept
// above them afterwards.
void CkorvessaDlg::RestoreFromTray() {
    ShowWindow(::IsIconic(m_hWnd) ? SW_RESTORE : SW_SHOW);
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, keep);
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
    ::SetForegroundWindow(m_hWnd);
}

void CkorvessaDlg::ShowTrayMenu() {
    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TRAY_MENU));
    if (!menu) return;
    HMENU items = ::GetSubMenu(menu, 0);
    bool canExit = ::IsWindowEnabled(GetDlgItem(IDC_CLOSE_BUTTON)) != FALSE;
    ::EnableMenuItem(items, ID_TRAY_EXIT, MF_BYCOMMAND | (canExit ? MF_ENABLED : MF_GRAYED));
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // The menu closes when the user clicks elsewhere only if its owner is in front.
    ::SetForegroundWindow(m_hWnd);
    ::TrackPopupMenu(items, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
    ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
}

// Hide to the tray or exit, as config.ini says or as the reminder is
// answered. Only the exit asks about running downloads and installs and
// about the emulator's players: hiding keeps everything running.
void CkorvessaDlg::OnCloseButton() {
    if (ForwardedArgumentsWait(IDC_CLOSE_BUTTON)) return;
    bool toTray = CloseToTray();
    if (RemindOnClose()) {
        CCloseRemindDlg remind(this);
        INT_PTR answer = remind.DoModal();
        if (answer != CCloseRemindDlg::kExit && answer != CCloseRemindDlg::kHideToTray) return;
        toTray = answer == CCloseRemindDlg::kHideToTray;
    }
    if (toTray) {
        ShowWindow(SW_HIDE);
        return;
    }
    if (!AskAboutRunningWork(m_hWnd)) return;
    if (!AskToEndPlayers()) return;
    ExitProgram();
}

// Each running player is asked about once and ended on yes; a no stops the
// exit (players ended before it stay ended).
bool CkorvessaDlg::AskToEndPlayers() {
    for (const wchar_t* name : kPlayerProcesses) {
        DWORD id = FindProcessIdByExeName(name);
        if (id == 0) continue;
        if (!UserAgrees(m_hWnd, kEndGameQuestion)) return false;
        EndProcess(id, kPlayerExitCode);
    }
    return true;
}

void CkorvessaDlg::OnTrayExit() {
    if (ForwardedArgumentsWait(ID_TRAY_EXIT)) return;
    if (AskAboutRunningWork(m_hWnd)) ExitProgram();
}

// A later start's argument taken just before the user's close is acted on
// first: the command comes again behind it, and an exit then asks about the
// download the argument started.
bool CkorvessaDlg::ForwardedArgumentsWait(int command) {
    if (m_forwarded.empty()) return false;
    ::PostMessageW(m_hWnd, WM_COMMAND, command, 0);
    return true;
}

void CkorvessaDlg::ExitProgram() {
    // A later start from here on finds no window: it waits for this process
    // to end and runs as the first instance, rather than handing its argument
    // to a program that is going away.
    m_closing = true;
    ::RemovePropW(m_hWnd, InstancePropertyName().c_str());
    ShutDownProgram();
    DestroyWindow();
}

// Every way out ends here. The process ends at once: worker threads are not
// waited for, and the records they leave are repaired at the next start.
void CkorvessaDlg::OnDestroy() {
    m_tray.Remove();
    ::KillTimer(m_hWnd, PHONE_PANEL_TIMER);
    ::TerminateProcess(::GetCurrentProcess(), 0);
}
