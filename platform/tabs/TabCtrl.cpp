/*
 * Draws and drives a fixed-height tab strip across the top of its window, each tab showing one
 * page window in the area below. Add and Select change the items and the selection. Layout
 * measures the tabs into rectangles from left to right, PlaceSelected moves the selected page into
 * PageArea, and painting and hit testing read those rectangles. Layout needs the window to exist,
 * so tabs added before Create get their rectangles on the next Update or WM_SIZE.
 */
#include "TabCtrl.h"

namespace {

const COLORREF kStrip = RGB(237, 240, 241);
const COLORREF kSelected = RGB(255, 255, 255);
const COLORREF kText = RGB(90, 94, 102);
const COLORREF kSelectedText = RGB(30, 32, 36);
const COLORREF kBar = RGB(245, 123, 32);
const COLORREF kLine = RGB(214, 218, 222);
const COLORREF kHot = RGB(221, 225, 230);
constexpr int kPadding = 18;   // each side of a tab's text
constexpr int kBarHeight = 3;
constexpr int kImageGap = 4;   // between a tab's image and its text
// VS2010 bars: the tabs stand on a bar of the selected tab's colour.
constexpr int kTabTop = 4, kBarsTop = TabCtrlComplex::kStripHeight - 3, kCorner = 6;

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

} // namespace

bool TabCtrlComplex::Create(DWORD style, const RECT& rect, HWND parent, UINT id) {
    return CreateEx(0, nullptr, L"", style | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

void TabCtrlComplex::SetFonts(HFONT normal, HFONT selected) {
    normalFont_ = normal;
    selectedFont_ = selected;
    Update();
}

void TabCtrlComplex::SetImageLists(HIMAGELIST normal, HIMAGELIST selected, HIMAGELIST system) {
    normalImages_ = normal;
    selectedImages_ = selected;
    systemImages_ = system;
    Update();
}

void TabCtrlComplex::SetBehavior(unsigned flags) {
    behavior_ = flags;
    if (!(behavior_ & TabCtrlBehavior_hotTrack)) SetHot(-1);
}

void TabCtrlComplex::SetDrawStyle(TabCtrlStyle style) {
    style_ = style;
    if (m_hWnd) Invalidate(false);
}

// Tabs never overlap, so the first rectangle holding the point is the only one. Tabs not laid out
// yet have empty rectangles and never match.
int TabCtrlComplex::HitTest(POINT at) const {
    for (int i = 0; i < GetCount(); ++i)
        if (PtInRect(&items_[i].rect, at)) return i;
    return -1;
}

void TabCtrlComplex::SetHot(int index) {
    if (index == hot_) return;
    hot_ = index;
    if (m_hWnd) Invalidate(false);
}

int TabCtrlComplex::Add(HWND window, const std::wstring& text, int image) {
    items_.push_back({window, text, image});
    if (window) ::ShowWindow(window, SW_HIDE);
    Layout();
    return GetCount() - 1;
}

void TabCtrlComplex::Select(int index) {
    if (index < 0 || index >= GetCount()) return;
    // The old page is hidden only when it is not also the new tab's window, so a window shared by
    // two tabs stays shown.
    if (selected_ >= 0 && selected_ != index && items_[selected_].window &&
        items_[selected_].window != items_[index].window)
        ::ShowWindow(items_[selected_].window, SW_HIDE);
    selected_ = index;
    PlaceSelected();
    Invalidate(false);
}

void TabCtrlComplex::DeleteAll() {
    for (const auto& item : items_)
        if (item.window) ::ShowWindow(item.window, SW_HIDE);
    items_.clear();
    selected_ = -1;
    hot_ = -1;
    Invalidate(false);
}

HWND TabCtrlComplex::GetItemWnd(int index) const {
    return index >= 0 && index < GetCount() ? items_[index].window : nullptr;
}

std::wstring TabCtrlComplex::GetItemText(int index) const {
    return index >= 0 && index < GetCount() ? items_[index].text : L"";
}

void TabCtrlComplex::SetItemData(int index, int64_t data) {
    if (index >= 0 && index < GetCount()) items_[index].data = data;
}

int64_t TabCtrlComplex::GetItemData(int index) const {
    return index >= 0 && index < GetCount() ? items_[index].data : 0;
}

RECT TabCtrlComplex::PageArea() const {
    RECT area{};
    if (m_hWnd) GetClientRect(m_hWnd, &area);
    // The page area is the client area minus the strip. On a client shorter than the strip, bottom
    // is raised to top, so the height is zero rather than negative.
    area.top = kStripHeight;
    if (area.bottom < area.top) area.bottom = area.top;
    return area;
}

void TabCtrlComplex::Update() {
    Layout();
    PlaceSelected();
    if (m_hWnd) Invalidate(false);
}

void TabCtrlComplex::PlaceSelected() {
    if (selected_ < 0 || !m_hWnd) return;
    HWND window = items_[selected_].window;
    if (!window) return;
    RECT area = PageArea();
    ::SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   SWP_SHOWWINDOW);
}

void TabCtrlComplex::Layout() {
    if (!m_hWnd) return;
    HDC dc = GetDC(m_hWnd);
    int x = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        // Every tab is measured in the selected font, so a tab's width stays the same when it
        // becomes selected.
        HGDIOBJ old = SelectObject(dc, selectedFont_ ? selectedFont_ : GetStockObject(DEFAULT_GUI_FONT));
        SIZE size{};
        GetTextExtentPoint32W(dc, items_[i].text.c_str(), static_cast<int>(items_[i].text.size()), &size);
        SelectObject(dc, old);
        int image = items_[i].image >= 0 && normalImages_ ? kImageSize + kImageGap : 0;
        // Example: text 60 px wide with an image gives 60 + 16 + 4 + 2 * 18 = 116 px, and the next
        // tab starts where this one ends.
        items_[i].rect = {x, 0, x + size.cx + image + 2 * kPadding, kStripHeight};
        x = items_[i].rect.right;
    }
    ReleaseDC(m_hWnd, dc);
}

