#pragma once
// The main window: frameless, a dark navigation column on the left, the
// caption buttons at the top right, and right of the column either the page
// host or the my-phone view. Its start-up is the program's start-up; it also
// receives the arguments that later starts of the program forward to it.
#include <deque>
#include <memory>
#include "ContentHost.h"
#include "Dialog.h"
#include "PngButton.h"
#include "StartArgument.h"
#include "TabNavDialog.h"
#include "TrayIcon.h"
#include "WindowJob.h"


// An item of the navigation column. Its owner alone lights it, from what the
// main window shows: a click does not light it by itself, and once the click
// has run the owner is asked to light what is shown then. BM_GETCHECK answers
// BST_CHECKED while it is lit.
class NavButton : public CPngNavButton {
public:
    // Lit or dark; a dark item also loses a hover the mouse left behind (a
    // dialog opened over it), so that only the lit item looks lit.
    void Light(bool lit);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class CkorvessaDlg : public CDialogEx {
public:
    explicit CkorvessaDlg(StartMode mode = StartMode::Normal, CWnd* parent = nullptr);
    ~CkorvessaDlg() override;

    bool PreTranslateMessage(MSG* msg) override;
    // Takes one forwarded argument (WM_COPYDATA from a later start); it is
    // acted on after the reply (OnForwardedArgument), so the sender never waits.
    BOOL OnCopyData(HWND sender, const COPYDATASTRUCT* data);

    // Navigation index 1 to 10; other values do nothing.
    void ClearNavHighlight(int index);
    void SetNavHighlight(int index);
    int NavIndex() const { return m_navIndex; }
    // The one place that decides the column's light: the item of what the
    // area right of the column shows is lit and every other item dark. The
    // navigation button of the page the page host shows (whichever control
    // changed it: the column, a tab, a search, a page's link), the download
    // manager while the lists show, the phone section while the my-phone
    // view shows; none while neither area shows.
    void UpdateLight();
    // The control id of the item lit; 0 for none.
    int LitItem() const { return m_litItem; }
    // 0 shows the my-phone view, 9 the page host, anything else neither. Returns 1.
    int ShowPhoneView(int index);
    // The phone section of the column (its header, the phone's own item and
    // the app pages' items): shown while a phone is linked.
    void ShowPhoneSection(bool show);
    // Hides the my-phone view and the page host.
    void HidePageHosts();
    void ShowConnectionGuide();
    // The page host (store pages, download lists, phone manager, my games)
    // and the my-phone view, where the other areas plug in.
    TabNavDialog& PageHost() { return *m_pageHost; }
    ContentHost& MyPhoneView() { return m_myPhoneView; }
    // True while the check-for-update command's check runs.
    bool CheckingVersion() const { return m_versionCheck.Running(); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}       // Enter and Escape never end the main window
    void OnCancel() override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // Start-up (KorvessaDlg.cpp).
    void PrefetchFirstPictures();
    void BuildNavigation();
    void BuildCaptionButtons();
    void BuildContentHosts();
    void LoadWindowIcons();
    void RegisterDeviceNotifications();
    void StartServices(WPARAM step);
    void ActOnStartArgument();
    void StartDownloadFromLink();
    void OnForwardedArgument();

    // Painting and small messages (KorvessaDlg.cpp).
    void Paint(HDC dc);
    LRESULT OnNcHitTest(LPARAM lParam);
    HBRUSH OnCtlColor(HDC dc, HWND control);
    void OnCommand(int id, int code);
    void OnTimer(UINT_PTR id);
    void OnAbout();
    bool BringOpenDialogForward();
    void ShowBoxUp();
    void OnCheckVersion();
    void OnVersionChecked();
    void TellUpdateResult(int result);
    void OnSubmitApp();

    // Navigation (MainNavigation.cpp).
    bool OnNavCommand(int id);
    void SelectNav(int index);
    void ShowPage(int pageType);
    void OnNavMyGiftPacks();
    void OnNavGiftPacks();
    void OnNavPhonePage(int index, int pageType);
    void OnDownloadManager();
    template <class Act>
    void ForEachItemDrawnHere(Act act) const;
    NavButton* NavButtonAt(int index);
    // The item of the area shown right of the column (a control id; 0 none).
    int ShownItem() const;

    // Tray, close and exit (MainClose.cpp).
    void OnTrayNotify(LPARAM mouseMessage);
    void RestoreFromTray();
    void ShowTrayMenu();
    void OnCloseButton();
    void OnTrayExit();
    bool AskToEndPlayers();
    bool ForwardedArgumentsWait(int command);
    void ExitProgram();
    void OnDestroy();
    static std::wstring InstancePropertyName();

    StartMode m_startMode;
    CPngButton m_minButton, m_closeButton, m_settingsButton;
    NavButton m_downloadManagerButton;
    NavButton m_phoneSection;     // the phone section's header, an item while a phone is linked
    NavButton m_navButtons[10];   // navigation indexes 1 to 10
    std::unique_ptr<TabNavDialog> m_pageHost;
    ContentHost m_myPhoneView;
    TrayIcon m_tray;
    std::shared_ptr<Gdiplus::Bitmap> m_background;   // a shared program picture
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    HFONT m_userNameFont = nullptr;
    HBRUSH m_userNameBrush = nullptr;
    HBRUSH m_avatarBrush = nullptr;
    int m_navIndex = 0;
    int m_litItem = 0;   // control id of the one item lit
    bool m_phoneViewWaits = false;   // the my-phone view shows once it is built
    std::deque<std::wstring> m_forwarded;   // arguments later starts forwarded, not yet acted on
    bool m_closing = false;   // exiting: later starts get no more arguments in
    WindowJob<int> m_versionCheck;  // an UpdateCheckResult
};

extern CkorvessaDlg* g_mainDlg;
