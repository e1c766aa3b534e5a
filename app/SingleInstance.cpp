#include "SingleInstance.h"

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
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                 SMTO_NORMAL, 60 * 1000, &result) != 0;
}
