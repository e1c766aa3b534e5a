/*
 * Builds and runs one store page. CreatePage makes the dialog and puts the shared browser below a
 * strip of kStripHeight pixels. OnInitDialog turns each layout entry into a picture button with
 * its shared strip. WindowProc paints the background, opens the browser on the first show, keeps
 * it sized, and routes button clicks to the browser, to Home or to a subclass's OnButton.
 * SetNavigationState swaps the back and forward pictures as the browser reports its history, and
 * MarkOnly leaves a single navigation button active.
 */
#include "StorePageDialog.h"

#include <exdisp.h>

#include "PictureHelpers.h"
#include "TabNavDialogType.h"
#include "WindowBackground.h"

StorePageDialog::StorePageDialog(UINT templateId, int pageType, CHtmlCtrl& browser, Commands commands,
                                 std::vector<PageButton> buttons)
    : ChildDialog(templateId), browser_(browser), pageType_(pageType), commands_(commands),
      layout_(std::move(buttons)) {}

bool StorePageDialog::CreatePage(TabNavDialog* host, CWnd* parent, const RECT& rect, UINT pageId, UINT browserId) {
    host_ = host;
    if (!Create(m_templateId, parent)) return false;
    SetWindowLongPtrW(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(pageId));
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    RECT client;
    GetClientRect(m_hWnd, &client);
    // The browser fills the client area below the strip: a page of 860 by 620 gives the browser
    // the area from 0,42 to 860,620.
    client.top = kStripHeight;
    if (!browser_.Create(client, m_hWnd, browserId, true)) return false;
    // Only page types from kPageHotPicks to kPageGameGiftPacks are passed to the browser as its
    // page index.
    if (pageType_ >= kPageHotPicks && pageType_ <= kPageGameGiftPacks) browser_.SetPageIndex(pageType_);
    return true;
}

BOOL StorePageDialog::OnInitDialog() {
    for (const PageButton& entry : layout_) {
        // Home and shortcut entries become navigation buttons, which can carry an active marker;
        // the others become plain picture buttons.
        auto button = entry.navigation ? std::make_unique<CPngNavButton>() : std::make_unique<CPngButton>();
        // An entry whose id has no control in the dialog template is skipped and gets no map
        // entry, so Button returns null for it.
        if (!button->SubclassDlgItem(entry.id, this)) continue;
        std::wstring picture = FirstPicture(entry);
        // An entry without a picture keeps the button's own image.
        auto strip = picture.empty() ? nullptr : SharedPicture(picture);
        if (strip) button->ShareImage(strip);
        // Back and forward start disabled, which matches the gray strips that FirstPicture chose
        // for them.
        if (IsBackOrForward(entry.id)) ::EnableWindow(button->m_hWnd, FALSE);
        button->MoveWindow(entry.x, entry.y, entry.width, entry.height);
        buttons_[entry.id] = std::move(button);
    }
    background_ = SharedPicture(kBackgroundPicture);
    return TRUE;
}

bool StorePageDialog::IsBackOrForward(UINT id) const {
    // The nonzero check keeps an id of 0 from matching a page that has no back or forward button;
    // the search page passes 0 for both.
    return id && (id == commands_.back || id == commands_.forward);
}

// The browser is made once the page has been drawn, and has nowhere to go
// back or forward to yet: those two buttons show that from the start.
std::wstring StorePageDialog::FirstPicture(const PageButton& button) const {
    if (IsBackOrForward(button.id)) return NavigationPicture(button.id == commands_.forward, false);
    return button.picture ? std::wstring(L"res\\html\\") + button.picture : std::wstring();
}

const wchar_t* StorePageDialog::NavigationPicture(bool forward, bool enabled) {
    return forward ? (enabled ? L"res\\html\\front.png" : L"res\\html\\front_gray.png")
                   : (enabled ? L"res\\html\\back.png" : L"res\\html\\back_gray.png");
}

