#pragma once
// The single-instance rule: the first instance marks its main window with a
// property named after the program file; a later start finds that window,
// restores it and hands it its argument.
#include <windows.h>
#include <string>

// The first top-level window, in z-order, that carries the property; null when none.
HWND FindInstanceWindow(const std::wstring& propertyName);
// Shows a minimised or hidden window again (it is not brought to the front otherwise).
void RestoreInstanceWindow(HWND window);
// Sends the text as a forwarded argument (WM_COPYDATA, UTF-16 with its NUL)
// and waits until the receiver has taken it.
bool SendForwardedText(HWND window, const std::wstring& text);
