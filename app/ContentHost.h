#pragma once
// A host of pages of which one is shown: the my-phone view right of the
// navigation column. A page that is not built yet is a placeholder showing
// its name; an area plugs its own window in with SetPage (see PlugInPages in
// ContentPages.cpp). The store pages, the download lists and the phone
// manager live in the page host (TabNavDialog), which takes the same page
// types.
#include <map>
#include "Wnd.h"

enum PageType {
    kPageMyPhone = 0,   // the my-phone view (a host of its own)
    kPageHotPicks = 1,
    kPageTencentGames = 2,
    kPageOnlineGames = 3,
    kPageSinglePlayerGames = 4,
    kPageCommonSoftware = 5,
    kPageGameGiftPacks = 6,
    kPageDownloadLists = 9,
    kPageAppManagement = 10,
    kPageUpdatableApps = 11,
    kPageMyGames = 12,
    kPageMyGiftPacks = 13,
};

// Control id of each page window inside its host.
constexpr int kPageIdBase = 3000;
inline int PageControlId(int type) { return kPageIdBase + type; }

// Sent to a page when the host shows it; wParam 1 when the page should start
// again from its start address (a click on its navigation item).
constexpr UINT WM_CONTENT_PAGE_SHOWN = WM_APP + 40;

class ContentHost : public CWnd {
public:
    ~ContentHost() override;

    // rect: x, y, width, height in the parent's client pixels. Created hidden.
    bool Create(HWND parent, const RECT& rect, UINT id);
    // Makes `page` the window of that type: it becomes the host's child, fills
    // the host and takes the page's control id. A placeholder it replaces goes.
    void SetPage(int type, HWND page);
    // The page's window; a placeholder is made for a type without one.
    HWND Page(int type);
    // Shows that page, hides the others and tells the page.
    void ShowPage(int type, bool reload = false);
    // The type shown last; -1 before the first.
    int CurrentPage() const { return m_current; }

    // The name a page's placeholder shows.
    static const wchar_t* PageName(int type);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    HWND MakePlaceholder(int type);

    std::map<int, HWND> m_pages;
    int m_current = -1;
    HBRUSH m_background = nullptr;
    HFONT m_font = nullptr;
};
