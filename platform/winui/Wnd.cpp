/*
 * Binds window handles to CWnd objects. SubclassWindow records the pair in a process-wide map and
 * swaps the window's procedure for StaticWndProc, keeping the old one. Each message then goes from
 * StaticWndProc to Dispatch, which first lets a child's object handle its own notification and
 * then calls the virtual WindowProc. Default and DefWindowProc pass a message on to the saved
 * procedure. At WM_NCDESTROY the object is detached, and an object being destroyed detaches before
 * destroying its window.
 */
#include "Wnd.h"
#include <unordered_map>

namespace {

const wchar_t kOwnClass[] = L"KorvessaWnd";

// The object of each window this module attached. Every message of every
// window looks its object up (and the pre-translate walk its ancestors'):
// kept in the process, that costs no call to the window system, where a
// window property costs two round trips to the Wine server.
class AttachedObjects {
public:
    AttachedObjects() { ::InitializeCriticalSection(&lock_); }
    CWnd* Find(HWND hwnd) {
        ::EnterCriticalSection(&lock_);
        auto found = objects_.find(hwnd);
        CWnd* object = found == objects_.end() ? nullptr : found->second;
        ::LeaveCriticalSection(&lock_);
        return object;
    }
    void Set(HWND hwnd, CWnd* object) {
        ::EnterCriticalSection(&lock_);
        objects_[hwnd] = object;
        ::LeaveCriticalSection(&lock_);
    }
    // Only while the window is still this object's.
    void Forget(HWND hwnd, const CWnd* object) {
        ::EnterCriticalSection(&lock_);
        auto found = objects_.find(hwnd);
        if (found != objects_.end() && found->second == object) objects_.erase(found);
        ::LeaveCriticalSection(&lock_);
    }

private:
    CRITICAL_SECTION lock_;
    std::unordered_map<HWND, CWnd*> objects_;
};

// Never destroyed: windows may still be destroyed after static objects are.
AttachedObjects& Attached() {
    // Made once on first use; a function-local static is initialised only once, even with several
    // threads.
    static AttachedObjects* objects = new AttachedObjects;
    return *objects;
}

ATOM RegisterOwnClass() {
    static ATOM atom = [] {
        WNDCLASSEXW wc{sizeof(wc)};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProcW;   // replaced when the object attaches
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kOwnClass;
        return RegisterClassExW(&wc);
    }();
    return atom;
}

// Window that a parent's notification came from, or null.
HWND NotifySource(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
        return lParam ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // Owner-drawn menu items have no control window to reflect to.
        return item && item->CtlType != ODT_MENU ? item->hwndItem : nullptr;
    }
    case WM_CTLCOLORBTN: case WM_CTLCOLOREDIT: case WM_CTLCOLORDLG: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        return reinterpret_cast<HWND>(lParam);
    case WM_HSCROLL: case WM_VSCROLL:
        return reinterpret_cast<HWND>(lParam);
    default:
        return nullptr;
    }
}

} // namespace

CWnd::~CWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        // The object goes first: the window must not call into freed memory.
        HWND hwnd = m_hWnd;
        UnsubclassWindow();
        ::DestroyWindow(hwnd);
    } else if (m_hWnd) {
        Attached().Forget(m_hWnd, this);   // its window went without telling it
    }
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    return hwnd ? Attached().Find(hwnd) : nullptr;
}

void CWnd::Attach(HWND hwnd) {
    m_hWnd = hwnd;
    Attached().Set(hwnd, this);
}

bool CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                    const RECT& rect, HWND parent, UINT id) {
    if (!className) {
        RegisterOwnClass();
        className = kOwnClass;
    }
    // For a child window the menu parameter carries the control id.
    HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr;
    HWND hwnd = ::CreateWindowExW(exStyle, className, text, style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent, menu,
                                  GetModuleHandleW(nullptr), nullptr);
    // Messages sent during CreateWindowExW, WM_CREATE among them, reach the class procedure before
    // the object attaches, so WindowProc never sees them.
    return hwnd && SubclassWindow(hwnd);
}

bool CWnd::SubclassWindow(HWND hwnd) {
    // One object per window and one window per object: a second attach either way is refused.
    if (!hwnd || m_hWnd || FromHandle(hwnd)) return false;
    // The map entry is made before the procedure swap, so the first message through StaticWndProc
    // finds the object.
    Attach(hwnd);
    m_oldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticWndProc)));
    return true;
}

bool CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return parent && SubclassWindow(::GetDlgItem(parent->m_hWnd, id));
}

HWND CWnd::UnsubclassWindow() {
    HWND hwnd = m_hWnd;
    if (!hwnd) return nullptr;
    if (m_oldProc) ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldProc));
    Attached().Forget(hwnd, this);
    m_oldProc = nullptr;
    m_hWnd = nullptr;
    return hwnd;
}

bool CWnd::DestroyWindow() {
    return m_hWnd && ::DestroyWindow(m_hWnd);
}

std::wstring CWnd::GetWindowText() const {
    int length = ::GetWindowTextLengthW(m_hWnd);
    std::wstring text(length + 1, L'\0');
    // The text is cut to the count actually copied, which can be shorter than the length first
    // reported.
    text.resize(::GetWindowTextW(m_hWnd, text.data(), length + 1));
    return text;
}

RECT CWnd::GetRectInParent() const {
    RECT rect{};
    ::GetWindowRect(m_hWnd, &rect);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool CWnd::PreTranslateMessage(MSG*) { return false; }

bool CWnd::WalkPreTranslate(MSG* msg) {
    for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
        if (CWnd* wnd = FromHandle(hwnd); wnd && wnd->PreTranslateMessage(msg)) return true;
        // GetParent also returns a top-level window's owner, so the walk stops at the first window
        // without WS_CHILD instead of climbing on to the owner.
        if (!(::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) break;   // top window reached
    }
    return false;
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT CWnd::Default() {
    return DefWindowProc(m_current.msg, m_current.wParam, m_current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (m_oldProc) return ::CallWindowProcW(m_oldProc, m_hWnd, msg, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

bool CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

bool CWnd::ReflectToChild(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // For example, a button's WM_COMMAND to its parent reaches the button's object first. When
    // OnChildNotify handles it, the parent's WindowProc never runs.
    CWnd* child = FromHandle(NotifySource(msg, wParam, lParam));
    return child && child->OnChildNotify(msg, wParam, lParam, result);
}

LRESULT CWnd::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (ReflectToChild(msg, wParam, lParam, &result)) return result;
    // Saved and restored so that a message sent to the window while another is being handled
    // leaves Default() pointing at the outer message afterwards.
    Message saved = m_current;
    m_current = {msg, wParam, lParam};
    result = WindowProc(msg, wParam, lParam);
    m_current = saved;
    return result;
}

LRESULT CALLBACK CWnd::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandle(hwnd);
    // A window with no object in the map gets the default procedure, so no null object is
    // dispatched to.
    if (!wnd) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg != WM_NCDESTROY) return wnd->Dispatch(msg, wParam, lParam);
    // The last message is still dispatched with the object attached. Only then is it detached and
    // PostNcDestroy called, and wnd is not used after that.
    LRESULT result = wnd->Dispatch(msg, wParam, lParam);
    wnd->UnsubclassWindow();
    wnd->PostNcDestroy();
    return result;
}
