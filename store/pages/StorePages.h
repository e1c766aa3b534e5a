#pragma once
// The seven store pages of the page host.
#include "StorePageDialog.h"
#include "PageAddresses.h"
#include "StorePagesRes.h"

// A page whose home is one address of page.xml; `clears` is the shortcut
// whose marker home clears.
class AddressPage : public StorePageDialog {
public:
    AddressPage(UINT templateId, int pageType, CHtmlCtrl& browser, Commands commands,
                std::vector<PageButton> buttons, PageKey home);
    void Home() override;

private:
    PageKey home_;
};

class CRmjxDia : public AddressPage {   // hot picks
public:
    CRmjxDia();
protected:
    bool OnButton(UINT id) override;
};

class CTxyxDia : public AddressPage {   // Tencent games
public:
    CTxyxDia();
};

// Online and single-player games: a shortcut to all games and the hidden
// "全部" toggle of the page host's category list.
class CategoryPage : public AddressPage {
public:
    CategoryPage(UINT templateId, int pageType, CHtmlCtrl& browser, Commands commands, UINT tempAll, UINT toggle,
                 PageKey home, std::wstring (*allAddress)());
    // Set when the page host hides this page's category list.
    bool m_bListToggle = false;
protected:
    bool OnButton(UINT id) override;
private:
    UINT tempAll_, toggle_;
    std::wstring (*allAddress_)();
};

class CWlyxDia : public CategoryPage {   // online games
public:
    CWlyxDia();
};

class CDjyxDia : public CategoryPage {   // single-player games
public:
    CDjyxDia();
};

class CCyrjDia : public AddressPage {   // common software
public:
    CCyrjDia();
};

// Gift packs: the main gift page and two sub-tabs; the page host keeps
// which one is shown (6 main, 7 first, 8 second).
class CYXLBDia : public StorePageDialog {
public:
    CYXLBDia();
    void Home() override { ShowMainTab(); }
    void ShowMainTab();
protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnButton(UINT id) override;
private:
    void ClearSubTabMark();
    HBRUSH white_ = nullptr;
};

class CDiaSearch : public StorePageDialog {   // search results
public:
    CDiaSearch();
};
