#pragma once
// A thin window object: owns one HWND and dispatches its messages to a
// virtual WindowProc, where a class switches on the messages it handles.
// Notifications a child sends to its parent (commands, owner drawing, control
// colours) are first offered to the child's own object, so a control owns its
// look and its clicks.
#include <windows.h>
#include <string>

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object attached to a window, or null.
    static CWnd* FromHandle(HWND hwnd);

    // Creates a window of our own class (when className is null) bound to this object.
    bool CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                  const RECT& rect, HWND parent, UINT id);
    // Binds an existing window (for example a dialog's control) to this object.
    bool SubclassWindow(HWND hwnd);
    bool SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    bool DestroyWindow();

    // One-line helpers.
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, msg, wParam, lParam);
    }
    bool ShowWindow(int cmd) const { return ::ShowWindow(m_hWnd, cmd) != FALSE; }
    bool IsWindowVisible() const { return ::IsWindowVisible(m_hWnd) != FALSE; }
    void Invalidate(bool erase = true) const { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void MoveWindow(int x, int y, int width, int height, bool repaint = true) const {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    void SetWindowText(const std::wstring& text) const { ::SetWindowTextW(m_hWnd, text.c_str()); }
    std::wstring GetWindowText() const;
    // The window's rectangle in its parent's client coordinates.
    RECT GetRectInParent() const;

    // Offered every message of a loop before it is dispatched; true = consumed.
    virtual bool PreTranslateMessage(MSG* msg);
    // Runs the program's pre-translate chain from msg->hwnd up to its top window.
    static bool WalkPreTranslate(MSG* msg);

protected:
    // Handles one message; call Default() for what a class does not handle.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The window's own processing of the message being handled.
    LRESULT Default();
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // A notification the parent received from this control; true = handled.
    virtual bool OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Called after the window is gone (WM_NCDESTROY); the object is detached.
    virtual void PostNcDestroy() {}

    static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Attach(HWND hwnd);

private:
    struct Message { UINT msg; WPARAM wParam; LPARAM lParam; };
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
    static bool ReflectToChild(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

    WNDPROC m_oldProc = nullptr;   // the window's own procedure when subclassed
    Message m_current{};           // the message Default() refers to
};
