#pragma once
// The skin's window: draws the frame and the controls of one view, tracks
// the buttons under the mouse, and owns the tray icon, the pop-up menus and
// the script timers. Script work goes through the Actions it is given.
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SkinTheme.h"

class SkinWindow {
public:
    struct Actions {
        std::function<void(const std::wstring& statement)> run;
        // The tray's notify function with (tray id, code, x, y).
        std::function<void(const SkinTray& tray, int code, int x, int y)> trayNotify;
    };
    // Notification codes handed to the tray's script function.
    static constexpr int kTrayRightButton = 0x0010;
    static constexpr int kTrayClick = 0x0002;

    SkinWindow(SkinTheme& theme, SkinView& view, Actions actions);
    ~SkinWindow();
    SkinWindow(const SkinWindow&) = delete;
    SkinWindow& operator=(const SkinWindow&) = delete;

    bool Create(std::wstring* error);
    HWND Handle() const { return m_hwnd; }
    SkinElement* Find(const std::wstring& id);
    void Refresh() { if (m_hwnd) InvalidateRect(m_hwnd, nullptr, FALSE); }

    // Script operations of the window.
    void Show(bool activate, bool restore);
    void Hide();
    void Minimize();
    void BringToTop();
    bool Visible() const;
    bool Minimized() const;
    void SetText(const std::wstring& text);
    std::wstring Text() const;
    std::wstring FolderDialog(const std::wstring& title);
    void SetTimeout(const std::wstring& statement, UINT milliseconds);
    bool TrackMenu(const std::wstring& menuId, int x, int y);

    // Tray icons by id.
    void SetTrayVisible(SkinTray& tray, bool visible);
    void SetTrayTip(SkinTray& tray, const std::wstring& tip);
    void RegisterTrayNotify(SkinTray& tray, int code);
    void ShowTrayInfo(SkinTray& tray, const std::wstring& title, const std::wstring& text, UINT timeout, int type);

    // Clicks a button as the mouse would (for tests and keyboard-less use).
    bool Click(const std::wstring& id);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void Paint(HDC dc);
    void DrawFrame(Gdiplus::Graphics& g);
    void DrawElements(Gdiplus::Graphics& g, HDC dc, const std::vector<std::unique_ptr<SkinElement>>& elements);
    void DrawPicture(Gdiplus::Graphics& g, const SkinImage& image, const RECT& r, int clipWidth = -1);
    HFONT Font(const std::wstring& id);
    SkinElement* ButtonAt(POINT p);
    void TrayIcon(SkinTray& tray, DWORD message, UINT flags);
    int TrayIndex(const SkinTray& tray) const;

    SkinTheme& m_theme;
    SkinView& m_view;
    Actions m_actions;
    HWND m_hwnd = nullptr;
    HICON m_icon = nullptr;
    std::map<std::wstring, HFONT> m_fonts;
    SkinElement* m_hover = nullptr;
    SkinElement* m_pressed = nullptr;
    bool m_tracking = false;
    std::map<UINT_PTR, std::wstring> m_timers;
    UINT_PTR m_nextTimer = 100;
    std::vector<bool> m_trayShown;
    std::vector<std::vector<int>> m_trayCodes;
    std::wstring m_text;
};