void TabCtrlComplex::Paint(HDC dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    SetBkMode(dc, TRANSPARENT);
    if (style_ == TabCtrlStyle_VS2010_bars) PaintBars(dc, client);
    else PaintFlat(dc, client);
    // Below the strip, where no page window covers it.
    RECT below{0, kStripHeight, client.right, client.bottom};
    Fill(dc, below, kSelected);
}

void TabCtrlComplex::PaintFlat(HDC dc, const RECT& client) {
    // The strip's background, then a 1 px line along its bottom edge that the selected tab's fill
    // and bar cover.
    Fill(dc, {0, 0, client.right, kStripHeight}, kStrip);
    Fill(dc, {0, kStripHeight - 1, client.right, kStripHeight}, kLine);
    for (int i = 0; i < GetCount(); ++i) {
        const RECT& tab = items_[i].rect;
        if (i == selected_) {
            Fill(dc, tab, kSelected);
            Fill(dc, {tab.left, tab.bottom - kBarHeight, tab.right, tab.bottom}, kBar);
        } else if (i == hot_) {
            Fill(dc, tab, kHot);
        }
        PaintLabel(dc, i, tab);
    }
}

void TabCtrlComplex::PaintBars(HDC dc, const RECT& client) {
    Fill(dc, {0, 0, client.right, kBarsTop}, kStrip);
    HPEN line = CreatePen(PS_SOLID, 1, kLine);
    HGDIOBJ oldPen = SelectObject(dc, line);
    for (int i = 0; i < GetCount(); ++i) {
        const RECT& tab = items_[i].rect;
        // Only the selected and hot tabs get a shape; the others are just labels on the strip's
        // background.
        if (i != selected_ && i != hot_) continue;
        HBRUSH fill = CreateSolidBrush(i == selected_ ? kSelected : kHot);
        HGDIOBJ oldBrush = SelectObject(dc, fill);
        // Rounded at the top only: the bottom corners fall under the bar.
        RoundRect(dc, tab.left, kTabTop, tab.right, kStripHeight + kCorner, kCorner, kCorner);
        SelectObject(dc, oldBrush);
        DeleteObject(fill);
        if (i == selected_) Fill(dc, {tab.left + 2, kTabTop, tab.right - 2, kTabTop + 2}, kBar);
    }
    // The bar, with its edge on either side of the selected tab.
    Fill(dc, {0, kBarsTop, client.right, kStripHeight}, kSelected);
    const RECT* selected = selected_ >= 0 ? &items_[selected_].rect : nullptr;
    // The line sits 1 px above the bar and breaks under the selected tab. LineTo stops short of
    // its end point, so the first part ends just left of the tab, and the second starts at the
    // tab's last column.
    MoveToEx(dc, 0, kBarsTop - 1, nullptr);
    LineTo(dc, selected ? selected->left : client.right, kBarsTop - 1);
    if (selected) {
        MoveToEx(dc, selected->right - 1, kBarsTop - 1, nullptr);
        LineTo(dc, client.right, kBarsTop - 1);
    }
    SelectObject(dc, oldPen);
    DeleteObject(line);
    for (int i = 0; i < GetCount(); ++i) {
        RECT place = items_[i].rect;
        place.top = kTabTop;
        place.bottom = kBarsTop;
        PaintLabel(dc, i, place);
    }
}

