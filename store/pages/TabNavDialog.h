#pragma once
// The page host: the right-hand content area of the main window. A tab strip
// shows the tabs of the page type being shown, with the search field beside
// it; it owns the store pages, the search results page and the two category
// lists, and keeps a place for the windows of the download lists, the phone
// manager and the my-games page, which those areas attach.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildDialog.h"
#include "MyEdit.h"
#include "PngButton.h"
#include "StorePages.h"
#include "TabCtrl.h"
#include "TabNavDialogType.h"
#include "WindowMessages.h"


class TabNavDialog : public ChildDialog {
public:
    // Windows of other areas shown by the page host's tabs.
    enum class Slot { ActiveDownloads, FinishedDownloads, AppManagement, UpdatableApps, MyGames, Count };

    explicit TabNavDialog(CWnd* parent = nullptr);
    ~TabNavDialog() override;

    // Creates the page host as a child of parent at rect (client coordinates).
    bool CreateHost(HWND parent, const RECT& rect);
    // Puts a window of another area in its slot (a child of the tab strip,
    // sized to its page area); until then the slot shows an empty page.
    void AttachWindow(Slot slot, HWND window);
    // Or hands the slot a maker that builds its window when the slot's page
    // first shows (a window seldom shown costs nothing at start).
    void AttachWindowMaker(Slot slot, std::function<HWND()> make);
    // The slot's window (made now when a maker waits); a blank page when none.
    HWND SlotWindow(Slot slot);

    void ShowPage(int type);
    // The page of type 1-6 or 14 (without a window until first shown); any
    // other type throws std::logic_error.
    StorePageDialog& GetPageWindow(int type);
    // The pictures shown with the page of that type: the page's, then the
    // search field's (all of them, whether the page has a window or not).
    std::vector<PictureAhead> PicturesShownWith(int type);
    // The browser control of type 6; any other type throws std::logic_error.
    CHtmlCtrl& GetPageBrowser(int type);
    // The last type shown other than 14 (0 before any).
    int GetCurrentType() const { return m_nCurrentType; }
    // The type of the page the selected tab shows, however it was chosen (a
    // tab click switches between the online and the single-player page, and
    // between my games and my gifts); 0 when no tab is selected.
    int ShownType() const;
    // The gift-pack page (type 6), without a window until first shown.
    CYXLBDia& GiftPackPage() { return m_giftPacks; }
    int GetGiftSubTab() const { return m_nGiftSubTab; }
    void SetGiftSubTab(int tab) { m_nGiftSubTab = tab; }
    bool IsTabPresent(HWND window) const;

    // Shows (or hides) the category list of the online (3) or single-player (4) page.
    void ShowCategoryList(int pageType, bool show);
    // Null until first shown.
    HWND CategoryList(int pageType) const;
    // Runs the search with the search field's text.
    void OnSearch();
    const std::wstring& SearchUrl() const { return m_strSearchUrl; }
    TabCtrlComplex& Tabs() { return m_tabCtrl; }
    HWND SearchField() const { return GetDlgItem(IDC_SEARCH_FIELD); }

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* msg) override;

private:
    struct Blank;
    void CreateSearchField();
    void StyleTabStrip();
    HWND MadeCategoryList(UINT id);
    void FillCategoryList(HWND list, UINT id);   // its pictures and items
    void PlaceCategoryList(UINT id);
    int AddTab(HWND window, const wchar_t* text, int64_t data = 0);
    // Tells the main window that the page shown changed (its column's light follows).
    void TellPageShown();
    void OnCategorySelected(UINT listId, int item);
    CategoryPage& CategoryPageOf(int pageType);
    // GetPageWindow, made (hidden, its address set) when it has no window yet.
    StorePageDialog& MadePage(int type);

    TabCtrlComplex m_tabCtrl;
    int m_nGiftSubTab = 6;
    int m_nCurrentType = 0;
    CRmjxDia m_hotPicks;
    CTxyxDia m_tencentGames;
    CWlyxDia m_onlineGames;
    CDjyxDia m_singlePlayer;
    CCyrjDia m_commonSoftware;
    CYXLBDia m_giftPacks;
    CDiaSearch m_search;
    std::unique_ptr<Blank> m_blanks[static_cast<int>(Slot::Count)];
    HWND m_attached[static_cast<int>(Slot::Count)] = {};
    std::function<HWND()> m_makers[static_cast<int>(Slot::Count)];
    CMyEdit m_searchField;
    CPngButton m_searchButton;
    HFONT m_searchFont = nullptr;
    HFONT m_tabFont = nullptr;
    HBRUSH m_searchBrush = nullptr;
    HIMAGELIST m_tabImages[3] = {};   // tabs, selected tabs, the strip's own buttons
    HIMAGELIST m_onlineImages = nullptr;
    HIMAGELIST m_singleImages = nullptr;
    std::wstring m_strSearchUrl;
    RECT m_pageArea{};
};

// The page host as the main window uses it: created, placed at rect in
// parent's client area, showing nothing until ShowPage. Null on failure.
std::unique_ptr<TabNavDialog> CreatePageHost(HWND parent, const RECT& rect);
