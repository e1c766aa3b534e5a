#pragma once
// The link progress dialog: a 20-second countdown with a bar while a worker
// asks the freshly linked phone for its device facts; it closes as soon as
// they have arrived. The worker reports by posting to the dialog's window
// and never touches the dialog itself, which may be gone by then.
#include <memory>
#include "PictureDialog.h"
#include "PngButton.h"

class CLinkDlg : public PictureDialog {
public:
    static constexpr int kEndCount = 200;   // 20 s at 5 counts per 500 ms tick

    explicit CLinkDlg(CWnd* parent = nullptr);
    // Decodes the dialog's pictures ahead (on a worker): it shows at once.
    static void PrepareAhead();
    // The text of the countdown at a count: 20 for the first two ticks, then one less per second.
    static std::wstring CountdownText(int count);

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnTimer();
    void OnLoaded();
    void Paint(HDC dc) override;
    int BarWidth() const;

    PngPhoneButton m_hide;
    std::shared_ptr<Gdiplus::Bitmap> m_background, m_bar;   // shared program pictures
    int m_count = 0;
    bool m_done = false;
};
