#include "SingleInstance.h"

namespace {
// How often a waiting start looks for the first instance's window again.
constexpr DWORD kLookAgainMs = 200;
}

HWND FindInstanceWindow(const std::wstring& propertyName) {
    for (HWND hwnd = ::GetWindow(::GetDesktopWindow(), GW_CHILD); hwnd;
         hwnd = ::GetWindow(hwnd, GW_HWNDNEXT)) {
        if (::GetPropW(hwnd, propertyName.c_str())) return hwnd;
    }
    return nullptr;
}

void RestoreInstanceWindow(HWND window) {
    if (::IsIconic(window) || !::IsWindowVisible(window)) ::ShowWindow(window, SW_RESTORE);
}

bool SendForwardedText(HWND window, const std::wstring& text) {
    COPYDATASTRUCT data{};
    data.dwData = 0;
    data.cbData = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(text.c_str());
    // The receiver only takes the text and acts on it after its answer; a
    // receiver still starting may take a while to read its messages, a hung
    // one never does.
    DWORD_PTR taken = 0;
    return ::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 60 * 1000,
                                 &taken) != 0 &&
           taken != FALSE;
}

HandOverEnd HandOver(HANDLE mutex, const std::wstring& propertyName, const std::optional<std::wstring>& text,
                     const std::function<bool()>& keepWaiting, DWORD waitMs) {
    DWORD since = ::GetTickCount();
    for (;;) {
        if (HWND first = FindInstanceWindow(propertyName)) {
            RestoreInstanceWindow(first);
            if (!text || SendForwardedText(first, *text)) return HandOverEnd::Delivered;
        }
        // No window yet, or none that took the text: the first instance is
        // starting or closing. Its end hands the mutex to one waiting start.
        DWORD waited = ::WaitForSingleObject(mutex, kLookAgainMs);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return HandOverEnd::BecameFirst;
        if (waited == WAIT_FAILED) ::Sleep(kLookAgainMs);
        if (::GetTickCount() - since >= waitMs) {
            if (!keepWaiting()) return HandOverEnd::GivenUp;
            since = ::GetTickCount();
        }
    }
}
