#pragma once
// Texts that must fit a fixed place: cut with an ellipsis, the whole text
// kept in a tooltip.
#include <windows.h>
#include <string>

// The text as it fits `width` pixels in the device context's font: whole
// when it fits, else its longest beginning followed by "…".
std::wstring FitText(HDC dc, const std::wstring& text, int width);
// The text as it fits the control's client width in the control's font.
std::wstring FitTextToControl(HWND control, const std::wstring& text);
// Shows the tooltip `text` while the mouse rests on the control (a static
// control needs SS_NOTIFY to be seen); an empty text takes it away. The
// tooltip belongs to the control's parent and goes with it.
void SetControlTip(HWND control, const std::wstring& text);
// The control's tooltip text; empty when it has none.
std::wstring ControlTip(HWND control);
