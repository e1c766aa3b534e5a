#pragma once
// A tab strip across the top of its window. Each item shows one window: the
// strip moves the selected item's window into the area below the strip,
// shows it and hides the window of the item selected before. A click on a
// tab selects it.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Wnd.h"

class TabCtrlComplex : public CWnd {
public:
    static constexpr int kStripHeight = 33;

    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    // Fonts of the tabs' texts (the caller keeps them).
    void SetFonts(HFONT normal, HFONT selected);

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
    void PlaceSelected();

    std::vector<Item> items_;
    int selected_ = -1;
    HFONT normalFont_ = nullptr;
    HFONT selectedFont_ = nullptr;
};
