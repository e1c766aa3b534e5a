/*
 * Runs an animated busy indicator whose GIF frames are loaded once when the dialog starts. A
 * window timer advances the frame, then centres, shows and repaints the dialog while any watched
 * flag is up and the parent is visible. WatchBusyFlag registers the window with each flag, and
 * WM_BUSY_RAISED restarts the timer through Wake. The first tick that finds no flag up kills the
 * timer and hides the dialog. Painting fills white, then draws the current frame at kSize by
 * kSize.
 */
#include "WaitDlg.h"

#include <algorithm>

#include "MobileServices.h"
#include "PhoneManagerRes.h"
#include "PictureHelpers.h"
#include "WindowBackground.h"

namespace {

// Every frame of the animation; none when the file is missing or broken.
std::vector<CxImage> LoadFrames(const std::wstring& path) {
    std::vector<CxImage> frames;
    CxImage first;
    if (!first.Load(path)) return frames;
    // The count is at least 1, so a file that reports no frames still keeps the one already
    // loaded.
    long count = std::max(1L, first.GetNumFrames());
    frames.push_back(std::move(first));
    for (long i = 1; i < count; ++i) {
        CxImage frame;
        // Each further frame is a fresh load of the whole file with the frame index set first. A
        // failed load stops there and keeps the frames read so far.
        frame.SetFrame(i);
        if (!frame.Load(path)) break;
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace

CWaitDlg::CWaitDlg(CWnd* parent) : CDialogEx(IDD_WAIT, parent) {}

BOOL CWaitDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, kSize, kSize, SWP_NOZORDER | SWP_NOACTIVATE);
    m_frames = LoadFrames(ProgramPath(L"res\\wait\\wait.gif"));
    m_frame = 0;
    return TRUE;
}

void CWaitDlg::WatchBusyFlag(BusyFlag* busy) {
    m_busy.push_back(busy);
    busy->WakeOnRaise(m_hWnd);
    if (busy->Up()) Wake();   // raised before it was watched
}

void CWaitDlg::Wake() {
    // m_ticking stops repeated wakes from restarting the timer. It is set only when SetTimer
    // succeeds, so a failed start is tried again on the next wake.
    if (!m_ticking) m_ticking = ::SetTimer(m_hWnd, kFrameTimer, kFramePeriodMs, nullptr) != 0;
}

void CWaitDlg::CentreOverParent() {
    RECT parent;
    ::GetClientRect(GetParent(), &parent);
    ::SetWindowPos(m_hWnd, HWND_TOP, (parent.right - kSize) / 2, (parent.bottom - kSize) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE);
}

void CWaitDlg::Tick() {
    // The tick that finds no flag up still advances the frame and falls through to hide the window
    // below.
    bool up = std::any_of(m_busy.begin(), m_busy.end(), [](const BusyFlag* flag) { return flag->Up(); });
    if (!up && m_ticking) {
        ::KillTimer(m_hWnd, kFrameTimer);
        m_ticking = false;
    }
    // With 8 frames, frame 7 wraps to 0. With none loaded, m_frame stays 0 and Paint draws only
    // white.
    if (!m_frames.empty()) m_frame = (m_frame + 1) % static_cast<int>(m_frames.size());
    // The indicator belongs to its own window: shown only while that one is.
    bool busy = up && ::IsWindowVisible(GetParent());
    if (busy) {
        // The dialog is centred on every busy tick, so a parent resized in the meantime still has
        // it in the middle.
        CentreOverParent();
        if (!IsWindowVisible()) ShowWindow(SW_SHOWNA);
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    } else if (IsWindowVisible()) {
        ShowWindow(SW_HIDE);
    }
}

void CWaitDlg::Paint(HDC dc) {
    RECT box{0, 0, kSize, kSize};
    ::FillRect(dc, &box, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    if (!m_frames.empty()) m_frames[m_frame].Draw(dc, 0, 0, kSize, kSize);
}

LRESULT CWaitDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT painted = 0;
    // HandleSelfPaint gets each message first. When it takes one, its result is returned and the
    // dialog's default handling is skipped.
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { Paint(dc); }, &painted)) return painted;
    switch (msg) {
    case WM_TIMER:
        if (wParam == kFrameTimer) {
            Tick();
            return 0;
        }
        break;
    case WM_BUSY_RAISED: Wake(); return 0;
    // Killing the timer here means no tick arrives for a window that is gone. The message still
    // reaches the base class.
    case WM_DESTROY:
        ::KillTimer(m_hWnd, kFrameTimer);
        m_ticking = false;
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