void TabCtrlComplex::PaintLabel(HDC dc, int index, RECT place) {
    const Item& item = items_[index];
    bool selected = index == selected_;
    // The selected list is used only for the selected tab, and only when it is set. An image is
    // drawn only when the normal list is set, even for the selected tab.
    HIMAGELIST images = selected && selectedImages_ ? selectedImages_ : normalImages_;
    if (item.image >= 0 && normalImages_) {
        // Centred vertically: in a flat tab 33 px high, (33 - 16) / 2 = 8.
        int top = place.top + (place.bottom - place.top - kImageSize) / 2;
        ImageList_Draw(images, item.image, dc, place.left + kPadding, top, ILD_TRANSPARENT);
        // The image takes kImageSize + kImageGap off the left, so the text is centred in what
        // remains.
        place.left += kImageSize + kImageGap;
    }
    HFONT font = selected ? selectedFont_ : normalFont_;
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, selected ? kSelectedText : kText);
    DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &place,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

LRESULT TabCtrlComplex::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        Paint(dc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Nothing is erased here: Paint covers the whole client area itself, both the strip and
        // the area below it.
        return 1;
    case WM_SIZE:
        Update();
        break;
    case WM_LBUTTONDOWN: {
        // Coordinates pass through short, so points left of or above the client area come out
        // negative.
        int i = HitTest({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        if (i < 0) break;
        if (i != selected_) {
            Select(i);
            // onSelect fires only for a click that changes the selection, not for Select called by
            // code.
            if (onSelect) onSelect(i);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (behavior_ & TabCtrlBehavior_hotTrack) {
            if (hot_ < 0) {
                // A leave notice is requested while no tab is lit. TME_LEAVE ends after one
                // WM_MOUSELEAVE, which sets hot_ back to -1, so the next move asks again.
                TRACKMOUSEEVENT leave{sizeof(leave), TME_LEAVE, m_hWnd, 0};
                TrackMouseEvent(&leave);
            }
            SetHot(HitTest({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}));
        }
        break;
    case WM_MOUSELEAVE:
        SetHot(-1);
        return 0;
    case WM_SETCURSOR:
        if (cursor_ && LOWORD(lParam) == HTCLIENT) {
            POINT at;
            GetCursorPos(&at);
            ScreenToClient(m_hWnd, &at);
            // Off the tabs, or with no tab cursor set, default handling applies the class cursor.
            if (HitTest(at) >= 0) {
                ::SetCursor(cursor_);
                return TRUE;
            }
        }
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}
