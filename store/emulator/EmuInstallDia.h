#pragma once
// The small frameless window that shows the emulator's download and install
// while a launch runs: a status text, a progress bar and a hint. One
// program-wide object; its window is made anew for each launch that needs it
// and is gone once the flow ends or the user closes it (the launch goes on).
#include <windows.h>

#include <atomic>
#include <climits>
#include <memory>

#include "Dialog.h"
#include "PngButton.h"
#include "WindowMessages.h"


class EmuInstallDia : public CDialogEx {
public:
    EmuInstallDia();
    ~EmuInstallDia() override;

    // Destroys the window if there is one and shows a new one at progress 0.
    void ShowAnew();
    // Any thread: posts one progress code to the window, if there is one,
    // and the end of the flow for code 5 and above. Never touches the window
    // itself: the user-interface thread applies the code when it runs.
    static void PostProgress(int code, int position);
    // The window now shown, or null (any thread).
    static HWND LiveWindow() { return s_window.load(); }

    static constexpr int kWidth = 678, kHeight = 233;
    static constexpr DWORD kFlowEndDelayMs = 1000;
    // A download whose progress does not move for this long says so, unless
    // the downloader's window waits for the user (tests shorten it).
    static constexpr DWORD kSilenceMs = 30000;
    static void SetSilenceLimitForTests(DWORD milliseconds) { s_silenceMs = milliseconds; }
    static const wchar_t kSilentText[];
    // The downloader ended before its download had finished.
    static const wchar_t kDownloaderEndedText[];
    // The downloader's own window shows why its download failed.
    static const wchar_t kDownloaderFailedText[];

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyProgress(int code, int position);
    void Place();
    POINT Placement();
    void OnFlowEnd();
    void OnSilence();
    void WatchDownloader();
    void ShowDownloaderFailed();

    CPngButton m_closeButton;
    std::unique_ptr<Gdiplus::Bitmap> m_background;
    HBRUSH m_textBrush = nullptr;   // one brush for the window's lifetime
    bool m_downloaderSeen = false;  // its end means something only once it ran
    bool m_downloaded = false;      // the download is done: the downloader's part is over
    int m_shownCode = kNoCode, m_shownPosition = 0;   // the last code applied
    static constexpr int kNoCode = INT_MIN;
    static std::atomic<HWND> s_window;
    static DWORD s_silenceMs;
};

extern EmuInstallDia g_emuInstallDia;
