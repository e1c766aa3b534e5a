#pragma once
// The main window: frameless, a dark navigation column on the left and the
// caption buttons at the top right. It also receives the arguments that
// later starts of the program forward to it.
#include <memory>
#include "Dialog.h"
#include "PngButton.h"

enum class StartMode { Normal, Link, Emulator, Apk };

class CkorvessaDlg : public CDialogEx {
public:
    explicit CkorvessaDlg(StartMode mode = StartMode::Normal, CWnd* parent = nullptr);
    ~CkorvessaDlg() override;

    bool PreTranslateMessage(MSG* msg) override;
    // Acts on one forwarded argument (WM_COPYDATA from a later start).
    BOOL OnCopyData(HWND sender, const COPYDATASTRUCT* data);
    // Navigation index 1 to 10; other values do nothing.
    void ClearNavHighlight(int index);
    void SetNavHighlight(int index);

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void BuildNavigation();
    void BuildCaptionButtons();
    void SetStaticPicture(int id, const wchar_t* path, const RECT& rect);
    void PaintBackground(HDC dc);
    void OnPaint();
    LRESULT OnNcHitTest(LPARAM lParam);
    HBRUSH OnCtlColor(HDC dc, HWND control);
    void OnCommand(int id, int code);
    void OnDestroy();
    CPngNavButton* NavButton(int index);

    StartMode m_startMode;
    CPngButton m_minButton, m_closeButton, m_settingsButton, m_downloadManagerButton;
    CPngNavButton m_navButtons[10];   // navigation indexes 1 to 10
    std::unique_ptr<Gdiplus::Bitmap> m_background;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    HFONT m_userNameFont = nullptr;
    HBRUSH m_userNameBrush = nullptr;
    HBRUSH m_avatarBrush = nullptr;
    int m_navIndex = 0;
};

extern CkorvessaDlg* g_mainDlg;
