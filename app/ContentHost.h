#pragma once
// A host of pages of which one is shown: the my-phone view right of the
// navigation column. A page that is not built yet is a placeholder showing
// its name; an area plugs its own window in with SetPage, or hands a maker
// that builds it when the host first shows it (see PlugInPages in
// ContentPages.cpp). The store pages, the download lists and the phone
// manager live in the page host (TabNavDialog); both take the page numbers
// of TabNavDialogType.h.
#include <functional>
#include <map>
#include "TabNavDialogType.h"
#include "WindowMessages.h"
#include "Wnd.h"

// Control id of each page window inside its host.
constexpr int kPageIdBase = 3000;
inline int PageControlId(int type) { return kPageIdBase + type; }

class ContentHost : public CWnd {
public:
    ~ContentHost() override;

    // rect: x, y, width, height in the parent's client pixels. Created hidden.
    bool Create(HWND parent, const RECT& rect, UINT id);
    // Makes `page` the window of that type: it becomes the host's child, fills
    // the host and takes the page's control id. A placeholder it replaces goes.
    void SetPage(int type, HWND page);
    // The page of that type is built by `make` when the host, shown, shows it
    // (a page seldom shown costs nothing at start).
    void SetPageMaker(int type, std::function<HWND()> make);
    // The page's window; a placeholder is made for a type without one.
    HWND Page(int type);
    // Builds the current page now if it waits for its maker, the host
    // staying as it is: a page that must show at once later (as a phone links).
    void MakeCurrentPageAhead() { MakeCurrentPage(); }
    // Shows that page, hides the others and tells the page.
    void ShowPage(int type, bool reload = false);
    // The type shown last; -1 before the first.
    int CurrentPage() const { return m_currentPage; }

    // The name a page's placeholder shows.
    static const wchar_t* PageName(int type);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    HWND MakePlaceholder(int type);
    bool Shown() const;
    // Builds the current page if it waits for its maker; false when none waits.
    bool MakeCurrentPage();

    std::map<int, HWND> m_pages;
    std::map<int, std::function<HWND()>> m_makers;
    int m_currentPage = -1;
    HBRUSH m_background = nullptr;
    HFONT m_font = nullptr;
};
