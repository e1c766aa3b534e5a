#pragma once
// The phone manager window: one list of the connected phone at a time, each
// behind a page (MobilePageId). Mode 0 shows the installed apps, mode 1 the
// updatable apps; the other pages are built but nothing opens them. A page
// worker fetches the lists; the window applies what it brings on the
// user-interface thread, the only thread that touches the grids.
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>
#include "AppGrids.h"
#include "Dialog.h"
#include "Lock.h"
#include "MediaGrids.h"
#include "PageFetch.h"
#include "PageWorker.h"
#include "PngButton.h"
#include "WaitDlg.h"

class CMobileDlg : public CDialogEx {
public:
    CMobileDlg(int mode, CWnd* parent = nullptr);
    ~CMobileDlg() override;

    // The live window of a mode (0 or 1), made now through the services'
    // makeManager when the program has not made it yet; null when there is none.
    static CMobileDlg* Instance(int mode);
    int Mode() const { return m_mode; }

    // The entry points of the main window and the my-phone panel.
    int OnShowInstalledApps();
    int OnShowUpdatableApps();
    // Media pages (switched off in the user interface).
    void OnShowAlbum() { ShowPage(kMobileAlbum); }
    void OnShowOtherPictures() { ShowPage(kMobileOtherPictures); }
    void OnShowVideos() { ShowPage(kMobileVideos); }
    // Music and ringtones show their cached lists at once: the indicator
    // of a load still running for another page goes.
    void OnShowMusic() { ShowPageWithoutIndicator(kMobileMusic); }
    void OnShowRingtones() { ShowPageWithoutIndicator(kMobileRingtones); }
    void OnShowEBooks() { ShowPage(kMobileEBooks); }
    // The contacts and messages window's views: loaded when needed, then
    // handed to that window (which also calls these).
    void OnShowSms() { ShowContactsPage(kMobileSms); }
    void OnShowContacts() { ShowContactsPage(kMobileContacts); }
    // Clears the page's loaded flag, then shows it again.
    void Refresh(int page);
    // A phone was linked or the phone went away: every window drops what
    // it shows of the phone before (app lists, media lists, thumbnails).
    // With a phone linked, the page on show loads anew at once; without one
    // it says that none is linked.
    static void PhoneLinkChanged();
    // The linked phone's facts came, or are known not to come: a page of
    // the phone's own data that waited for them loads, or says so.
    static void PhoneFactsChanged();
    void OnInstallLocalApk();

    void SetVisiblePage(int page);
    int ShowToolbar(int page);

    // Media toolbar actions.
    void PushFileToPhone(const std::wstring& type, const std::wstring& filter);
    // Pulls one file into the batch folder (asked for when empty); false
    // when the user cancelled the folder, which ends the batch.
    bool PullFileFromPhone(const std::wstring& phonePath, std::wstring& batchFolder);
    void PullFiles(const std::vector<std::wstring>& phonePaths);
    void SetRingtones(const std::vector<std::wstring>& phonePaths);

    // State, for the program's tests.
    int LoadedFlag(int page) const;
    int VisibleFlag(int page) const;
    CHN_AppM_MyCUG* InstalledGrid() const { return m_installedGrid.get(); }
    CanUpdate* UpdatableGrid() const { return m_updatableGrid.get(); }
    ThumbnailGrid* PictureGrid(int page) const;
    MediaListGrid* ListGrid(int page) const;
    const PageWorker& Worker() const { return m_worker; }
    CWaitDlg& BusyIndicator() { return m_wait; }
    bool ThumbnailThreadRunning(int page) const;
    // True while the page's list could not be read (the notice is shown).
    bool LoadFailed(int page) const { return m_failed[page]; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    // MobileDlg.cpp: layout, painting and commands.
    void BindButtons();
    void LayOutToolbar();
    void PlaceToolbarButton(CPngButton& button, int id, int x, const wchar_t* picture);
    void CreateAppGridsAndWorker();
    void Paint(HDC dc);
    bool OnCommand(int id);
    bool OnMediaCommand(int id);

    // MobilePages.cpp: the page machinery.
    // Marks the page shown, queues its load, hides the other pages' lists
    // and shows what the window already has of it.
    void ShowPage(int page);
    void ShowPageWithoutIndicator(int page);
    void ShowContactsPage(int page);
    void HideAppGrids();
    void HideMediaHosts(int except);
    void RevealPage(int page);
    // The line over an app or media page instead of its list; null hides it.
    void ShowNotice(const wchar_t* text);
    void ForgetPhone();
    void LoadPage(int page);            // worker thread
    void StartThumbnails(int page);     // worker thread
    void PostResult(PageData data);     // worker thread
    void OnPagesLoaded();
    void ApplyResult(PageData& data);
    HWND CreateGridHost(int page);
    void RebuildListGrid(int page);
    void RebuildPictureGrid(int page);
    void ShowContactsView(int view);
    bool PageShown(int page) const { return VisibleFlag(page) == 1; }

    int m_mode;
    std::unique_ptr<CHN_AppM_MyCUG> m_installedGrid;
    std::unique_ptr<CanUpdate> m_updatableGrid;
    std::unique_ptr<ThumbnailGrid> m_pictureGrids[2];     // album, other pictures
    std::unique_ptr<MediaListGrid> m_listGrids[3];        // music, ringtones, e-books
    HWND m_gridHosts[kMobilePageCount] = {};
    CWaitDlg m_wait;

    // Written by the window and the worker; read through atomic views.
    int m_loaded[kMobilePageCount] = {};
    int m_visible[kMobilePageCount] = {};
    int m_rebuilding[kMobilePageCount] = {};
    bool m_failed[kMobilePageCount] = {};
    // Keyed pages that loaded nothing for want of the phone's key (Known: none).
    LinkedPhoneKey::State m_waitingKey[kMobilePageCount] = {};
    // Counts the links: a load for an earlier phone brings nothing.
    std::atomic<int> m_phone{0};
    // What the window shows of each page (its own copy of the lists).
    std::array<PageData, kMobilePageCount> m_pages;

    PageWorker m_worker;
    RestartableThread m_thumbnails[2];   // album, other pictures
    CriticalSection m_resultsLock;
    std::vector<PageData> m_results;

    CPngButton m_pageButtons[17];       // 4023 to 4039
    CPngButton m_installLocal, m_uninstall, m_moveToSd, m_exportApps, m_refreshApps, m_essentials;
    CPngButton m_upgradeTicked, m_refreshUpdates, m_tickBoth;
    HBRUSH m_white = nullptr;
    HFONT m_noticeFont = nullptr;
    std::shared_ptr<Gdiplus::Bitmap> m_background, m_title;   // shared program pictures
    bool m_bothTicked = false;
};

// Creates the window of a mode as a child of parent; it frees itself when
// its window is destroyed. Null when it cannot be created.
CMobileDlg* CreatePhoneManager(int mode, CWnd* parent);
