#include "TabCtrl.h"

namespace {

const COLORREF kStrip = RGB(237, 240, 241);
const COLORREF kSelected = RGB(255, 255, 255);
const COLORREF kText = RGB(90, 94, 102);
const COLORREF kSelectedText = RGB(30, 32, 36);
const COLORREF kBar = RGB(245, 123, 32);
const COLORREF kLine = RGB(214, 218, 222);
constexpr int kPadding = 18;   // each side of a tab's text
constexpr int kBarHeight = 3;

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

int TabCtrlComplex::Add(HWND window, const std::wstring& text, int image) {
    items_.push_back({window, text, image});
    if (window) ::ShowWindow(window, SW_HIDE);
    Layout();
    return GetCount() - 1;
}

void TabCtrlComplex::Select(int index) {
    if (index < 0 || index >= GetCount()) return;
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
        HGDIOBJ old = SelectObject(dc, selectedFont_ ? selectedFont_ : GetStockObject(DEFAULT_GUI_FONT));
        SIZE size{};
        GetTextExtentPoint32W(dc, items_[i].text.c_str(), static_cast<int>(items_[i].text.size()), &size);
        SelectObject(dc, old);
        items_[i].rect = {x, 0, x + size.cx + 2 * kPadding, kStripHeight};
        x = items_[i].rect.right;
    }
    ReleaseDC(m_hWnd, dc);
}

void TabCtrlComplex::Paint(HDC dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    RECT strip{0, 0, client.right, kStripHeight};
    Fill(dc, strip, kStrip);
    Fill(dc, {0, kStripHeight - 1, client.right, kStripHeight}, kLine);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < GetCount(); ++i) {
        const Item& item = items_[i];
        bool selected = i == selected_;
        if (selected) {
            Fill(dc, item.rect, kSelected);
            Fill(dc, {item.rect.left, item.rect.bottom - kBarHeight, item.rect.right, item.rect.bottom}, kBar);
        }
        HFONT font = selected ? selectedFont_ : normalFont_;
        HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
        SetTextColor(dc, selected ? kSelectedText : kText);
        RECT text = item.rect;
        DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    }
    // Below the strip, where no page window covers it.
    RECT below{0, kStripHeight, client.right, client.bottom};
    Fill(dc, below, kSelected);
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
        return 1;
    case WM_SIZE:
        Update();
        break;
    case WM_LBUTTONDOWN: {
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        for (int i = 0; i < GetCount(); ++i) {
            if (!PtInRect(&items_[i].rect, at)) continue;
            if (i != selected_) {
                Select(i);
                if (onSelect) onSelect(i);
            }
            return 0;
        }
        break;
    }
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}
