/*
 * Reads and drives windows through window-manager calls only. Describe builds a Control snapshot,
 * which Children, Child and Dump reuse. FindControl and TopWindows run enumeration callbacks over
 * a search struct passed through LPARAM. WaitUntil polls while pumping messages, and
 * WaitForDialog, ShowsDrawn and Shot are built on it. Input is posted rather than sent, and pixels
 * are read back from the screen through GDI.
 */
#include "UiProbe.h"
#include <cstdlib>

namespace uiprobe {

namespace {

std::wstring TextOf(HWND window) {
    // WM_GETTEXT with a time-out: a hung window must not hang the test.
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, ARRAYSIZE(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                          5000, &copied);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[128] = {};
    ::GetClassNameW(window, name, ARRAYSIZE(name));
    return name;
}

bool IsButton(HWND window) { return _wcsicmp(ClassOf(window).c_str(), L"Button") == 0; }

} // namespace

Control Describe(HWND window) {
    Control c;
    c.hwnd = window;
    c.id = ::GetDlgCtrlID(window);
    ::GetWindowRect(window, &c.rect);
    // Treating the RECT as two POINTs converts screen coordinates into the parent's client
    // coordinates. A window without a parent keeps its screen coordinates.
    if (HWND parent = ::GetParent(window))
        ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&c.rect), 2);
    // This tests the style bit only, so a child of a hidden parent can still report visible.
    c.visible = (::GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
    c.enabled = ::IsWindowEnabled(window) != FALSE;
    c.text = TextOf(window);
    c.className = ClassOf(window);
    // The check state is queried only for the Button class. BST_INDETERMINATE, or a failed send
    // leaving state at 0, reads as unchecked.
    if (IsButton(window)) {
        DWORD_PTR state = 0;
        ::SendMessageTimeoutW(window, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
        c.checked = state == BST_CHECKED;
    }
    return c;
}

std::vector<Control> Children(HWND parent) {
    std::vector<Control> out;
    // GW_CHILD and then GW_HWNDNEXT walk only the direct children, from top to bottom in z-order.
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        out.push_back(Describe(child));
    return out;
}

std::optional<Control> Child(HWND parent, int id) {
    HWND child = ::GetDlgItem(parent, id);
    if (!child) return std::nullopt;
    return Describe(child);
}

namespace {

struct ControlSearch {
    int id;
    bool visibleOnly;
    HWND found;
};

BOOL CALLBACK MatchControl(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ControlSearch*>(param);
    // Returning TRUE continues the enumeration and FALSE stops it at the first match.
    // EnumChildWindows reaches every descendant, not just direct children.
    if (::GetDlgCtrlID(window) != search->id || (search->visibleOnly && !::IsWindowVisible(window))) return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

HWND FindControl(HWND parent, int id, bool visibleOnly) {
    ControlSearch search{id, visibleOnly, nullptr};
    ::EnumChildWindows(parent, MatchControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring Dump(HWND parent) {
    std::wstring out;
    for (const Control& c : Children(parent)) {
        // A line looks like: 1001 Button (10,20 75x23) visible "OK".
        out += std::to_wstring(c.id) + L" " + c.className + L" (" + std::to_wstring(c.rect.left) + L"," +
               std::to_wstring(c.rect.top) + L" " + std::to_wstring(c.rect.right - c.rect.left) + L"x" +
               std::to_wstring(c.rect.bottom - c.rect.top) + L")" + (c.visible ? L" visible" : L" hidden") +
               (c.enabled ? L"" : L" disabled") + (c.checked ? L" checked" : L"") + L" \"" + c.text + L"\"\n";
    }
    return out;
}

namespace {

struct TopWindowSearch {
    DWORD pid;
    const wchar_t* cls;
    bool visible;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopWindow(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<TopWindowSearch*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    // Windows are filtered by process, then by visibility, then by an exact, case-sensitive class
    // match. A null cls accepts any class.
    if (pid != s->pid) return TRUE;
    if (s->visible && !::IsWindowVisible(window)) return TRUE;
    if (s->cls && ClassOf(window) != s->cls) return TRUE;
    s->found.push_back(window);
    return TRUE;
}

} // namespace

std::vector<HWND> TopWindows(DWORD processId, const wchar_t* className, bool visibleOnly) {
    TopWindowSearch search{processId, className, visibleOnly, {}};
    ::EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForDialog(DWORD processId, DWORD timeoutMs, const std::function<bool(HWND)>& accept) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            // With no accept, the first visible dialog of the process is taken. If none is found
            // before the timeout, found stays nullptr.
            for (HWND dialog : TopWindows(processId, L"#32770"))
                if (!accept || accept(dialog)) {
                    found = dialog;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

std::wstring MessageText(HWND box) {
    std::wstring longest;
    for (const Control& c : Children(box))
        if (_wcsicmp(c.className.c_str(), L"Static") == 0 && c.text.size() > longest.size()) longest = c.text;
    return longest;
}

bool Click(HWND control) {
    // Posted, not sent: a click that opens a modal dialog would keep a sender waiting.
    return ::PostMessageW(control, BM_CLICK, 0, 0) != FALSE;
}

bool PressButton(HWND dialog, const std::wstring& text) {
    for (const Control& c : Children(dialog))
        if (IsButton(c.hwnd) && c.text.compare(0, text.size(), text) == 0) return Click(c.hwnd);
    return false;
}

bool ClickAt(HWND control) {
    // Point (1,1) in client coordinates lies just inside the top-left corner. Because of the &&, a
    // failed button-down post means no button-up is posted.
    const LPARAM inside = MAKELPARAM(1, 1);
    return ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, inside) &&
           ::PostMessageW(control, WM_LBUTTONUP, 0, inside);
}

bool PressId(HWND dialog, int id) {
    HWND button = ::GetDlgItem(dialog, id);
    return button && Click(button);
}

bool Post(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(window, msg, wParam, lParam) != FALSE;
}

std::vector<COLORREF> ScreenPixels(HWND window, int* width) {
    std::vector<COLORREF> pixels;
    RECT r{};
    if (width) *width = 0;
    if (!::GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) return pixels;
    const int w = r.right - r.left, h = r.bottom - r.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // The negative height makes the DIB top-down, so row 0 is the window's top row and index i
    // equals y*w + x.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP copy = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (copy && bits) {
        HGDIOBJ old = ::SelectObject(memory, copy);
        if (::BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY)) {
            const BYTE* p = static_cast<const BYTE*>(bits);
            pixels.reserve(size_t(w) * h);
            // Each 32-bit pixel is stored in B, G, R, X byte order, hence p[2], p[1], p[0].
            for (long i = 0; i < long(w) * h; ++i, p += 4) pixels.push_back(RGB(p[2], p[1], p[0]));
            if (width) *width = w;
        }
        ::SelectObject(memory, old);
    }
    if (copy) ::DeleteObject(copy);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

double BlackShare(HWND window) {
    std::vector<COLORREF> pixels = ScreenPixels(window);
    // An empty read counts as fully black, so ShowsDrawn keeps waiting rather than succeeding.
    if (pixels.empty()) return 1.0;
    long black = 0;
    // Example: RGB(10,10,10) counts as black, while RGB(10,10,16) does not.
    for (COLORREF c : pixels) black += GetRValue(c) < 16 && GetGValue(c) < 16 && GetBValue(c) < 16;
    return double(black) / double(pixels.size());
}

bool ShowsDrawn(HWND window, DWORD timeoutMs) {
    // Example: a 100x100 window with 2000 black pixels has a share of 0.2 and is not drawn yet;
    // with 1999 it is.
    return WaitUntil([&] { return ::IsWindowVisible(window) && BlackShare(window) < 0.2; }, timeoutMs);
}

COLORREF ScreenPixel(HWND window, int x, int y) {
    POINT at{x, y};
    ::ClientToScreen(window, &at);
    HDC screen = ::GetDC(nullptr);
    COLORREF colour = ::GetPixel(screen, at.x, at.y);
    ::ReleaseDC(nullptr, screen);
    return colour;
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
    // Channels are promoted to int before subtracting, so abs sees negative differences. Example:
    // 200 against 180 differs by 20, which is within the default 24.
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

void Shot(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    if (!::GetEnvironmentVariableW(L"KORVESSA_SHOTS", folder, MAX_PATH) || !folder[0]) return;
    std::wstring base = std::wstring(folder) + L"\\" + name;
    // The .want file is only a signal and is written with no content. If .done never appears, the
    // wait simply ends after 30000 ms.
    HANDLE want = ::CreateFileW((base + L".want").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (want != INVALID_HANDLE_VALUE) ::CloseHandle(want);
    WaitUntil([&] { return ::GetFileAttributesW((base + L".done").c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000);
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays correct when the tick count wraps around. Since done() is
        // checked about every 50 ms, the call can overrun timeoutMs by roughly that much.
        if (::GetTickCount() - start > timeoutMs) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    }
    return true;
}

} // namespace uiprobe
