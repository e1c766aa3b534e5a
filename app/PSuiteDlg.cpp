/*
 * Runs the assistant installer dialog's screen and its background work. StartRun gives a detached
 * worker a shared Run and a fresh run number; the worker posts progress, stage and finish messages
 * tagged with that number, and WindowProc drops any whose number is not the current m_runNumber,
 * so a replaced run's late posts never reach the screen. OnFinished either hides the dialog and
 * posts WM_PHONE_LINKED to the main window, or turns the status control into the red failure line
 * with a retry button. A retry asks PhoneConnection to look for the phone and waits for
 * WM_GUIDE_CONNECT_RESULT; Paint draws the background, bar, headline and stage line.
 */
#include "PSuiteDlg.h"
#include <algorithm>
#include "AssistantInstaller.h"
#include "DetachedWork.h"
#include "DownloadTasks.h"
#include "FaceFont.h"
#include "MainMessages.h"
#include "PhoneConnection.h"
#include "PhoneSession.h"
#include "Pictures.h"
#include "ProgramSetup.h"
#include "Settings.h"
#include "resource.h"
#include "WindowBackground.h"
#include "WindowMessages.h"

namespace {

// kBarX must match the header's starting m_barLeft of 57, so that the first progress repaint
// starts at the bar's left edge.
constexpr int kBarX = 57, kBarY = 448;
// Cancel and retry share one spot at kCancelX; the working status control spans from kPercentX to
// 4 pixels short of it: 600 - 4 - 522 = 74 pixels wide.
constexpr int kCancelX = 600, kStatusY = 410, kStatusHeight = 30, kStatusGap = 4;
constexpr int kPercentX = 522;
const COLORREF kPercentColour = RGB(50, 150, 120);
// Shared by the status control's brush and the headline fill, so both blend into the picture
// behind them.
const COLORREF kBackdrop = RGB(0xf2, 0xf3, 0xf5);   // the background's colour below the title band
// The stage line, left of the percentage and above the bar; a failure's
// reason (in the percentage's place) takes the whole width up to the retry.
const RECT kStagePlace = {kBarX, kStatusY, kPercentX - 8, kStatusY + kStatusHeight};
// The reason's place covers the stage line's place, so invalidating it also repaints the stage
// text.
const RECT kReasonPlace = {kBarX, kStatusY, kCancelX - 8, kStatusY + kStatusHeight};
const COLORREF kStageColour = RGB(0x4a, 0x4e, 0x56);
const COLORREF kFailedColour = RGB(0xd9, 0x3b, 0x3b);
// The background's own line ("正在为您下载并安装……") gives way to the
// failure's headline.
const RECT kHeadlinePlace = {kBarX, 138, 690, 180};
// A cancelled run that is still ending holds the installer: the next waits.
constexpr DWORD kBusyWaitMs = 60 * 1000;

// Downloading and any value not listed fall to the download text, so a stage cast from a posted
// number always gives some line.
const wchar_t* StageText(AssistantInstaller::Stage stage) {
    switch (stage) {
    case AssistantInstaller::Stage::Installing: return L"正在安装手机助手……";
    case AssistantInstaller::Stage::Starting: return L"正在启动手机助手……";
    default: return L"正在下载手机助手……";
    }
}

// Falls back to the owner window when GetParent gives nothing.
HWND MainOf(HWND dialog) {
    HWND owner = ::GetParent(dialog);
    return owner ? owner : ::GetWindow(dialog, GW_OWNER);
}

// The phone without its assistant is no linked phone: the guide then offers
// to link it again. A WiFi link made meanwhile is left alone.
void ShowUnlinked(HWND dialog) {
    if (!ProgramPhone().link.OverWifi()) PhoneConnection::ShowDisconnected(MainOf(dialog));
}

} // namespace

CPSuiteDlg::CPSuiteDlg(CWnd* parent) : PictureDialog(IDD_ASSISTANT_INSTALLER, parent) {}

// Marks the run cancelled so the worker's cancelled callback answers true; the worker keeps its
// own shared_ptr, so the Run outlives the dialog. The fonts go only after the window, so no
// control still holds them.
CPSuiteDlg::~CPSuiteDlg() {
    if (m_run) m_run->cancelled = true;
    if (m_hWnd) DestroyWindow();
    if (m_percentFont) ::DeleteObject(m_percentFont);
    if (m_headlineFont) ::DeleteObject(m_headlineFont);
    if (m_reasonFont) ::DeleteObject(m_reasonFont);
}

