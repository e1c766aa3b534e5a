#pragma once
// A tab strip across the top of its window. Each item shows one window: the
// strip moves the selected item's window into the area below the strip,
// shows it and hides the window of the item selected before. A click on a
// tab selects it.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Wnd.h"

// How the strip is drawn: flat tabs with an accent bar under the selected
// one, or VS2010 bars (rounded tabs on a bar the selected tab stands on).
enum TabCtrlStyle { TabCtrlStyle_flat, TabCtrlStyle_VS2010_bars };
// Behaviour flags: hot tracking lights the tab under the mouse.
enum TabCtrlBehavior : unsigned { TabCtrlBehavior_none = 0, TabCtrlBehavior_hotTrack = 1 };

class TabCtrlComplex : public CWnd {
public:
    static constexpr int kStripHeight = 33;
    static constexpr int kImageSize = 16;

    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    // Fonts of the tabs' texts (the caller keeps them).
    void SetFonts(HFONT normal, HFONT selected);
    // Images of the tabs (an item's image index, in the normal list or, for
    // the selected tab, the selected list) and of the strip's own buttons.
    // The caller keeps the lists.
    void SetImageLists(HIMAGELIST normal, HIMAGELIST selected, HIMAGELIST system);
    HIMAGELIST SystemImages() const { return systemImages_; }
    // The cursor over a tab (the caller keeps it); none: the class cursor.
    void SetTabCursor(HCURSOR cursor) { cursor_ = cursor; }
    void SetBehavior(unsigned flags);
    void SetDrawStyle(TabCtrlStyle style);
    TabCtrlStyle DrawStyle() const { return style_; }
    // The tab under the mouse while hot tracking; -1 none.
    int HotItem() const { return hot_; }
    // The tab at a point of the client area; -1 none.
    int HitTest(POINT at) const;

    // Adds a tab showing `window` (which may be null); its index.
    int Add(HWND window, const std::wstring& text, int image = -1);
    void Select(int index);
    // Removes every tab, hiding the tabs' windows.
    void DeleteAll();

    int GetCount() const { return static_cast<int>(items_.size()); }
    int GetSel() const { return selected_; }
    HWND GetItemWnd(int index) const;
    std::wstring GetItemText(int index) const;
    void SetItemData(int index, int64_t data);
    int64_t GetItemData(int index) const;
    // Where the tabs' windows go, in this window's client coordinates.
    RECT PageArea() const;
    // Lays the tabs out again and repaints the strip.
    void Update();

    // Runs after the user selected a tab by clicking it.
    std::function<void(int index)> onSelect;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    struct Item {
        HWND window;
        std::wstring text;
        int image;
        int64_t data = 0;
        RECT rect{};
    };
    void Layout();
    void Paint(HDC dc);
    void PaintFlat(HDC dc, const RECT& client);
    void PaintBars(HDC dc, const RECT& client);
    void PaintLabel(HDC dc, int index, RECT place);
    void PlaceSelected();
    void SetHot(int index);

    std::vector<Item> items_;
    int selected_ = -1;
    HFONT normalFont_ = nullptr;
    HFONT selectedFont_ = nullptr;
    HIMAGELIST normalImages_ = nullptr, selectedImages_ = nullptr, systemImages_ = nullptr;
    HCURSOR cursor_ = nullptr;
    unsigned behavior_ = TabCtrlBehavior_none;
    TabCtrlStyle style_ = TabCtrlStyle_flat;
    int hot_ = -1;
};