std::vector<PictureAhead> StorePageDialog::Pictures() const {
    // The background comes first with its size, then each button's first strip in layout order. A
    // strip shared by two buttons is listed twice.
    std::vector<PictureAhead> pictures{{kBackgroundPicture, kBackgroundWidth, kBackgroundHeight}};
    for (const PageButton& entry : layout_) {
        std::wstring picture = FirstPicture(entry);
        if (!picture.empty()) pictures.push_back(picture);
    }
    return pictures;
}

CPngButton* StorePageDialog::Button(UINT id) {
    auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second.get();
}

bool StorePageDialog::IsMarked(UINT id) const {
    auto found = buttons_.find(id);
    if (found == buttons_.end()) return false;
    // Only navigation buttons carry a marker, so a plain button or an unknown id reads as
    // unmarked.
    auto* nav = dynamic_cast<CPngNavButton*>(found->second.get());
    return nav && nav->IsActive();
}

void StorePageDialog::ClearMark(UINT id) {
    if (auto* nav = dynamic_cast<CPngNavButton*>(Button(id))) {
        nav->ClearActive();
        nav->Invalidate(false);
    }
}

void StorePageDialog::MarkOnly(UINT id) {
    for (auto& [buttonId, button] : buttons_) {
        auto* nav = dynamic_cast<CPngNavButton*>(button.get());
        if (!nav) continue;
        if (buttonId == id) nav->SetActive();
        else nav->ClearActive();
        // A button whose window is not made yet still gets its flag changed, but it is only
        // redrawn once it has a window.
        if (nav->GetSafeHwnd()) nav->Invalidate(false);
    }
}

// The base page does nothing here; AddressPage and the gift page supply their own Home.
void StorePageDialog::Home() {}

void StorePageDialog::SetNavigationState(long command, bool enabled) {
    // Any command other than CSC_NAVIGATEFORWARD is treated as back.
    bool forward = command == CSC_NAVIGATEFORWARD;
    CPngButton* button = Button(forward ? commands_.forward : commands_.back);
    // Its picture goes with its state: a state it has already is not drawn again.
    if (!button || (::IsWindowEnabled(button->m_hWnd) != FALSE) == enabled) return;
    if (auto strip = SharedPicture(NavigationPicture(forward, enabled))) button->ShareImage(strip);
    EnableWindow(button->m_hWnd, enabled);
    button->Invalidate(false);
}

bool StorePageDialog::PreTranslateMessage(MSG* msg) {
    // Enter and Escape never close a page nor press a default button.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return true;
    return ChildDialog::PreTranslateMessage(msg);
}

LRESULT StorePageDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT painted = 0;   // the picture buttons draw over what lies behind them
    auto paint = [this](HDC dc) { PaintPicture(dc, background_, kBackgroundWidth, kBackgroundHeight); };
    // When HandleSelfPaint takes the message, its result is returned and the dialog's default
    // handling is skipped.
    if (HandleSelfPaint(m_hWnd, msg, wParam, paint, &painted)) return painted;
    switch (msg) {
    case WM_WINDOWPOSCHANGED:   // the browser is made once the page is first shown and drawn
        if (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW) browser_.OpenBrowser();
        break;
    case WM_SIZE:
        if (browser_.GetSafeHwnd()) {
            int width = LOWORD(lParam), height = HIWORD(lParam);
            // The height is clamped at zero, so a page 30 pixels high gives the browser a height
            // of 0 rather than -12.
            browser_.MoveWindow(0, kStripHeight, width, height > kStripHeight ? height - kStripHeight : 0);
        }
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == STN_CLICKED) {
            UINT id = LOWORD(wParam);
            // Each branch requires a nonzero id, so an absent command (0) never matches. A click
            // that no branch and no OnButton takes goes on to the dialog's default handling.
            if (id == commands_.back && id) browser_.GoBack();
            else if (id == commands_.forward && id) browser_.GoForward();
            else if (id == commands_.refresh && id) browser_.Refresh();
            else if (id == commands_.home && id) Home();
            else if (!OnButton(id)) break;
            return 0;
        }
        break;
    }
    return ChildDialog::WindowProc(msg, wParam, lParam);
}
