#include "WindowPlace.h"
#include <algorithm>

namespace {

RECT WorkArea() {
    RECT work{};
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left)
        work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    return work;
}

// Starts centred in [from, to) and stays inside [low, high) when it fits.
int Centre(LONG from, LONG to, int size, LONG low, LONG high) {
    int start = from + (to - from - size) / 2;
    return std::max<int>(low, std::min<int>(start, high - size));
}

// The box being opened on this thread and its owner, for the hook.
thread_local HHOOK t_boxHook = nullptr;
thread_local HWND t_boxOwner = nullptr;
// How many CentredMessageBox calls of this thread are open (boxes stack).
thread_local int t_boxesOpen = 0;

LRESULT CALLBACK PlaceBox(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        RECT rect{};
        ::GetWindowRect(box, &rect);
        POINT at = CentredPlace(t_boxOwner, rect.right - rect.left, rect.bottom - rect.top);
        ::SetWindowPos(box, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        HHOOK hook = t_boxHook;
        t_boxHook = nullptr;
        ::UnhookWindowsHookEx(hook);   // only the box itself is placed
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    return ::CallNextHookEx(t_boxHook, code, wParam, lParam);
}

} // namespace

POINT CentredPlace(HWND owner, int width, int height) {
    RECT work = WorkArea();
    RECT around = work;
    // A window's owner is a top-level window: a control named as the owner
    // (a list asking about its row) stands for the window it sits in.
    if (owner) owner = ::GetAncestor(owner, GA_ROOT);
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &around);
    return {Centre(around.left, around.right, width, work.left, work.right),
            Centre(around.top, around.bottom, height, work.top, work.bottom)};
}

POINT BesidePlace(const RECT& other, POINT wanted, int width, int height) {
    RECT work = WorkArea();
    auto clampX = [&](LONG x) { return std::max<LONG>(work.left, std::min<LONG>(x, work.right - width)); };
    auto clampY = [&](LONG y) { return std::max<LONG>(work.top, std::min<LONG>(y, work.bottom - height)); };
    const POINT sides[] = {{clampX(wanted.x), other.bottom},
                           {clampX(wanted.x), other.top - height},
                           {other.right, clampY(wanted.y)},
                           {other.left - width, clampY(wanted.y)}};
    POINT best = wanted;
    long long bestDistance = -1;
    for (POINT at : sides) {
        bool fits = at.x >= work.left && at.y >= work.top && at.x + width <= work.right && at.y + height <= work.bottom;
        long long dx = at.x - wanted.x, dy = at.y - wanted.y, distance = dx * dx + dy * dy;
        if (fits && (bestDistance < 0 || distance < bestDistance)) {
            best = at;
            bestDistance = distance;
        }
    }
    return best;
}

void PlaceCentred(HWND window, HWND owner, int width, int height) {
    POINT at = CentredPlace(owner, width, height);
    ::SetWindowPos(window, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int WINAPI CentredMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    if (!t_boxHook) {
        t_boxOwner = owner;
        t_boxHook = ::SetWindowsHookExW(WH_CBT, PlaceBox, nullptr, ::GetCurrentThreadId());
    }
    ++t_boxesOpen;
    int answer = ::MessageBoxW(owner, text, caption, type);
    --t_boxesOpen;
    if (t_boxHook) {   // the box never activated
        ::UnhookWindowsHookEx(t_boxHook);
        t_boxHook = nullptr;
    }
    return answer;
}

bool MessageBoxOpen() { return t_boxesOpen > 0; }

namespace {

struct DialogSearch {
    HWND main;
    bool found;
};

bool OwnerOf(HWND window, HWND owned) {
    for (HWND owner = ::GetWindow(owned, GW_OWNER); owner; owner = ::GetWindow(owner, GW_OWNER))
        if (owner == window) return true;
    return false;
}

BOOL CALLBACK FindOpenDialog(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    if (window == search->main || !::IsWindowVisible(window) || ::IsIconic(window)) return TRUE;
    if (OwnerOf(window, search->main)) return TRUE;   // what the asking dialog stands over
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, ARRAYSIZE(className));
    // Dialogs and boxes only: tooltips, menus and notes stand aside.
    if (lstrcmpW(className, L"#32770") != 0) return TRUE;
    search->found = true;
    return FALSE;
}

} // namespace

bool DialogOpenOver(HWND main) {
    if (!main || !::IsWindow(main)) return false;
    if (!::IsWindowEnabled(main)) return true;   // a modal dialog or box runs over it
    DialogSearch search{main, false};
    ::EnumThreadWindows(::GetWindowThreadProcessId(main, nullptr), FindOpenDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
