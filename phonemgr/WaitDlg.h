#pragma once
// The busy indicator of a phone manager window: an animated picture of
// 48 by 48 centred over its window, shown while that window's page worker
// loads and the window itself is visible. Its frame timer runs only while
// one of its flags is up: a raised flag starts it, the first tick that finds
// none up stops it.
#include <vector>
#include "BusyFlag.h"
#include "CxImage.h"
#include "Dialog.h"

class CWaitDlg : public CDialogEx {
public:
    static constexpr UINT_PTR kFrameTimer = 1;
    static constexpr UINT kFramePeriodMs = 100;
    static constexpr int kSize = 48;

    explicit CWaitDlg(CWnd* parent = nullptr);
    // A flag that says the window is busy: its worker loads, or a grid's
    // action runs (it stays the caller's). Any one up shows the indicator.
    // Watched once the indicator is made.
    void WatchBusyFlag(BusyFlag* busy);
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int CurrentFrame() const { return m_frame; }
    // One timer tick: next frame, then shown or hidden as the flags say;
    // with none up, hidden and the timer stopped.
    void Tick();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void Wake();
    void CentreOverParent();
    void Paint(HDC dc);

    std::vector<CxImage> m_frames;
    int m_frame = 0;
    std::vector<BusyFlag*> m_busy;
    bool m_ticking = false;
};
