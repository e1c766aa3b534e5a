/*
 * Draws an owner-drawn split button itself and keeps its arrow part inert. WindowProc swallows
 * presses on the arrow, and the reflected WM_DRAWITEM goes to DrawItem. Both use ArrowWidth, so
 * the dead zone matches the drawn arrow.
 */
#include "PhoneSplitButton.h"

#include <windowsx.h>

#include <algorithm>

// The arrow is at most 16 pixels and at most half the button: a width of 100 gives 16, and a width
// of 20 gives 10.
int PhoneSplitButton::ArrowWidth(int buttonWidth) { return std::min(16, buttonWidth / 2); }

bool PhoneSplitButton::InArrow(LPARAM point) const {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // A client rectangle's left edge is 0, so right is the width.
    return GET_X_LPARAM(point) >= client.right - ArrowWidth(client.right);
}

LRESULT PhoneSplitButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Skipping the default handling means the button is never pressed from the arrow, so no click
    // follows.
    if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && InArrow(lParam)) return 0;   // no menu to open
    return Default();
}

bool PhoneSplitButton::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    if (msg != WM_DRAWITEM) return false;
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    *result = TRUE;
    return true;
}

void PhoneSplitButton::DrawItem(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT face = item.rcItem;
    bool pressed = item.itemState & ODS_SELECTED;
    ::DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    int shift = pressed ? 1 : 0;   // a pressed face moves its content down and right
    int arrow = ArrowWidth(face.right - face.left);

    RECT separator{face.right - arrow, face.top + 4, face.right - arrow + 2, face.bottom - 4};
    ::DrawEdge(dc, &separator, EDGE_ETCHED, BF_LEFT);

    COLORREF ink = ::GetSysColor((item.itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    HPEN pen = ::CreatePen(PS_SOLID, 1, ink);
    HBRUSH brush = ::CreateSolidBrush(ink);
    HGDIOBJ oldPen = ::SelectObject(dc, pen), oldBrush = ::SelectObject(dc, brush);
    // The triangle is centred in the arrow part. For a 100 by 24 face, arrow is 16, so x = 92, y =
    // 12, and the points are (89,10), (95,10) and (92,13).
    int x = face.right - arrow / 2 + shift, y = (face.top + face.bottom) / 2 + shift;
    POINT triangle[3] = {{x - 3, y - 2}, {x + 3, y - 2}, {x, y + 1}};
    ::Polygon(dc, triangle, 3);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(pen);
    ::DeleteObject(brush);

    wchar_t text[256] = {};
    ::GetWindowTextW(item.hwndItem, text, 256);
    HGDIOBJ oldFont = nullptr;
    if (auto font = reinterpret_cast<HFONT>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)))
        oldFont = ::SelectObject(dc, font);
    // The label stops a pixel short of the separator and is cut with an ellipsis when it is too
    // long.
    RECT label{face.left + 3 + shift, face.top + 3 + shift, face.right - arrow - 1 + shift, face.bottom - 3 + shift};
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ink);
    ::DrawTextW(dc, text, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    // The old font is put back only if the button had a font of its own to select.
    if (oldFont) ::SelectObject(dc, oldFont);
    if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &label);
}
