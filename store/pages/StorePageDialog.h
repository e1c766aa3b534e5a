#pragma once
// A store page: a strip of picture buttons (back, forward, refresh, home and
// the page's shortcuts) above the page's browser control. The page host
// creates the page and its browser; the seven pages differ in their buttons,
// addresses and shortcuts (StorePages.h).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChildDialog.h"
#include "HtmlCtrl.h"
#include "PictureCache.h"
#include "PngButton.h"

class TabNavDialog;

struct PageButton {
    UINT id;
    const wchar_t* picture;   // four-frame strip under res\html\ (none: no picture)
    int x, y, width, height;
    bool navigation;          // keeps an active marker (home and shortcuts)
};

class StorePageDialog : public ChildDialog {
public:
    static constexpr int kStripHeight = 42;
    static constexpr const wchar_t* kBackgroundPicture = L"res\\manmobile\\bodyconbg.png";
    static constexpr int kBackgroundWidth = 1024, kBackgroundHeight = 637;   // as the page paints it
    // Ids 0 where the page has no such button.
    struct Commands {
        UINT back, forward, refresh, home;
    };
    StorePageDialog(UINT templateId, int pageType, CHtmlCtrl& browser, Commands commands,
                    std::vector<PageButton> buttons);

    // Makes the page a child of parent with the given rectangle and child id,
    // and its browser a child of the page below the button strip.
    bool CreatePage(TabNavDialog* host, CWnd* parent, const RECT& rect, UINT pageId, UINT browserId);
    CHtmlCtrl& Browser() { return browser_; }
    int PageType() const { return pageType_; }
    // The pictures the page shows: its background, then its buttons' strips.
    std::vector<PictureAhead> Pictures() const;

    // Navigates to the page's own address and marks home (the page host runs
    // it whenever the page's type is shown).
    virtual void Home();
    // The browser can (not) go back (CSC_NAVIGATEBACK) or forward: the
    // button's picture and state follow.
    void SetNavigationState(long command, bool enabled);

    // The active marker of a navigation button (false for other ids).
    bool IsMarked(UINT id) const;
    UINT HomeCommand() const { return commands_.home; }
    CPngButton* Button(UINT id);

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* msg) override;
    // A click on one of the page's own buttons; true when handled.
    virtual bool OnButton(UINT id) { return false; }
    // Marks one navigation button active and clears the others.
    void MarkOnly(UINT id);
    void ClearMark(UINT id);

    TabNavDialog* host_ = nullptr;
    CHtmlCtrl& browser_;

private:
    bool IsBackOrForward(UINT id) const;
    // The strip a button shows when the page is made.
    std::wstring FirstPicture(const PageButton& button) const;
    // The strip of the back or forward button in that state.
    static const wchar_t* NavigationPicture(bool forward, bool enabled);

    int pageType_;
    Commands commands_;
    std::vector<PageButton> layout_;
    std::map<UINT, std::unique_ptr<CPngButton>> buttons_;
    std::shared_ptr<Gdiplus::Bitmap> background_;   // a shared program picture
};