BOOL CPSuiteDlg::OnInitDialog() {
    PictureDialog::OnInitDialog();
    SetWindowText(L"安装手机助手");
    CentreOnOwner(710, 500);
    // The fonts are made before StartRun because ShowWorking hands m_percentFont to the status
    // control.
    m_percentFont = CreateFaceFont(L"宋体", 26, {.weight = 200, .width = 11, .clipPrecision = CLIP_STROKE_PRECIS});
    m_headlineFont = CreateFaceFont(L"微软雅黑", 22, {.weight = 700});
    m_reasonFont = CreateFaceFont(L"微软雅黑", 17, {.weight = 400});
    m_background = LoadPicture(L"res\\psuite\\wz_down_psuite_bg.png");
    m_bar = LoadPicture(L"res\\psuite\\vq_blue_progress.png");
    m_cancel.SubclassDlgItem(IDC_PSUITE_CANCEL, this);
    m_cancel.MoveWindow(kCancelX, 415, 50, 25);
    SetButtonStrip(m_cancel, L"res\\psuite\\quxiao.png");
    m_retry.SubclassDlgItem(IDC_PSUITE_RETRY, this);
    m_retry.MoveWindow(kCancelX, 415, 50, 25);
    SetButtonStrip(m_retry, L"res\\psuite\\chongshi.png");
    m_close.SubclassDlgItem(IDC_PSUITE_CLOSE, this);
    m_close.MoveWindow(680, 6, 25, 25);
    SetButtonStrip(m_close, L"res\\psuite\\wz_download_close.png");
    StartRun();
    return TRUE;
}

// The worker captures only the window handle, the Run and its number; it never touches the dialog
// object, it only posts.
void CPSuiteDlg::StartRun() {
    auto run = std::make_shared<Run>();
    m_run = run;
    const unsigned number = ++m_runNumber;
    ShowWorking();
    HWND self = m_hWnd;
    std::wstring url = AssistantDownloadUrl(ConfigRead(kAssistantHostKey, kAssistantHostDefault, kAddressChars));
    std::wstring file = DownloadFolderPath + kAssistantFileName;
    CAdbTool* adb = ProgramPhone().adb;
    RunDetached([self, url, file, adb, run, number] {
        // Without adb the result stays InstallFailed with an empty reason, so ShowFailure shows
        // its default text.
        AssistantResult result = AssistantResult::InstallFailed;
        if (adb) {
            AssistantInstaller::Report report;
            report.progress = [self, number](int percent) {
                ::PostMessageW(self, WM_PSUITE_PROGRESS, percent, number);
            };
            report.stage = [self, number](AssistantInstaller::Stage stage) {
                ::PostMessageW(self, WM_PSUITE_STAGE, static_cast<WPARAM>(stage), number);
            };
            report.cancelled = [run] { return run->cancelled.load(); };
            AssistantInstaller installer(*adb);
            // Busy is retried every 250 ms until cancelled or until waited reaches 60000, at most
            // 240 sleeps; a result still Busy then gets the busy reason below.
            for (DWORD waited = 0; (result = installer.Run(url, file, report)) == AssistantResult::Busy &&
                                   !run->cancelled && waited < kBusyWaitMs;
                 waited += 250)
                Sleep(250);
            // Cancellation overrides any result, so a run cancelled mid-install ends as Cancelled
            // and the hidden dialog stays hidden.
            if (run->cancelled) result = AssistantResult::Cancelled;
            run->reason = result == AssistantResult::Busy ? L"另一个手机助手正在安装，请稍后重试" : installer.FailureReason();
        }
        // Set before posting, so Restart and OnCancel treat the run as done even before
        // WM_PSUITE_FINISHED arrives.
        run->ended = true;
        ::PostMessageW(self, WM_PSUITE_FINISHED, static_cast<WPARAM>(result), number);
    });
}

// A cancelled run still ending does not block a new one; the new installer may then report Busy,
// which the worker's wait covers.
void CPSuiteDlg::Restart() {
    bool working = m_run && !m_run->ended && !m_run->cancelled;
    if (!working) StartRun();
}

// Hides rather than destroys, so Restart can reuse the window; a run already ended has shown its
// failure and let the phone go.
void CPSuiteDlg::OnCancel() {
    ShowWindow(SW_HIDE);
    if (!m_run || m_run->ended) return;   // nothing runs: a failure was shown and the phone let go already
    m_run->cancelled = true;
    ShowUnlinked(m_hWnd);
}

