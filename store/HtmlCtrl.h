#pragma once
// The browser control of the store pages: a child window hosting the
// platform's web browser (BrowserHost), whose automation object is the
// pages' window.external (ScriptExternal). Store pages call the program
// through it; the program tells a page the state of its downloads by the
// page's script function "appUpdateCallback".
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "BrowserHostOwner.h"
#include "PageRecordStates.h"
#include "ScriptExternal.h"
#include "WebPage.h"
#include "Wnd.h"

class BrowserHost;

// What the store's controls ask of the main window; it (or a test) sets them.
struct StoreWindowCalls {
    std::function<void(int index)> selectPhonePage;   // the marker a page's type selects
    std::function<void()> hidePageHosts;              // the app-detail page takes the content area
    // The browser can (not) go back (command 2) or forward (command 1) on store page pageIndex.
    std::function<void(int pageIndex, long command, bool enabled)> commandState;
    HWND mainWindow = nullptr;                        // owner of the clipboard
    std::function<void()> showMyGames;                // the emulator has the game: show my games
    // The my-games page's tab chosen by the user: its games or its gifts
    // (which need a login), as the navigation items show them.
    std::function<void(bool gifts)> chooseMyGamesTab;
};
extern StoreWindowCalls g_storeWindowCalls;

class CHtmlCtrl : public CWnd, public BrowserHostOwner {
public:
    // chrome false: no 3-D border and no scroll bars.
    explicit CHtmlCtrl(bool chrome = true);
    ~CHtmlCtrl() override;

    // Creates the control as a visible child and the browser inside it. The
    // window exists even where no browser can be made (HasBrowser() false).
    // With whenShown the browser is made only when the control or its page is
    // first shown (OpenBrowser): a page never shown costs no browser.
    bool Create(const RECT& rect, HWND parent, UINT id, bool whenShown = false);
    // Makes a browser left for later, and opens the address last asked, once
    // the windows waiting to be painted are painted: the page shows whole
    // first (making a browser takes about 100 ms, most of a start's window).
    // Making it and opening the address are a message each.
    void OpenBrowser();
    bool HasBrowser() const { return m_browser != nullptr; }

    // Which store page's back and forward buttons follow this browser (0 none).
    void SetPageIndex(int index) { m_nPageIndex = index; }
    int PageIndex() const { return m_nPageIndex; }
    bool Chrome() const { return m_bChrome; }

    // A control without a window ignores these; one whose browser waits for
    // its showing keeps the address for then.
    void Navigate(const std::wstring& url);
    void GoBack();
    void GoForward();
    void Refresh();
    // The address last handed to Navigate, and how many navigations were asked.
    const std::wstring& RequestedUrl() const { return m_requestedUrl; }
    int NavigationCount() const { return m_navigations; }

    // The script methods of window.external.
    // A store link's download (StartDownload, the boxes owned by this control).
    bool HttpDownloadFile(const std::wstring& iconUrl, const std::wstring& downloadUrl,
                          const std::wstring& apkFileName, const std::wstring& appName,
                          const std::wstring& versionName, const std::wstring& packageName);
    void AppDetail(const std::wstring& url);
    bool AppStatus(const std::wstring& apkFileName, const std::wstring& version);
    void extCall(const std::wstring& text);
    void PageInit(const std::wstring& unused);
    void PageType(int code);
    // Hands a store game (a game id, a package name or an https address of
    // the store) to the emulator launch; anything else, and an item longer
    // than 199 characters, is refused with a message.
    void keydemo(const std::wstring& item);
    // What the local user named on the command line, or a later start
    // forwarded: a store game, a web address or a package file on a local
    // drive; anything else is refused with a message. Nothing named (a bare
    // "-vqemu") starts the emulator itself, or its download when missing.
    void PlayStartItem(const std::wstring& item);
    // The same for what the user chose in the program itself (a package
    // file picked, a finished download's address): only the length is checked.
    void PlayInEmulator(const std::wstring& item);
    void copykahao(const std::wstring& text);
    void refreshURL(const std::wstring& unused);

    // Tells this control's page the state of one task (decimal task number).
    void NotifyTaskState(const std::wstring& taskNumber);

    // window.external for a document at documentUrl: this control's object
    // (S_OK) for the store's own pages, none (S_FALSE) for any other.
    HRESULT GetExternalFor(const std::wstring& documentUrl, IDispatch** out) override;
    // True when the document shown is one of the store's own pages.
    bool ServesExternal();

    // Decisions of the document host.
    bool CancelsNavigation(const std::wstring& url) const override;
    void CommandStateChange(long command, bool enabled) override;
    int OnShowMessage(const std::wstring& text, const std::wstring& caption, UINT type) override;
    DWORD HostFlags(DWORD flags) const override;
    // The browser's window and owner of this control's message boxes; none
    // for a control without a window.
    HWND HostWindow() const override { return m_hWnd; }

protected:
    // The document shown (a new reference, or null) and its address; tests
    // stand in for a browser here.
    virtual IDispatch* CurrentDocument();
    virtual std::wstring CurrentLocation();
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    enum OpenStep : WPARAM { kMakeBrowser, kFirstAddress };
    void OpenBrowserNow(WPARAM step);
    void SendPageState(const std::vector<PageRecordState>& records);

    CWebPage m_webPage;
    int m_nPageIndex = 0;
    bool m_bChrome;
    ScriptExternal m_external{*this};
    BrowserHost* m_browser = nullptr;
    bool m_openWhenShown = false;
    bool m_navigateWhenOpen = false;   // made, its first address still to ask for
    std::wstring m_requestedUrl;
    int m_navigations = 0;
};

// PageType's code -> the index of the main window's marker.
int PhonePageIndexForPageType(int code);

