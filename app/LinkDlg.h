#pragma once
// The link progress dialog: a 20-second countdown with a bar while a worker
// asks the freshly linked phone for its device facts; it closes as soon as
// they have arrived. The worker reports by posting to the dialog's window
// and never touches the dialog itself.
//
// Making a window is slow under Wine, and a link must not hold the main
// window: the dialog is made once, hidden, ahead of the first link (Make),
// and each link runs it again (Run), hidden again at its end.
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

    // Makes the dialog's window, hidden; false when it could not be made.
    bool Make();
    // Shows the dialog over its owner and runs it modally until the facts
    // are in, the countdown ends, the user hides it or the link ends (made
    // first if need be).
    void Run();
    // The link ended: the dialog closes at once, and its worker asks the
    // gone phone nothing more.
    void End();

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnTimer();
    void OnLoaded(WPARAM run);
    void Paint(HDC dc) override;
    int BarWidth() const;

    // One run's worker: told to stop when its link ends.
    struct Work {
        Work() : ended(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
        ~Work() { if (ended) ::CloseHandle(ended); }
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;
        HANDLE ended;
    };

    PngPhoneButton m_hide;
    std::shared_ptr<Gdiplus::Bitmap> m_background, m_bar;   // shared program pictures
    int m_count = 0;
    bool m_done = false;
    // Which run this is: a worker of an earlier run, which the user hid
    // before its facts came, reports to a later one, which ignores it.
    WPARAM m_run = 0;
    std::shared_ptr<Work> m_work;   // the current run's
};