void CPSuiteDlg::SetStatus(const std::wstring& text) {
    ::SetDlgItemTextW(m_hWnd, IDC_PSUITE_PERCENT, text.c_str());
}

// Undoes ShowFailure: percent font, the narrow place at kPercentX, cancel instead of retry, and
// the bar's left edge back at kBarX.
void CPSuiteDlg::ShowWorking() {
    m_failed = false;
    m_percent = 0;
    m_barLeft = kBarX;
    m_stage = StageText(AssistantInstaller::Stage::Downloading);
    HWND status = GetDlgItem(IDC_PSUITE_PERCENT);
    ::SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(m_percentFont), FALSE);
    ::MoveWindow(status, kPercentX, kStatusY, kCancelX - kStatusGap - kPercentX, kStatusHeight, FALSE);
    SetStatus(L"0%");
    ::InvalidateRect(status, nullptr, TRUE);
    m_retry.ShowWindow(SW_HIDE);
    m_cancel.ShowWindow(SW_SHOW);
    Invalidate(FALSE);
}

// Only the strip between the old and new bar ends is invalidated. With a 560-pixel bar, 40% to 50%
// moves right from 57 + 224 = 281 to 57 + 280 = 337, repainting x 281 to 338; min and max also
// cover a shrinking bar.
void CPSuiteDlg::ShowProgress(int percent) {
    m_percent = std::clamp(percent, 0, 100);
    SetStatus(std::to_wstring(m_percent) + L"%");
    if (!m_bar) return;
    int right = kBarX + m_percent * static_cast<int>(m_bar->GetWidth()) / 100;
    RECT changed = {std::min(m_barLeft, right), kBarY, std::max(m_barLeft, right) + 1,
                    kBarY + static_cast<int>(m_bar->GetHeight())};
    ::InvalidateRect(m_hWnd, &changed, FALSE);
    m_barLeft = right;
}

void CPSuiteDlg::ShowStage(const std::wstring& text) {
    m_stage = text;
    ::InvalidateRect(m_hWnd, &kReasonPlace, FALSE);
}

// Started fills the bar, hides the dialog and hands the link to the main window; any other result
// except Cancelled is a failure.
void CPSuiteDlg::OnFinished(AssistantResult result) {
    switch (result) {
    case AssistantResult::Started:
        ShowProgress(100);
        ShowWindow(SW_HIDE);
        if (HWND main = MainOf(m_hWnd)) ::PostMessageW(main, WM_PHONE_LINKED, 0, 0);
        break;
    case AssistantResult::Cancelled: break;   // hidden by the cancel already
    default:
        // m_run is null only before the first run.
        ShowFailure(m_run ? m_run->reason : L"");
        ShowUnlinked(m_hWnd);
        break;
    }
}

// Red and final: the reason on the stage line, the headline over the
// background's own words, the bar red where it stopped, retry for cancel.
void CPSuiteDlg::ShowFailure(const std::wstring& reason) {
    m_failed = true;
    // Cleared so Paint draws no stage line where the reason now stands.
    m_stage.clear();
    HWND status = GetDlgItem(IDC_PSUITE_PERCENT);
    ::SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(m_reasonFont), FALSE);
    ::MoveWindow(status, kReasonPlace.left, kReasonPlace.top, kReasonPlace.right - kReasonPlace.left,
                 kReasonPlace.bottom - kReasonPlace.top, FALSE);
    SetStatus(reason.empty() ? L"手机助手安装失败" : reason);
    ::InvalidateRect(status, nullptr, TRUE);
    m_cancel.ShowWindow(SW_HIDE);
    m_retry.ShowWindow(SW_SHOW);
    ::EnableWindow(m_retry.m_hWnd, TRUE);
    Invalidate(FALSE);
    // A failure reached while hidden brings the dialog back into view.
    if (!IsWindowVisible()) ShowWindow(SW_SHOW);
}

// Looks for the phone again as the guide's connect button does; a phone
// still without its assistant brings the work back here (Restart).
void CPSuiteDlg::OnRetry() {
    // Guards against repeated clicks while a connect attempt is still out; OnRetryConnect clears
    // it.
    if (m_retrying) return;
    m_retrying = true;
    ::EnableWindow(m_retry.m_hWnd, FALSE);
    SetStatus(L"正在查找手机……");
    // This window is passed as the guide, so the answer arrives here as WM_GUIDE_CONNECT_RESULT.
    PhoneConnection::StartGuideConnect(MainOf(m_hWnd), m_hWnd);
}

