#include "LinkDlg.h"
#include "DetachedWork.h"
#include "KorvessaDlg.h"
#include "MainMessages.h"
#include "Pictures.h"
#include "PhoneSession.h"
#include "WindowBackground.h"
#include "WindowMessages.h"
#include "WindowPlace.h"
#include "resource.h"

namespace {

constexpr UINT_PTR kTick = 1;
constexpr UINT kTickMs = 500;
constexpr DWORD kLoadPauseMs = 2000;
const RECT kCountdownArea = {423, 40, 460, 60};
const POINT kBarAt = {129, 75};
const COLORREF kBackdrop = RGB(0x23, 0x26, 0x2c);   // the background picture's colour there
const wchar_t kBackground[] = L"res\\link\\vq_link_bg.png";
const wchar_t kBar[] = L"res\\link\\jindu100.png";
const wchar_t kHideStrip[] = L"res\\link\\yincang.png";

} // namespace

CLinkDlg::CLinkDlg(CWnd* parent) : PictureDialog(IDD_LINK_PROGRESS, parent) {}

// Decoded and rendered for painting: the dialog's paints only copy them.
void CLinkDlg::PrepareAhead() {
    for (const wchar_t* picture : {kBackground, kBar, kHideStrip}) PrepareRenderedPicture(SharedPicture(picture));
}

std::wstring CLinkDlg::CountdownText(int count) {
    return L"剩余时间：" + std::to_wstring(20 - count / 10) + L"秒";
}

bool CLinkDlg::Make() { return m_hWnd || Create(IDD_LINK_PROGRESS, m_parent); }

// What stays from run to run: the texts' places, the pictures, the button.
BOOL CLinkDlg::OnInitDialog() {
    PictureDialog::OnInitDialog();
    m_dragAnywhere = false;
    SetWindowText(L"正在连接手机");
    ::MoveWindow(GetDlgItem(IDC_LINK_COUNTDOWN), 370, 40, 100, 20, FALSE);
    m_hide.SubclassDlgItem(IDC_LINK_HIDE, this);
    m_hide.MoveWindow(557, 5, 20, 20);
    SetButtonStrip(m_hide, kHideStrip);
    m_background = SharedPicture(kBackground);
    m_bar = SharedPicture(kBar);
    return FALSE;   // no focus given: that would activate the dialog
}

void CLinkDlg::Run() {
    if (!Make()) return;
    m_count = 0;
    m_done = false;
    WPARAM run = ++m_run;
    ::SetDlgItemTextW(m_hWnd, IDC_LINK_COUNTDOWN, CountdownText(0).c_str());   // from the first paint on
    PlaceCentred(m_hWnd, m_parent ? m_parent->m_hWnd : nullptr, 600, 110);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);   // no bar yet
    // Shown without taking the activation: a progress to look at, with
    // nothing to type into, that comes and goes without a window manager's
    // round of activation (under Wine without one, an activated window's
    // end waits seconds for the manager).
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);

    HWND self = m_hWnd;
    HWND main = g_mainDlg ? g_mainDlg->m_hWnd : nullptr;
    // The facts are this link's only: a link that ends first asks nothing.
    const unsigned link = ProgramPhone().facts.Link();
    auto work = std::make_shared<Work>();
    m_work = work;
    RunDetached([self, main, run, link, work] {
        if (::WaitForSingleObject(work->ended, kLoadPauseMs) != WAIT_TIMEOUT) return;
        FetchLinkedPhoneFacts(link);
        // The views show the facts whatever became of this run: its hide
        // button may have ended it long before they came.
        if (main) ::PostMessageW(main, WM_REFRESH_MY_PHONE_VIEW, 0, 0);
        ::PostMessageW(self, WM_LINK_LOADED, run, 0);
    });
    ::SetTimer(m_hWnd, kTick, kTickMs, nullptr);
    DoModal();   // hides the dialog again at its end
    ::KillTimer(m_hWnd, kTick);
}

void CLinkDlg::End() {
    if (m_work) ::SetEvent(m_work->ended);
    if (m_hWnd && IsModal()) EndDialog(IDCANCEL);
}

int CLinkDlg::BarWidth() const {
    return m_bar ? m_count * static_cast<int>(m_bar->GetWidth()) / kEndCount : 0;
}

// The views that show the facts repaint what changed themselves
// (WM_REFRESH_MY_PHONE_VIEW): the main window is not repainted whole.
void CLinkDlg::OnLoaded(WPARAM run) {
    if (run == m_run) m_done = true;
}

void CLinkDlg::OnTimer() {
    if (m_done) {
        EndDialog(IDCANCEL);
        return;
    }
    ::SetDlgItemTextW(m_hWnd, IDC_LINK_COUNTDOWN, CountdownText(m_count).c_str());
    if (m_count >= kEndCount) {
        EndDialog(IDCANCEL);
        return;
    }
    int barHeight = m_bar ? static_cast<int>(m_bar->GetHeight()) : 0;
    RECT bar = {125, 75, 125 + BarWidth() + 5, 75 + barHeight};
    ::InvalidateRect(m_hWnd, &bar, FALSE);
    ::InvalidateRect(m_hWnd, &kCountdownArea, FALSE);
    m_count += 5;
}

void CLinkDlg::Paint(HDC dc) {
    PaintPicture(dc, m_background);
    if (!m_bar || BarWidth() <= 0) return;
    POINT saved{};
    ::OffsetViewportOrgEx(dc, kBarAt.x, kBarAt.y, &saved);
    PaintPicturePart(dc, m_bar, {0, 0, BarWidth(), static_cast<int>(m_bar->GetHeight())});
    ::SetViewportOrgEx(dc, saved.x, saved.y, nullptr);
}

LRESULT CLinkDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        if (wParam == kTick && IsModal()) OnTimer();
        return 0;
    case WM_LINK_LOADED:
        OnLoaded(wParam);
        return 0;
    case WM_CTLCOLORSTATIC:
        if (::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_LINK_COUNTDOWN) {
            // Opaque in the background's own colour: the text changes every second.
            static HBRUSH backdrop = ::CreateSolidBrush(kBackdrop);
            ::SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
            ::SetBkColor(reinterpret_cast<HDC>(wParam), kBackdrop);
            return reinterpret_cast<LRESULT>(backdrop);
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_LINK_HIDE) {
            EndDialog(IDCANCEL);
            return 0;
        }
        break;
    case WM_DESTROY:
        ::KillTimer(m_hWnd, kTick);
        break;
    }
    return PictureDialog::WindowProc(msg, wParam, lParam);
}
