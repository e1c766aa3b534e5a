#pragma once
// The assistant installer dialog: shown without waiting (modeless) when a
// USB phone lacks the phone assistant app. Its worker downloads, checks,
// installs and starts the app, reporting its stage and progress by posting
// to the dialog's window; closing the dialog only hides it and the work goes
// on. Once the app is started the main window runs the link progress.
#include <memory>
#include <string>
#include "PictureDialog.h"
#include "PngButton.h"

class CPSuiteDlg : public PictureDialog {
public:
    explicit CPSuiteDlg(CWnd* parent = nullptr);
    ~CPSuiteDlg() override;
    // Draws the bar and the percent text (0 to 100).
    void ShowProgress(int percent);

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override { ShowWindow(SW_HIDE); }
    void OnOK() override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnFinished(int result);
    void SetStatus(const std::wstring& text);
    // The stage line: downloading, installing or starting the app.
    void ShowStage(const std::wstring& text);
    void Paint(HDC dc) override;

    PngPhoneButton m_cancel, m_close;
    std::unique_ptr<Gdiplus::Bitmap> m_background, m_bar;
    HFONT m_percentFont = nullptr;
    int m_percent = 0;
    int m_barLeft = 57;
    std::wstring m_stage;
};
