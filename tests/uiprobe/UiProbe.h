#pragma once
// Looks at and drives the windows of another process (the program under
// test) through the window manager only: lists a window's children with
// their state, finds top-level windows and message boxes of a process,
// presses buttons and posts messages. Tests assert on what it reports;
// screenshots are for looks only.
#include <windows.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace uiprobe {

struct Control {
    HWND hwnd = nullptr;
    int id = 0;
    RECT rect{};             // in the parent's client coordinates
    bool visible = false;    // the window's own visible style
    bool enabled = false;
    bool checked = false;    // BM_GETCHECK for buttons
    std::wstring text;
    std::wstring className;
};

// The direct children of `parent`, in z-order.
std::vector<Control> Children(HWND parent);
// The child with that control id; nothing when none.
std::optional<Control> Child(HWND parent, int id);
// The first window among all of `parent`'s descendants with that control id
// (only one that shows when `visibleOnly`); nullptr when none.
HWND FindControl(HWND parent, int id, bool visibleOnly = false);
// Reads one window's state.
Control Describe(HWND window);
// Text lines of the children, for failure messages.
std::wstring Dump(HWND parent);

// Top-level windows of a process, optionally of one window class (for
// example L"#32770" for dialogs and message boxes, L"#32768" for menus).
std::vector<HWND> TopWindows(DWORD processId, const wchar_t* className = nullptr, bool visibleOnly = true);
// The first visible dialog of the process whose buttons include `buttonText`
// (a message box: L"是(&Y)", L"确定"...); waits up to timeoutMs.
HWND WaitForDialog(DWORD processId, DWORD timeoutMs, const std::function<bool(HWND)>& accept = nullptr);
// The static text of a message box (its longest static).
std::wstring MessageText(HWND box);
// Presses the button of `dialog` whose text starts with `text` (BM_CLICK).
bool PressButton(HWND dialog, const std::wstring& text);
// Presses the dialog's button with that control id (IDYES, IDOK...).
bool PressId(HWND dialog, int id);
// Presses a control as a mouse click would (BM_CLICK, which also lights picture buttons).
bool Click(HWND control);
// Presses the mouse on a control that is no button (a clickable static).
bool ClickAt(HWND control);
// Posts a message; false when it could not be queued.
bool Post(HWND window, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

// The window's pixels as the screen shows them now (what lies behind where
// it is see-through), row by row; `width` gets the row length. Empty when
// the window has no area or the screen cannot be read.
std::vector<COLORREF> ScreenPixels(HWND window, int* width = nullptr);
// The share (0..1) of the window's on-screen pixels that are black (each
// channel below 16): what a user sees of it now, read back from the screen.
double BlackShare(HWND window);
// True once the window, shown, no longer looks black on the screen (less
// than a fifth of its pixels black) within timeoutMs: it has drawn itself.
bool ShowsDrawn(HWND window, DWORD timeoutMs = 20000);
// What the screen shows at a point of the window's client area.
COLORREF ScreenPixel(HWND window, int x, int y);
// True when each channel of the two colours differs by at most tolerance.
bool Near(COLORREF a, COLORREF b, int tolerance = 24);
// For looking at the windows by eye: when KORVESSA_SHOTS names a folder,
// writes `<name>.want` there and waits (up to 30 s) for a watcher outside
// Wine to answer with `<name>.done` once it took its screenshots. Does
// nothing otherwise.
void Shot(const std::wstring& name);

// Polls until done() or the time is up; handles this thread's messages meanwhile.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = 20000);

} // namespace uiprobe
