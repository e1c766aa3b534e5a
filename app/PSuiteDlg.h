#pragma once
// The assistant installer dialog: shown without waiting (modeless) when a
// USB phone lacks the phone assistant app. Its worker downloads, checks,
// installs and starts the app, reporting its stage and progress by posting
// to the dialog's window. Cancel and close end the work (nothing is
// installed or started) and hide the dialog; a failure stays on show, in
// red with its reason, and offers a retry. Either way the phone is no
// longer shown as linked, so the guide can link it again. Once the app is
// started the main window runs the link progress.
#include <atomic>
#include <memory>
#include <string>
#include "PictureDialog.h"
#include "PngButton.h"

enum class AssistantResult;

class CPSuiteDlg : public PictureDialog {
public:
    explicit CPSuiteDlg(CWnd* parent = nullptr);
    ~CPSuiteDlg() override;
    // Draws the bar and the percent text (0 to 100).
    void ShowProgress(int percent);
    // Starts the work again (a phone ready once more): from the download on,
    // unless a run that was not cancelled is still at work.
    void Restart();

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // One start of the work; the worker shares it with the dialog.
    struct Run {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> ended{false};
        std::wstring reason;   // the failure's words, written before the end is posted
    };
    void StartRun();
    void OnFinished(AssistantResult result);
    void ShowFailure(const std::wstring& reason);
    void OnRetry();
    void OnRetryConnect(bool linked);
    void ShowWorking();
    void SetStatus(const std::wstring& text);
    // The stage line: downloading, installing or starting the app.
    void ShowStage(const std::wstring& text);
    void Paint(HDC dc) override;

    PngPhoneButton m_cancel, m_close, m_retry;
    std::unique_ptr<Gdiplus::Bitmap> m_background, m_bar;
    HFONT m_percentFont = nullptr, m_headlineFont = nullptr, m_reasonFont = nullptr;
    int m_percent = 0;
    int m_barLeft = 57;
    std::wstring m_stage;
    bool m_failed = false;
    bool m_retrying = false;          // a retry's connect attempt runs
    std::shared_ptr<Run> m_run;       // the current run; null before the first
    unsigned m_runNumber = 0;         // tags the worker's messages
};