void CPSuiteDlg::OnRetryConnect(bool linked) {
    m_retrying = false;
    // Restart may have begun a new run meanwhile; then that run's screen stands and the answer is
    // ignored.
    bool working = m_run && !m_run->ended;
    if (working) return;   // the phone is back and the work began again
    if (!linked) {
        ShowFailure(L"未找到手机，请检查数据线并在手机上允许USB调试后重试");
        return;
    }
    ShowWindow(SW_HIDE);   // the phone has its assistant after all: the link goes on without us
}

void CPSuiteDlg::Paint(HDC dc) {
    PaintPicture(dc, m_background.get());
    Gdiplus::Graphics graphics(dc);
    // Same width formula as ShowProgress, so the drawn bar matches the invalidated strip.
    int width = m_bar ? m_percent * static_cast<int>(m_bar->GetWidth()) / 100 : 0;
    // A failed bar is a solid red rectangle of the reached width instead of the bitmap.
    if (width > 0 && m_failed) {
        Gdiplus::SolidBrush red(Gdiplus::Color(255, GetRValue(kFailedColour), GetGValue(kFailedColour),
                                               GetBValue(kFailedColour)));
        graphics.FillRectangle(&red, kBarX, kBarY, width, static_cast<int>(m_bar->GetHeight()));
    } else if (width > 0) {
        graphics.DrawImage(m_bar.get(), Gdiplus::Rect(kBarX, kBarY, width, m_bar->GetHeight()), 0, 0, width,
                           m_bar->GetHeight(), Gdiplus::UnitPixel);
    }
    HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)));
    ::SetBkMode(dc, TRANSPARENT);
    if (m_failed) {
        // The headline place is filled with the backdrop first to cover the background picture's
        // own words.
        HBRUSH backdrop = ::CreateSolidBrush(kBackdrop);
        ::FillRect(dc, &kHeadlinePlace, backdrop);
        ::DeleteObject(backdrop);
        ::SelectObject(dc, m_headlineFont);
        ::SetTextColor(dc, kFailedColour);
        RECT place = kHeadlinePlace;
        ::DrawTextW(dc, L"手机助手安装失败", -1, &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        ::SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)));
    }
    if (!m_stage.empty()) {
        ::SetTextColor(dc, kStageColour);
        RECT place = kStagePlace;
        ::DrawTextW(dc, m_stage.c_str(), static_cast<int>(m_stage.size()), &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    ::SelectObject(dc, oldFont);
}

LRESULT CPSuiteDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PSUITE_PROGRESS:
        // lParam carries the run number; only the current run's posts are shown.
        if (static_cast<unsigned>(lParam) == m_runNumber) ShowProgress(static_cast<int>(wParam));
        return 0;
    case WM_PSUITE_STAGE:
        if (static_cast<unsigned>(lParam) == m_runNumber)
            ShowStage(StageText(static_cast<AssistantInstaller::Stage>(wParam)));
        return 0;
    case WM_PSUITE_FINISHED:
        if (static_cast<unsigned>(lParam) == m_runNumber) OnFinished(static_cast<AssistantResult>(wParam));
        return 0;
    case WM_GUIDE_CONNECT_RESULT:
        // Not tagged with a run number: it answers OnRetry's connect attempt.
        OnRetryConnect(wParam != 0);
        return 0;
    case WM_CTLCOLORSTATIC:
        if (::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_PSUITE_PERCENT) {
            // Made once on first use and returned for every paint of the status control, so its
            // background matches kBackdrop.
            static HBRUSH backdrop = ::CreateSolidBrush(kBackdrop);
            ::SetTextColor(reinterpret_cast<HDC>(wParam), m_failed ? kFailedColour : kPercentColour);
            ::SetBkColor(reinterpret_cast<HDC>(wParam), kBackdrop);
            return reinterpret_cast<LRESULT>(backdrop);
        }
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PSUITE_CANCEL:
        // The close button takes the same path as cancel: the work ends and the dialog hides.
        case IDC_PSUITE_CLOSE: OnCancel(); return 0;
        case IDC_PSUITE_RETRY: OnRetry(); return 0;
        }
        break;
    }
    return PictureDialog::WindowProc(msg, wParam, lParam);
}
