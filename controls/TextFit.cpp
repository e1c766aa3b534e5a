/*
 * Text is cut to a pixel width by measuring beginnings plus an ellipsis in the device context's
 * font, and the whole text can be kept in a tooltip. Each parent gets one tooltip window, made on
 * first use and remembered as a window property. Each control is one tool of it, keyed by its
 * handle, so setting, replacing and reading a tip all build the same key with ToolOf.
 */
#include "TextFit.h"
#include <commctrl.h>

namespace {

const wchar_t kEllipsis[] = L"…";
const wchar_t kTipProperty[] = L"KorvessaControlTip";

int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The parent's tooltip window, made on first use.
HWND TipWindow(HWND parent) {
    // A remembered tooltip that was destroyed is made anew; the class is registered on the first
    // making only.
    if (auto tip = static_cast<HWND>(::GetPropW(parent, kTipProperty)); tip && ::IsWindow(tip)) return tip;
    static const bool registered = [] {
        INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_BAR_CLASSES};   // the tooltip class among them
        return ::InitCommonControlsEx(&classes) != FALSE;
    }();
    (void)registered;
    HWND tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    if (tip) ::SetPropW(parent, kTipProperty, tip);
    return tip;
}

TOOLINFOW ToolOf(HWND control) {
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V1_SIZE;   // the size every comctl32 version takes
    // TTF_IDISHWND makes the whole control the tool, named by its handle; TTF_SUBCLASS lets the
    // tooltip watch the control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = ::GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    return tool;
}

} // namespace

std::wstring FitText(HDC dc, const std::wstring& text, int width) {
    if (TextWidth(dc, text) <= width) return text;
    // The longest beginning that fits with the ellipsis: widths grow with the length.
    size_t fits = 0, tooLong = text.size();
    // fits always names a length that fits and tooLong one that does not; the search ends when
    // they are adjacent. When no character fits, the ellipsis alone is returned.
    while (tooLong - fits > 1) {
        size_t middle = (fits + tooLong) / 2;
        if (TextWidth(dc, text.substr(0, middle) + kEllipsis) <= width) fits = middle;
        else tooLong = middle;
    }
    return text.substr(0, fits) + kEllipsis;
}

std::wstring FitTextToControl(HWND control, const std::wstring& text) {
    RECT client{};
    ::GetClientRect(control, &client);
    HDC dc = ::GetDC(control);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    std::wstring fitted = FitText(dc, text, client.right - client.left - 2);   // the caret's column stays free
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return fitted;
}

void SetControlTip(HWND control, const std::wstring& text) {
    HWND parent = ::GetParent(control);
    HWND tip = parent ? TipWindow(parent) : nullptr;
    if (!tip) return;
    TOOLINFOW tool = ToolOf(control);
    ::SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (text.empty()) return;
    tool.lpszText = const_cast<wchar_t*>(text.c_str());   // copied by the tooltip
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring ControlTip(HWND control) {
    HWND parent = ::GetParent(control);
    auto tip = parent ? static_cast<HWND>(::GetPropW(parent, kTipProperty)) : nullptr;
    if (!tip) return L"";
    wchar_t text[512] = {};
    TOOLINFOW tool = ToolOf(control);
    tool.lpszText = text;
    if (!::SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) return L"";   // no tool
    // The pointer is set again after the query, which fills in the structure; at most 512
    // characters are read.
    tool.lpszText = text;
    ::SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
    return text;
}
