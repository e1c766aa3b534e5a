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
    client.top = kStripHeight;
    if (!browser_.Create(client, m_hWnd, browserId, true)) return false;
    if (pageType_ >= kPageHotPicks && pageType_ <= kPageGameGiftPacks) browser_.SetPageIndex(pageType_);
    return true;
}

BOOL StorePageDialog::OnInitDialog() {
    for (const PageButton& entry : layout_) {
        auto button = entry.navigation ? std::make_unique<CPngNavButton>() : std::make_unique<CPngButton>();
        if (!button->SubclassDlgItem(entry.id, this)) continue;
        auto strip = entry.picture ? SharedPicture(ButtonPicture(entry)) : nullptr;
        if (strip) button->ShareImage(strip);
        button->MoveWindow(entry.x, entry.y, entry.width, entry.height);
        buttons_[entry.id] = std::move(button);
    }
    background_ = SharedPicture(kBackgroundPicture);
    return TRUE;
}

std::wstring StorePageDialog::ButtonPicture(const PageButton& button) {
    return std::wstring(L"res\\html\\") + button.picture;
}

std::vector<std::wstring> StorePageDialog::Pictures() const {
    std::vector<std::wstring> pictures{kBackgroundPicture};
    for (const PageButton& entry : layout_)
        if (entry.picture) pictures.push_back(ButtonPicture(entry));
    return pictures;
}

CPngButton* StorePageDialog::Button(UINT id) {
    auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second.get();
}

bool StorePageDialog::IsMarked(UINT id) const {
    auto found = buttons_.find(id);
    if (found == buttons_.end()) return false;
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
        if (nav->GetSafeHwnd()) nav->Invalidate(false);
    }
}

void StorePageDialog::Home() {}

void StorePageDialog::SetNavigationState(long command, bool enabled) {
    bool forward = command == CSC_NAVIGATEFORWARD;
    CPngButton* button = Button(forward ? commands_.forward : commands_.back);
    if (!button) return;
    const wchar_t* picture = forward ? (enabled ? L"res\\html\\front.png" : L"res\\html\\front_gray.png")
                                     : (enabled ? L"res\\html\\back.png" : L"res\\html\\back_gray.png");
    if (auto strip = SharedPicture(picture)) button->ShareImage(strip);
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
    auto paint = [this](HDC dc) { PaintPicture(dc, background_, 1024, 637); };
    if (HandleSelfPaint(m_hWnd, msg, wParam, paint, &painted)) return painted;
    switch (msg) {
    case WM_WINDOWPOSCHANGED:   // the browser is made when the page is first shown
        if (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW) browser_.OpenBrowser();
        break;
    case WM_SIZE:
        if (browser_.GetSafeHwnd()) {
            int width = LOWORD(lParam), height = HIWORD(lParam);
            browser_.MoveWindow(0, kStripHeight, width, height > kStripHeight ? height - kStripHeight : 0);
        }
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == STN_CLICKED) {
            UINT id = LOWORD(wParam);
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
