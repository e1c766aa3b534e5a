#pragma once
// Where windows open: centred on their owner, or on the work area when
// there is none (or it is hidden or minimised), and always kept on the
// work area. Message boxes follow the same rule.
#include <windows.h>

// The top-left corner of a width x height window centred on owner (on the
// top-level window it belongs to when owner is a control).
POINT CentredPlace(HWND owner, int width, int height);
// Sizes the window and moves it to CentredPlace.
void PlaceCentred(HWND window, HWND owner, int width, int height);
// MessageBoxW with the box centred on its owner (its calling convention too).
int WINAPI CentredMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
